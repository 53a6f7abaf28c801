// Listening to capture inputs, the speaker test tone, the ASIO driver's panel and the
// DirectX version query.
#include "device/EndpointTypes.h"
#include "device/DriverInstance.h"

#include "base/Helpers.h"

#include <objbase.h>
#include <rpc.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace {

// Turns a channel index into one speaker bit. Any index outside 1 to 7, including 0 and negative
// values, falls through to front left. For example, channel 4 gives 0x4 and channel 9 gives 0x1.
DWORD SpeakerMask(int channel)
{
    switch (channel) {
        case 1:
            return 0x2;  // front right
        case 2:
            return 0x10;  // back left
        case 3:
            return 0x20;  // back right
        case 4:
            return 0x4;  // centre
        case 5:
            return 0x8;  // subwoofer
        case 6:
            return 0x200;  // side left
        case 7:
            return 0x400;  // side right
        default:
            return 0x1;  // front left
    }
}

// The three capture inputs whose listen state RestoreListenToDevice reloads from settings.
const wchar_t* const InputNames[] = {L"MicIn", L"LineIn", L"AuxIn"};

}  // namespace

// A result of 0 comes back both when the export returned 0 and when nothing could be called.
// SetListenToDevice reads 0 as success.
int CDriverInstance::RunListenToDevice(DeviceEntry* entry)
{
    return m_Exports.RunListen2Device != nullptr && entry != nullptr ? m_Exports.RunListen2Device(entry->key) : 0;
}

int CDriverInstance::StopListenToDevice(DeviceEntry* entry)
{
    return m_Exports.StopListen2Device != nullptr && entry != nullptr ? m_Exports.StopListen2Device(entry->key) : 0;
}

// Returns 1 on success. Types 2 and 10 share the microphone listen device, and any other type
// returns 0. Trace with enable set: the stop returns 0, so the off flag becomes 1; the run then
// returns 0, so the flag becomes 0 and the call returns 1.
int CDriverInstance::SetListenToDevice(int endpointType, int enable)
{
    DeviceEntry* device;
    int* listenOff;
    switch (endpointType) {
        case 2:
        case 10:
            device = m_pMicListen;
            listenOff = &m_bMicListenOff;
            break;
        case 3:
            device = m_pLineListen;
            listenOff = &m_bLineListenOff;
            break;
        case 5:
            device = m_pAuxListen;
            listenOff = &m_bAuxListenOff;
            break;
        default:
            return 0;
    }
    if (device == nullptr) {
        return 0;
    }
    // The stop runs even when enabling, so enabling restarts a listen rather than starting a
    // second one on top of it.
    const int stopped = StopListenToDevice(device);
    if (stopped == 0) {
        *listenOff = 1;
    }
    // A run starts only while the flag says the listen is off. If the stop failed and the flag
    // still shows it on, nothing starts and 0 is returned.
    if (enable && *listenOff) {
        if (RunListenToDevice(device) == 0) {
            *listenOff = 0;
            return 1;
        }
        return 0;
    }
    return stopped == 0 ? 1 : 0;
}

// A successful stop sets the matching off flag. When markAll is set, every flag is set even if its
// stop failed or its device is missing.
void CDriverInstance::StopAllListenToDevice(int markAll)
{
    const std::pair<DeviceEntry*, int*> roles[] = {
        {m_pMicListen, &m_bMicListenOff}, {m_pLineListen, &m_bLineListenOff}, {m_pAuxListen, &m_bAuxListenOff}};
    for (const auto& role : roles) {
        if (role.first != nullptr && StopListenToDevice(role.first) == 0) {
            *role.second = 1;
        }
        if (markAll) {
            *role.second = 1;
        }
    }
}

// Only turns listening on. A setting of anything but 1 leaves that input as it is and does not
// stop it.
void CDriverInstance::RestoreListenToDevice()
{
    for (const wchar_t* name : InputNames) {
        const int type = EndpointTypeFromName(name);
        const wchar_t* setting = nullptr;
        if (Endpoint::IsMicrophone(type)) {
            setting = L"MicInListenToDevice";
        } else if (type == Endpoint::LineIn) {
            setting = L"LineInListenToDevice";
        } else if (type == Endpoint::AuxIn) {
            setting = L"AuxInListenToDevice";
        }
        if (setting != nullptr && m_Host.listenSetting && m_Host.listenSetting(setting) == 1) {
            SetListenToDevice(type, 1);
        }
    }
}

// Runs under the device-list guard because it reads m_pCurrent. Returns 1 only when the export
// returns 0. A missing export or no current device gives 0.
int CDriverInstance::PlayTestSound(const std::wstring& wavePath, int channel)
{
    CDeviceListGuard guard(this);
    if (m_Exports.PlayTestSound == nullptr || m_pCurrent == nullptr) {
        return 0;
    }
    return m_Exports.PlayTestSound(wavePath.c_str(), SpeakerMask(channel), m_pCurrent->key) == 0 ? 1 : 0;
}

int CDriverInstance::StopTestSound()
{
    CDeviceListGuard guard(this);
    // Stop and close pass no device key, yet both still require a current device before they call
    // the export.
    return m_Exports.StopTestSound != nullptr && m_pCurrent != nullptr && m_Exports.StopTestSound() == 0 ? 1 : 0;
}

int CDriverInstance::CloseTestSound()
{
    CDeviceListGuard guard(this);
    return m_Exports.CloseTestSound != nullptr && m_pCurrent != nullptr && m_Exports.CloseTestSound() == 0 ? 1 : 0;
}

