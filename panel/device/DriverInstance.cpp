/*
 * Wraps the driver library behind a single process-wide instance: it loads the library (or takes a
 * given export table), binds the exports by name, initialises it and loads the local settings.
 * RefreshDeviceList builds a list of device entries from what the library enumerates for each of
 * the two data flows, and picks role pointers into that list (current, default render and capture,
 * main output, speaker and three listen sources) that are cleared whenever the list is. The
 * selection and query methods read those pointers under the device-list lock. Four zero-filled
 * work buffers are allocated at construction and freed in the destructor.
 */
#include "device/EndpointTypes.h"
#include "device/DriverInstance.h"

#include "device/EndpointNames.h"
#include "base/Helpers.h"
#include "device/PropertyValueCache.h"

#include <cwchar>

// Set by GetInstance and cleared by Release; a new instance is made only while it is null.
CDriverInstance* CDriverInstance::s_pInstance = nullptr;

// makeHost is called only when the instance is created; later calls ignore it and return the
// existing object.
IDriverInstance* CDriverInstance::GetInstance(const std::function<DriverInstanceHost()>& makeHost)
{
    if (s_pInstance == nullptr) {
        s_pInstance = new CDriverInstance(makeHost());
    }
    return s_pInstance;
}

namespace {

// The interface class the library is initialised with, by Windows version.
const GUID EnumInterfaceWin10 = {0x3F6C2A1E, 0x8B47, 0x4D05, {0x9E, 0x12, 0x6A, 0x7C, 0x0B, 0x5D, 0x4F, 0x21}};
const GUID EnumInterfaceOlder = {0x8C41D7B2, 0x6E05, 0x4A9F, {0xB3, 0xD1, 0x75, 0xC2, 0xE0, 0xA6, 0x4B, 0x98}};

// A named effect parameter given as a group and an index; Initialise turns each row into a
// three-int array whose third slot starts at 0.
struct EffectParameterRow {
    const wchar_t* name;
    INT32 group;
    INT32 index;
};

// Each row becomes an entry of m_EffectParameters keyed by its name.
const EffectParameterRow EffectParameterTable[] = {
    {L"GetVirtualSurroundEffectGUID", 1, -1},
    {L"EnableVirtualSurroundEffect", 4, -1},
    {L"VirtualSurroundMode", 4, 1},
    {L"VirtualSurroundRoomSize", 4, 0},
};

// The buffers carry zeroed guard bytes behind their 1024 usable bytes.
constexpr size_t GuardBytes = 8;

// calloc leaves the usable and guard bytes zero; the destructor frees these with free to match.
BYTE* AllocateBuffer() { return static_cast<BYTE*>(calloc(CDriverInstance::BufferBytes + GuardBytes, 1)); }

// The types that can become the main output; RefreshDeviceList takes the first such entry in
// enumeration order.
bool IsMainOutputType(int type)
{
    using namespace Endpoint;
    return type == Speaker || type == SpdifOut || type == HeadPhone || type == SpeakerQuarter || type == Headset;
}

// States 1 to 4; state 1 counts as active elsewhere in this file, and state 8, which ProbeDevice
// can accept, is left out here.
bool InActiveOrListedState(const DeviceKey& key) { return key.State >= 1 && key.State <= 4; }

}  // namespace

// Initialise must run first so the locks, buffers and parameter table exist before the library is
// started.
CDriverInstance::CDriverInstance(const DriverInstanceHost& host) : m_Host(host), m_DeviceSettings(host.dataFolder)
{
    Initialise();
    BindLibrary();
    StartLibrary();
}

// Takes the export table as given instead of loading a module, and counts the library as present
// whatever the table holds.
CDriverInstance::CDriverInstance(const DriverInstanceHost& host, const TarvexExports& exports)
    : m_Host(host), m_DeviceSettings(host.dataFolder)
{
    Initialise();
    m_Exports = exports;
    m_bLibraryPresent = true;
    StartLibrary();
}

// Initialises the bound library and loads the local settings (a fresh Profile.xml is
// written when none can be read).
void CDriverInstance::StartLibrary()
{
    // The GUID variant is used when exported; with neither export nothing is initialised, but the
    // settings still load.
    if (m_Exports.QuorlinInitWithGUID != nullptr) {
        m_Exports.QuorlinInitWithGUID(m_Host.isWin10OrLater ? EnumInterfaceWin10 : EnumInterfaceOlder);
    } else if (m_Exports.QuorlinInit != nullptr) {
        m_Exports.QuorlinInit();
    }
    // A load result of 0, also given when there is no profile controller, leads to a save, so a
    // Profile.xml with the defaults is written when a controller exists.
    if (m_DeviceSettings.LoadDeviceSettings() == 0) {
        m_DeviceSettings.SaveDeviceSettings();
    }
    m_dwLastWriteTick = 0;
}

// The locks are deleted by the destructor in the reverse of this order.
void CDriverInstance::Initialise()
{
    LockInit(&m_ReadLock);
    LockInit(&m_WriteLock);
    LockInit(&m_DeviceListLock);
    LockInit(&m_TextLock);
    for (const EffectParameterRow& row : EffectParameterTable) {
        m_EffectParameters[row.name] = new INT32[3]{row.group, row.index, 0};
    }
    m_pReadValue = AllocateBuffer();
    m_pReadParam = AllocateBuffer();
    m_pWriteValue = AllocateBuffer();
    m_pWriteParam = AllocateBuffer();
}

// Picks the library build by pointer width and by whether the system is Vista or later, e.g. "<app
// folder>Driver/x64/vista/Tarvex.dll". When the load fails the library counts as absent; when an
// export is missing, GetProcAddress leaves its slot null, and the callers in this file check the
// slots they use.
void CDriverInstance::BindLibrary()
{
#ifdef _WIN64
    const wchar_t* format = m_Host.isVistaOrLater ? L"%sDriver/x64/vista/Tarvex.dll" : L"%sDriver/x64/xp/Tarvex.dll";
#else
    const wchar_t* format = m_Host.isVistaOrLater ? L"%sDriver/x86/vista/Tarvex.dll" : L"%sDriver/x86/xp/Tarvex.dll";
#endif
    m_hLibrary = LoadLibraryW(FormatString(format, m_Host.applicationFolder.c_str()).c_str());
    if (m_hLibrary == nullptr) {
        return;
    }
    m_bLibraryPresent = true;
    // The cast through void* lets one lambda fill slots of any function-pointer type.
    auto bind = [this](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
            reinterpret_cast<void*>(GetProcAddress(m_hLibrary, name)));
    };
    bind(m_Exports.QuorlinInit, "QuorlinInit");
    bind(m_Exports.QuorlinInitWithGUID, "QuorlinInitWithGUID");
    bind(m_Exports.QuorlinUnInit, "QuorlinUnInit");
    bind(m_Exports.CreateDeviceList, "CreateDeviceList");
    bind(m_Exports.GetDeviceCount, "GetDeviceCount");
    bind(m_Exports.GetDeviceById, "GetDeviceById");
    bind(m_Exports.PropertyControl, "PropertyControl");
    bind(m_Exports.RegisterCallbackFunction, "RegisterCallbackFunction");
    bind(m_Exports.PlayTestSound, "PlayTestSound");
    bind(m_Exports.StopTestSound, "StopTestSound");
    bind(m_Exports.CloseTestSound, "CloseTestSound");
    bind(m_Exports.ShowAsioPanel, "ShowAsioPanel");
    bind(m_Exports.RunListen2Device, "RunListen2Device");
    bind(m_Exports.StopListen2Device, "StopListen2Device");
}

// The list is freed and the workers waited for before the library is uninitialised and unloaded;
// the buffers and locks are released last.
CDriverInstance::~CDriverInstance()
{
    ClearDeviceList();
    // A DirectX version worker still reading must not outlive this object.
    WaitForDirectXVersionWorkers(INFINITE);
    if (m_Exports.QuorlinUnInit != nullptr) {
        m_Exports.QuorlinUnInit();
    }
    if (m_hLibrary != nullptr) {
        FreeLibrary(m_hLibrary);
    }
    CPropertyValueCache::DestroyInstance();
    for (auto& parameter : m_EffectParameters) {
        delete[] parameter.second;
    }
    free(m_pReadValue);
    free(m_pReadParam);
    free(m_pWriteValue);
    free(m_pWriteParam);
    LockDelete(&m_TextLock);
    LockDelete(&m_DeviceListLock);
    LockDelete(&m_WriteLock);
    LockDelete(&m_ReadLock);
}