// Builds an ASIO.ini section from the device id: the four characters after "vid_" (or "ven_"),
// then the four after "pid_" (or "dev_"), passed through MakeUpperAscii. For example,
// "vid_1a2b&pid_3c4d" gives the section formed from "1a2b" and "3c4d". m_AsioGuid is cleared
// first, so every failed step leaves it empty.
void CDriverInstance::LoadAsioGuid()
{
    CDeviceListGuard guard(this);
    m_AsioGuid.clear();
    std::wstring id;
    if (m_pCurrent == nullptr || !ReadText(m_pCurrent, L"GetDeviceID", id)) {
        return;
    }
    size_t vendor = id.find(L"vid_");
    if (vendor == std::wstring::npos) {
        vendor = id.find(L"ven_");
    }
    size_t product = id.find(L"pid_");
    if (product == std::wstring::npos) {
        product = id.find(L"dev_");
    }
    if (vendor == std::wstring::npos || product == std::wstring::npos) {
        return;
    }
    std::wstring section = id.substr(vendor + 4, 4) + id.substr(product + 4, 4);
    MakeUpperAscii(section);
    // Holds up to 100 characters plus the terminator. A missing section or key yields the empty
    // default.
    wchar_t guid[101] = {};
    GetPrivateProfileStringW(section.c_str(), L"GUID", L"", guid, 101,
                             FormatString(L"%sASIO.ini", m_Host.applicationFolder.c_str()).c_str());
    m_AsioGuid = guid;
}

// Depends on an earlier LoadAsioGuid. The text is copied because UuidFromStringW takes a non-const
// pointer.
void CDriverInstance::ShowAsioPanel()
{
    if (m_Exports.ShowAsioPanel == nullptr || m_AsioGuid.empty()) {
        return;
    }
    std::wstring text = m_AsioGuid;
    UUID clsid = {};
    // A text that is no GUID must not reach the library as an all-zero id.
    if (UuidFromStringW(reinterpret_cast<RPC_WSTR>(text.data()), &clsid) != RPC_S_OK) {
        return;
    }
    m_Exports.ShowAsioPanel(clsid);
}

// Returns a copy taken under the text lock. The text stays at its previous value until a worker
// stores a version.
std::wstring CDriverInstance::GetDirectXVersionText()
{
    LockEnter(&m_TextLock);
    std::wstring text = m_DirectXVersion;
    LockLeave(&m_TextLock);
    return text;
}

namespace {
// What a worker gets: the object to read through and its share of the running count.
struct DirectXWorkerStart {
    CDriverInstance* self;
    std::shared_ptr<void> count;
};
}  // namespace

// The worker is counted before the thread exists, so a waiter cannot see zero while creation is
// still under way. If creation fails, the count is undone and waiters are woken. On success, the
// thread owns start.
int CDriverInstance::StartDirectXVersionWorker()
{
    {
        std::lock_guard<std::mutex> guard(m_pWorkers->lock);
        ++m_pWorkers->running;
    }
    auto* start = new DirectXWorkerStart{this, m_pWorkers};
    HANDLE worker = CreateThread(nullptr, 0, DirectXVersionWorker, start, 0, nullptr);
    if (worker == nullptr) {
        delete start;
        std::lock_guard<std::mutex> guard(m_pWorkers->lock);
        --m_pWorkers->running;
        m_pWorkers->idle.notify_all();
        return 0;
    }
    // The thread ends by itself; nobody needs its handle.
    CloseHandle(worker);
    return 1;
}

// Returns TRUE once the running count is 0. INFINITE waits without limit. Any other value returns
// FALSE if the count is still above 0 when the time runs out.
BOOL CDriverInstance::WaitForDirectXVersionWorkers(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_pWorkers->lock);
    const auto none = [this] { return m_pWorkers->running == 0; };
    if (timeoutMs == INFINITE) {
        m_pWorkers->idle.wait(guard, none);
        return TRUE;
    }
    return m_pWorkers->idle.wait_for(guard, std::chrono::milliseconds(timeoutMs), none) ? TRUE : FALSE;
}

DWORD WINAPI CDriverInstance::DirectXVersionWorker(void* context)
{
    // Takes ownership of the start block, so it is freed when the worker returns.
    std::unique_ptr<DirectXWorkerStart> start(static_cast<DirectXWorkerStart*>(context));
    CDriverInstance* self = start->self;
    const HRESULT com = CoInitialize(nullptr);
    // The query names no device: any key will do, so take a copy of the current one
    // (the list may be rebuilt meanwhile).
    LockEnter(&self->m_DeviceListLock);
    DeviceEntry device = self->m_pCurrent != nullptr ? *self->m_pCurrent : DeviceEntry();
    LockLeave(&self->m_DeviceListLock);
    std::wstring version;
    // The version is stored only when the read succeeds. A failed read keeps the earlier text.
    if (self->ReadText(&device, L"GetDirectXVer", version)) {
        LockEnter(&self->m_TextLock);
        self->m_DirectXVersion = version;
        LockLeave(&self->m_TextLock);
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    // The last use of the object: once the count is 0 it may be destroyed. The block itself
    // lives on in this worker's share until the worker returns.
    auto count = std::static_pointer_cast<WorkerCount>(start->count);
    {
        std::lock_guard<std::mutex> guard(count->lock);
        --count->running;
    }
    count->idle.notify_all();
    return 0;
}