// The singleton is cleared before the delete so a later GetInstance builds a new object; this
// object must not be used after the call.
void CDriverInstance::Release()
{
    if (s_pInstance == this) {
        s_pInstance = nullptr;
    }
    delete this;
}

// Returns 1 only when the library is present, the five core exports are bound and at least one
// device is supported in the active state. The count it calls can also set m_bJackEmpty.
int CDriverInstance::IsDriverAvailable()
{
    if (!m_bLibraryPresent || m_Exports.QuorlinInit == nullptr || m_Exports.GetDeviceById == nullptr ||
        m_Exports.GetDeviceCount == nullptr || m_Exports.CreateDeviceList == nullptr ||
        m_Exports.PropertyControl == nullptr) {
        return 0;
    }
    return CountSupportedDevices() > 0 ? 1 : 0;
}

// Gives 0 when the export is missing, otherwise the library's result; no user context is passed.
int CDriverInstance::RegisterNotificationCallback(TvxEventCallback callback)
{
    return m_Exports.RegisterCallbackFunction != nullptr ? m_Exports.RegisterCallbackFunction(callback, nullptr) : 0;
}

// A negative paramKind sends no parameter; otherwise param goes as a 4-byte parameter of that
// kind. value is left untouched when the read fails.
bool CDriverInstance::ReadInt(DeviceEntry* entry, const wchar_t* name, int& value, int param, int paramKind,
                              int updateCache)
{
    INT32 number = 0;
    INT32 parameter = param;
    const bool withParam = paramKind >= 0;
    if (ReadProperty(entry, name, &number, 1, 4, withParam ? &parameter : nullptr, withParam ? paramKind : 0,
                     withParam ? 4 : 0, updateCache, 0) != 0) {
        return false;
    }
    value = number;
    return true;
}

// The result stops at the first NUL or after 256 characters.
bool CDriverInstance::ReadText(DeviceEntry* entry, const wchar_t* name, std::wstring& text)
{
    wchar_t buffer[257] = {};  // 512 bytes and a terminator the read never touches
    if (ReadProperty(entry, name, buffer, 3, 512, nullptr, 0, 0, 1, 0) != 0) {
        return false;
    }
    text.assign(buffer, wcsnlen(buffer, 256));
    return true;
}

// Fills deviceId and the three feature fields, and fails for a non-positive type, an unaccepted
// state, a failed read or fewer than seven comma-separated features; the entry may be partly
// filled on failure. State 1 is always accepted, states 2, 3, 4 and 8 only with inactiveAllowed.
// Fields 0, 4 and 6 are read as decimal, so "3,0,0,0,5,0,2" gives 3, 5 and 2.
bool CDriverInstance::ProbeDevice(DeviceEntry& entry, bool inactiveAllowed)
{
    const INT32 state = entry.key.State;
    if (entry.key.EndpointType <= 0) {
        return false;
    }
    const bool listed = state == 2 || state == 3 || state == 4 || state == 8;
    if (state != 1 && !(listed && inactiveAllowed)) {
        return false;
    }
    std::wstring text;
    if (!ReadText(&entry, L"GetDeviceID", text)) {
        return false;
    }
    entry.deviceId = text;
    if (!ReadText(&entry, L"GetSupportFeature", text)) {
        return false;
    }
    std::vector<std::wstring> pieces;
    SplitString(pieces, text, L",");
    if (pieces.size() < 7) {
        return false;
    }
    entry.featureA = static_cast<UINT32>(wcstoul(pieces[0].c_str(), nullptr, 10));
    entry.featureB = static_cast<UINT32>(wcstoul(pieces[4].c_str(), nullptr, 10));
    entry.featureC = static_cast<UINT32>(wcstoul(pieces[6].c_str(), nullptr, 10));
    return true;
}

void CDriverInstance::ClearDeviceList()
{
    // All role pointers point into m_Devices, so they are nulled before the entries are deleted.
    m_pCurrent = m_pDefaultRender = m_pDefaultCapture = nullptr;
    m_pMainOutput = m_pSpeaker = m_pMicListen = m_pLineListen = m_pAuxListen = nullptr;
    for (DeviceEntry* entry : m_Devices) {
        delete entry;
    }
    m_Devices.clear();
}

// Methods holding this guard call others that take it again (SelectDeviceByPanel calls
// SelectDeviceByType, and RefreshDeviceList does too), so the lock must let the same thread enter
// twice.
CDriverInstance::CDeviceListGuard::CDeviceListGuard(const CDriverInstance* owner) : m_pLock(&owner->m_DeviceListLock)
{
    LockEnter(m_pLock);
}

CDriverInstance::CDeviceListGuard::~CDeviceListGuard() { LockLeave(m_pLock); }

void CDriverInstance::RefreshDeviceList()
{
    LockEnter(&m_DeviceListLock);
    // The list is rebuilt only when CreateDeviceList succeeds; otherwise the old list and roles
    // stay, yet the friendly name and ASIO GUID below are still refreshed.
    if (m_Exports.CreateDeviceList != nullptr && m_Exports.CreateDeviceList() == 0) {
        ClearDeviceList();
        const bool usbProbeRule = !m_Host.isVistaOrLater;
        // The two flows are enumerated in turn; a failing count counts as no devices.
        for (int flow = 0; flow <= 1; ++flow) {
            int count = 0;
            if (m_Exports.GetDeviceCount == nullptr || m_Exports.GetDeviceCount(flow, &count) != 0) {
                count = 0;
            }
            for (int index = 0; index < count; ++index) {
                auto* entry = new DeviceEntry();
                // Entries that cannot be fetched or probed are dropped; listed but inactive states
                // are kept.
                if (m_Exports.GetDeviceById == nullptr || m_Exports.GetDeviceById(flow, index, &entry->key) != 0 ||
                    !ProbeDevice(*entry, true)) {
                    delete entry;
                    continue;
                }
                const int type = entry->key.EndpointType;
                const int reportedFlow = entry->key.DataFlow;
                // Role slots take the first matching entry in enumeration order; the listen roles
                // check the flow the device reported.
                if (InActiveOrListedState(entry->key)) {
                    if (m_pMainOutput == nullptr && IsMainOutputType(type)) {
                        m_pMainOutput = entry;
                    }
                    if (m_pSpeaker == nullptr && Endpoint::IsSpeaker(type)) {
                        m_pSpeaker = entry;
                    }
                    if (reportedFlow == Endpoint::Capture) {
                        if (m_pMicListen == nullptr && type == Endpoint::MicIn) {
                            m_pMicListen = entry;
                        }
                        if (m_pLineListen == nullptr && type == Endpoint::LineIn) {
                            m_pLineListen = entry;
                        }
                        if (m_pAuxListen == nullptr && type == Endpoint::AuxIn) {
                            m_pAuxListen = entry;
                        }
                    }
                }
                int isDefault = 0;
                // Read while the reported flow is still stored; a later default of the same flow
                // replaces an earlier one.
                if (ReadInt(entry, L"DefaultDeviceControl", isDefault, 0, 1, 1) && isDefault != 0) {
                    (reportedFlow == Endpoint::Render ? m_pDefaultRender : m_pDefaultCapture) = entry;
                }
                // On the capture pass, S/PDIF output and RCA input entries are stored as S/PDIF
                // input, after the roles above were chosen by their original type, so later type
                // lookups find them as SpdifIn.
                if (flow == Endpoint::Capture && (type == Endpoint::SpdifOut || type == Endpoint::SpdifInRca)) {
                    entry->key.EndpointType = Endpoint::SpdifIn;
                }
                // From here on the stored flow is the enumeration pass, which may differ from the
                // reported one.
                entry->key.DataFlow = flow;

                const bool active = entry->key.State == 1;
                const bool usb = entry->deviceId.find(L"usb\\") != std::wstring::npos;
                int value = 0;
                if (flow == Endpoint::Render) {
                    if (ReadInt(entry, L"IsSupportDTSInteractive", value, 0, -1, 1)) {
                        entry->dtsInteractive = value == 1;
                    }
                    if (ReadInt(entry, L"IsSupportQeltSurround71", value, 0, -1, 1)) {
                        entry->surround71 = value == 1;
                    }
                    if (active &&
                        (type == Endpoint::Speaker || type == Endpoint::HeadPhone || type == Endpoint::Headset)) {
                        float bass = 0, treble = 0;
                        // Hardware EQ is flagged only when both reads succeed; the values read are
                        // not kept.
                        if (ReadProperty(entry, L"HWEQBassControl", &bass, 2, 4, nullptr, 0, 0, 1, 0) == 0 &&
                            ReadProperty(entry, L"HWEQTrebleControl", &treble, 2, 4, nullptr, 0, 0, 1, 0) == 0) {
                            entry->hardwareEq = 1;
                        }
                    }
                    if (active && (type == Endpoint::HeadPhone || type == Endpoint::Headset)) {
                        INT32 amplifier = 0, parameter = 0;
                        // This flag belongs to the instance, not the entry, and is never cleared
                        // here once any headphone or headset answers.
                        if (ReadProperty(entry, L"HPAmplifierControl", &amplifier, 0, 4, &parameter, 0, 4, 0, 0) == 0) {
                            m_bHeadphoneAmplifier = 1;
                        }
                    }
                } else if (active && Endpoint::IsMicrophone(type)) {
                    bool boost;
                    // From Vista on, boost is probed as a float with a parameter; before Vista an
                    // int is read and USB devices are ruled out.
                    if (m_Host.isVistaOrLater) {
                        float gain = 0;
                        INT32 parameter = 0;
                        boost = ReadProperty(entry, L"BoostControl", &gain, 2, 4, &parameter, 0, 4, 0, 0) == 0;
                    } else {
                        boost = ReadInt(entry, L"BoostControl", value, 0, -1, 1) && !usb;
                    }
                    entry->boost = boost ? 1 : 0;
                }
                // Before Vista only USB devices get AGC; from Vista on a successful read is
                // enough.
                if (ReadInt(entry, L"AGCControl", value, 0, -1, 1) && !(usbProbeRule && !usb)) {
                    entry->agc = 1;
                }
                m_Devices.push_back(entry);
            }
        }
        if (!m_Devices.empty()) {
            // The last APO name picks the current device by its type prefix; when that fails or
            // leaves no current device, the first active default entry is taken.
            const std::wstring last = m_Host.lastApoName ? m_Host.lastApoName() : std::wstring();
            const int type = last.empty() ? -1 : EndpointTypeFromPrefix(last);
            if (type > 0) {
                SelectDeviceByType(type);
            }
            if (m_pCurrent == nullptr) {
                SelectDefaultAsCurrent();
            }
        }
    }
    std::wstring friendlyName;
    // Reported only when a current device exists, its name reads and the host gave a callback.
    if (m_pCurrent != nullptr && ReadText(m_pCurrent, L"GetDeviceFriendlyName", friendlyName) &&
        m_Host.setAudioDevice) {
        m_Host.setAudioDevice(friendlyName);
    }
    LoadAsioGuid();
    LockLeave(&m_DeviceListLock);
}

// Counts the devices accepted in the active state over both flows, keeping no entries. With
// exactly one device listed in all and it acceptable only as inactive, e.g. a single entry in
// state 2 (total 1, supported 0), the jack is marked empty; nothing here clears that mark.
int CDriverInstance::CountSupportedDevices()
{
    if (m_Exports.CreateDeviceList == nullptr || m_Exports.CreateDeviceList() != 0) {
        return 0;
    }
    int supported = 0;
    int total = 0;
    bool inactiveFound = false;
    for (int flow = 0; flow <= 1; ++flow) {
        int count = 0;
        if (m_Exports.GetDeviceCount == nullptr || m_Exports.GetDeviceCount(flow, &count) != 0) {
            count = 0;
        }
        total += count;
        for (int index = 0; index < count; ++index) {
            DeviceEntry probe;
            if (m_Exports.GetDeviceById == nullptr || m_Exports.GetDeviceById(flow, index, &probe.key) != 0) {
                continue;
            }
            if (ProbeDevice(probe, false)) {
                ++supported;
            } else if (ProbeDevice(probe, true)) {
                inactiveFound = true;
            }
        }
    }
    if (total == 1 && supported == 0 && inactiveFound) {
        m_bJackEmpty = 1;
    }
    return supported;
}

// Compares the stored type, so the S/PDIF entries rewritten on the capture pass match SpdifIn;
// activeOnly demands state 1, presentOnly states 1 to 4.
DeviceEntry* CDriverInstance::FirstOfType(int endpointType, bool activeOnly, bool presentOnly) const
{
    for (DeviceEntry* entry : m_Devices) {
        if (entry->key.EndpointType != endpointType) {
            continue;
        }
        if (activeOnly && entry->key.State != 1) {
            continue;
        }
        if (presentOnly && !InActiveOrListedState(entry->key)) {
            continue;
        }
        return entry;
    }
    return nullptr;
}

// Returns 0 for a non-positive type, when the current device already has the type, or when no
// entry has it. Otherwise returns 1 even when the first entry of the type is inactive, in which
// case the current device becomes null.
int CDriverInstance::SelectDeviceByType(int endpointType)
{
    CDeviceListGuard guard(this);
    if (endpointType <= 0 || (m_pCurrent != nullptr && m_pCurrent->key.EndpointType == endpointType)) {
        return 0;
    }
    DeviceEntry* first = FirstOfType(endpointType, false);
    if (first == nullptr) {
        return 0;
    }
    m_pCurrent = first->key.State == 1 ? first : nullptr;
    return 1;
}

// The first active entry, in list order and of either flow, that reads as default becomes current.
int CDriverInstance::SelectDefaultAsCurrent()
{
    CDeviceListGuard guard(this);
    for (DeviceEntry* entry : m_Devices) {
        int isDefault = 0;
        if (entry->key.State == 1 && ReadInt(entry, L"DefaultDeviceControl", isDefault, 0, 1, 1) && isDefault != 0) {
            m_pCurrent = entry;
            return 1;
        }
    }
    return 0;
}

// Stamps the name on the current device even when the selection returned 0 and the current device
// is an earlier one; PanelLEDLight is never stamped.
int CDriverInstance::SelectDeviceByPanel(const std::wstring& name)
{
    CDeviceListGuard guard(this);
    const int result = SelectDeviceByType(EndpointTypeFromPrefix(name));
    if (name != L"PanelLEDLight" && m_pCurrent != nullptr) {
        m_pCurrent->panelName = name;
    }
    return result;
}

// Re-reads every entry's default flag and returns 1 when either role moved or was cleared because
// no entry reports default any more; with several defaults of one flow the last in the list wins.
int CDriverInstance::UpdateDefaultDevices()
{
    LockEnter(&m_DeviceListLock);
    int changed = 0;
    bool renderFound = false;
    bool captureFound = false;
    for (DeviceEntry* entry : m_Devices) {
        int isDefault = 0;
        if (!ReadInt(entry, L"DefaultDeviceControl", isDefault, 0, 1, 1) || isDefault == 0) {
            continue;
        }
        DeviceEntry*& role = entry->key.DataFlow == Endpoint::Render ? m_pDefaultRender : m_pDefaultCapture;
        (entry->key.DataFlow == Endpoint::Render ? renderFound : captureFound) = true;
        if (role != entry) {
            role = entry;
            changed = 1;
        }
    }
    if (!renderFound && m_pDefaultRender != nullptr) {
        m_pDefaultRender = nullptr;
        changed = 1;
    }
    if (!captureFound && m_pDefaultCapture != nullptr) {
        m_pDefaultCapture = nullptr;
        changed = 1;
    }
    LockLeave(&m_DeviceListLock);
    return changed;
}

// Makes the entry the Windows default for both roles; it becomes the panel's default only
// when both writes succeed. The result is 1 either way.
int CDriverInstance::WriteDefaultRole(DeviceEntry* entry, DeviceEntry*& role)
{
    // The same value is written for the console and then the communications role; the second write
    // is skipped when the first fails.
    const INT32 one = 1, console = 0, communications = 2;
    if (WriteProperty(entry, L"DefaultDeviceControl", &one, 1, 4, &console, 1, 4) == 0 &&
        WriteProperty(entry, L"DefaultDeviceControl", &one, 1, 4, &communications, 1, 4) == 0) {
        role = entry;
    }
    return 1;
}

// Only the listed render types are accepted; an inactive entry can still be made default, as
// FirstOfType is not limited to active ones.
int CDriverInstance::SetDefaultRenderByType(int endpointType)
{
    CDeviceListGuard guard(this);
    switch (endpointType) {
        case 1:
        case 4:
        case 7:
        case 9:
        case 12:
        case 13:
            break;
        default:
            return 0;
    }
    if (m_pDefaultRender != nullptr && m_pDefaultRender->key.EndpointType == endpointType) {
        return 0;
    }
    DeviceEntry* entry = FirstOfType(endpointType, false);
    if (entry == nullptr) {
        return 0;
    }
    return WriteDefaultRole(entry, m_pDefaultRender);
}

// Type 14 reports success at once, without any write.
int CDriverInstance::SetDefaultCaptureByType(int endpointType)
{
    CDeviceListGuard guard(this);
    switch (endpointType) {
        case 2:
        case 3:
        case 8:
        case 10:
        case 11:
        case 104:
            break;
        case 14:
            return 1;
        default:
            return 0;
    }
    if (m_pDefaultCapture != nullptr && m_pDefaultCapture->key.EndpointType == endpointType) {
        return 0;
    }
    DeviceEntry* entry = FirstOfType(endpointType, false);
    if (entry == nullptr) {
        return 0;
    }
    return WriteDefaultRole(entry, m_pDefaultCapture);
}

int CDriverInstance::SetDefaultRenderEndpoint(const std::wstring& endpointName)
{
    return SetDefaultRenderByType(EndpointTypeFromName(endpointName));
}

int CDriverInstance::SetDefaultCaptureEndpoint(const std::wstring& endpointName)
{
    return SetDefaultCaptureByType(EndpointTypeFromName(endpointName));
}

// The stored state of the first entry of the type; 0 when the name gives no type or no entry has
// it.
int CDriverInstance::GetEndpointState(const std::wstring& endpointName)
{
    CDeviceListGuard guard(this);
    const int type = EndpointTypeFromName(endpointName);
    DeviceEntry* entry = type > 0 ? FirstOfType(type, false) : nullptr;
    return entry != nullptr ? entry->key.State : 0;
}

int CDriverInstance::IsAsioSupported()
{
    CDeviceListGuard guard(this);
    // Bit 0x2 of the third feature field of the default render device decides ASIO support.
    return m_pDefaultRender != nullptr && (m_pDefaultRender->featureC & 0x2) != 0 ? 1 : 0;
}

int CDriverInstance::HasActiveMainOutput()
{
    CDeviceListGuard guard(this);
    return m_pMainOutput != nullptr && m_pMainOutput->key.State == 1 ? 1 : 0;
}

int CDriverInstance::HasActiveSpeaker()
{
    CDeviceListGuard guard(this);
    return m_pSpeaker != nullptr && m_pSpeaker->key.State == 1 ? 1 : 0;
}

int CDriverInstance::GetDeviceCount()
{
    CDeviceListGuard guard(this);
    return static_cast<int>(m_Devices.size());
}

std::wstring CDriverInstance::GetDefaultRenderEndpointName()
{
    CDeviceListGuard guard(this);
    return m_pDefaultRender != nullptr ? EndpointNameFromType(m_pDefaultRender->key.EndpointType) : L"";
}

std::wstring CDriverInstance::GetDefaultCaptureEndpointName()
{
    CDeviceListGuard guard(this);
    return m_pDefaultCapture != nullptr ? EndpointNameFromType(m_pDefaultCapture->key.EndpointType) : L"";
}

std::wstring CDriverInstance::GetCurrentEndpointName()
{
    CDeviceListGuard guard(this);
    return m_pCurrent != nullptr ? EndpointNameFromType(m_pCurrent->key.EndpointType) : L"";
}

std::wstring CDriverInstance::GetMainOutputEndpointName()
{
    CDeviceListGuard guard(this);
    // Empty unless the main output entry is active.
    return HasActiveMainOutput() ? EndpointNameFromType(m_pMainOutput->key.EndpointType) : L"";
}

std::wstring CDriverInstance::GetSpeakerEndpointName()
{
    CDeviceListGuard guard(this);
    return HasActiveSpeaker() ? EndpointNameFromType(m_pSpeaker->key.EndpointType) : L"";
}

int CDriverInstance::GetMaxChannelCount(int ofCurrentDevice)
{
    CDeviceListGuard guard(this);
    return ProbeMaxChannels(ofCurrentDevice ? m_pCurrent : m_pDefaultRender);
}

// Tries 16 then 24 bits, each rate from low to high, and at each rate 8, 6, 4 then 2 channels,
// caching the first supported count in the entry. So if 6 passes at 16 bits and 44100 Hz, 6 is
// returned even when 8 would pass at a higher rate. A result of 0 is not cached, so each call
// probes again.
int CDriverInstance::ProbeMaxChannels(DeviceEntry* entry)
{
    if (entry == nullptr) {
        return 0;
    }
    if (entry->maxChannels != 0) {
        return entry->maxChannels;
    }
    static const UINT16 BitDepths[] = {16, 24};
    static const UINT32 Rates[] = {44100, 48000, 88200, 96000, 176400, 192000};
    static const UINT16 Channels[] = {8, 6, 4, 2};
    for (UINT16 bits : BitDepths) {
        for (UINT32 rate : Rates) {
            for (UINT16 channels : Channels) {
                // Channels go in bytes 0 and 1, bits in 2 and 3, the rate in 4 to 7, in host byte
                // order, sent as an 8-byte parameter of kind 4.
                BYTE format[8];
                memcpy(format, &channels, 2);
                memcpy(format + 2, &bits, 2);
                memcpy(format + 4, &rate, 4);
                INT32 supported = 0;
                if (ReadProperty(entry, L"IsSupportFormat", &supported, 1, 4, format, 4, 8, 1, 0) == 0 &&
                    supported == 1) {
                    entry->maxChannels = channels;
                    return channels;
                }
            }
        }
    }
    return 0;
}

// An unknown name gives an empty string; a known endpoint without an entry or a stamped panel name
// gives its name with "Vol" appended.
std::wstring CDriverInstance::GetEndpointPanelName(const std::wstring& endpointName)
{
    CDeviceListGuard guard(this);
    const int type = EndpointTypeFromName(endpointName);
    if (type <= 0) {
        return L"";
    }
    DeviceEntry* entry = FirstOfType(type, false);
    if (entry == nullptr || entry->panelName.empty()) {
        return endpointName + L"Vol";
    }
    return entry->panelName;
}

// Appends at most one type and returns the same vector.
std::vector<int>& CDriverInstance::AppendDefaultRenderType(std::vector<int>& types)
{
    CDeviceListGuard guard(this);
    if (m_pDefaultRender != nullptr) {
        types.push_back(m_pDefaultRender->key.EndpointType);
    }
    return types;
}

// Copies the key of the first active entry of the type; key is left as it was when there is none.
DeviceKey& CDriverInstance::GetDeviceKeyByType(DeviceKey& key, int endpointType)
{
    CDeviceListGuard guard(this);
    DeviceEntry* entry = endpointType > 0 ? FirstOfType(endpointType, true) : nullptr;
    if (entry != nullptr) {
        key = entry->key;
    }
    return key;
}

int CDriverInstance::EndpointTypeFromName(const std::wstring& name) { return EndpointTypeFromNameText(name); }

int CDriverInstance::EndpointTypeFromPrefix(const std::wstring& name) { return EndpointTypeFromPrefixText(name); }

std::wstring CDriverInstance::EndpointNameFromType(int endpointType) { return EndpointNameFromTypeCode(endpointType); }

// Counts the entries in state 1 over both flows.
int CDriverInstance::GetActiveDeviceCount()
{
    CDeviceListGuard guard(this);
    int active = 0;
    for (const DeviceEntry* entry : m_Devices) {
        active += entry->key.State == 1;
    }
    return active;
}

// Every name starting with Enable_Channel_COPY_LFX shares the one saved value; other names read 0,
// and writes to them are ignored.
int CDriverInstance::GetSavedChannelCopy(const std::wstring& name)
{
    return name.rfind(L"Enable_Channel_COPY_LFX", 0) == 0 ? m_nSavedChannelCopy : 0;
}

void CDriverInstance::SetSavedChannelCopy(const std::wstring& name, int value)
{
    if (name.rfind(L"Enable_Channel_COPY_LFX", 0) == 0) {
        m_nSavedChannelCopy = value;
    }
}
