/*
 * Simulates the audio control library behind the exported calls as one process-wide
 * CTarvexLibrary. It holds a model loaded on demand from scenario text: endpoints, default roles
 * per flow, injected failure rules, a device-list snapshot and a log of calls. The exports lock
 * m_lock, fill a TvxCallRecord, check initialization and arguments, consult the failure rules
 * through Injected, act on the model, and log the record before returning its result. Init must
 * succeed before the other exports answer, and CreateDeviceList must come before the list queries.
 * UnInit and ShowAsioPanel release the lock around work that can wait on callbacks or window
 * messages. Test-control methods reload scenarios, inject failures, change state and values from
 * outside, read the log and post events.
 */
#include "TarvexLibrary.h"

#include "AsioPanelWindow.h"
#include "WaveFile.h"

#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvex {
namespace {

// ControlProperty requires every byte past the meaningful part of both buffers, up to this size,
// to be zero.
constexpr size_t kBufferBytes = 1024;  // the panel's value and parameter buffers
// A name with no terminator within this many characters is refused as a bad parameter.
constexpr size_t kMaxNameChars = 256;  // longer names are taken as unterminated text
// When the log reaches this size, its oldest half is dropped.
constexpr size_t kMaxLogEntries = 100000;

// {3F6C2A1E-8B47-4D05-9E12-6A7C0B5D4F21}: the driver's enumeration interface (Windows 10 on).
constexpr GUID kEnumInterface = {0x3F6C2A1E, 0x8B47, 0x4D05, {0x9E, 0x12, 0x6A, 0x7C, 0x0B, 0x5D, 0x4F, 0x21}};
// {8C41D7B2-6E05-4A9F-B3D1-75C2E0A64B98}: the interface used before Windows 10.
constexpr GUID kLegacyInterface = {0x8C41D7B2, 0x6E05, 0x4A9F, {0xB3, 0xD1, 0x75, 0xC2, 0xE0, 0xA6, 0x4B, 0x98}};

// The speaker positions the test sound can be played on, one at a time.
constexpr DWORD kSpeakerMasks[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x200, 0x400};

bool AllZero(const void* buffer, size_t from, size_t to)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
    // The range is [from, to), and an empty range counts as all zero.
    return std::all_of(bytes + from, bytes + to, [](unsigned char b) { return b == 0; });
}

bool IsKnownInterface(const GUID& g) { return IsEqualGUID(g, kEnumInterface) || IsEqualGUID(g, kLegacyInterface); }

std::wstring ModuleFolder(HINSTANCE module)
{
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring folder(path, n);
    size_t slash = folder.find_last_of(L"\\/");
    // The trailing slash is kept so a file name can be appended. Without a slash, for example when
    // GetModuleFileNameW fails and n is 0, the result is empty.
    return slash == std::wstring::npos ? L"" : folder.substr(0, slash + 1);
}

bool ReadTextFile(const std::wstring& path, std::wstring& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read)
        bytes.append(chunk, read);
    CloseHandle(file);
    // A UTF-8 byte-order mark is dropped before conversion. An empty file gives empty text and
    // true.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    int chars = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    text.assign(chars, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), chars);
    return true;
}

void CopyName(wchar_t (&target)[TVX_LOG_NAME_CHARS], const wchar_t* source)
{
    // At most TVX_LOG_NAME_CHARS - 1 characters are copied and the last slot is always a
    // terminator. A null source leaves the target as it was, which is empty for the zeroed records
    // here.
    if (source) wcsncpy(target, source, TVX_LOG_NAME_CHARS - 1);
    target[TVX_LOG_NAME_CHARS - 1] = L'\0';
}

}  // namespace

CTarvexLibrary& CTarvexLibrary::Instance()
{
    // A function-local static, so it is constructed once, on first use, and that initialization is
    // thread-safe.
    static CTarvexLibrary library;
    return library;
}

// ---- Model ------------------------------------------------------------------------------

bool CTarvexLibrary::EnsureModel()
{
    if (m_modelLoaded) return true;
    // A scenario file named by TARVEX_SCENARIO, else "Tarvex.scenario" beside the library,
    // else the built-in product. Values written persist beside a scenario file.
    std::wstring path;
    wchar_t fromEnvironment[MAX_PATH] = {};
    // The unsigned subtraction accepts only lengths 1 to MAX_PATH - 1. A missing variable returns
    // 0, which wraps to a huge value, and a value too long for the buffer returns at least
    // MAX_PATH.
    if (GetEnvironmentVariableW(L"TARVEX_SCENARIO", fromEnvironment, MAX_PATH) - 1u < MAX_PATH - 1u)
        path = fromEnvironment;
    else if (GetFileAttributesW((ModuleFolder(m_module) + L"Tarvex.scenario").c_str()) != INVALID_FILE_ATTRIBUTES)
        path = ModuleFolder(m_module) + L"Tarvex.scenario";

    Scenario scenario;
    std::wstring text = DefaultScenarioText();
    // The built-in text is used only when no path was found. A named file that cannot be read
    // fails the load instead of falling back.
    if (!path.empty() && !ReadTextFile(path, text)) {
        OutputDebugStringW((L"Tarvex: cannot read scenario " + path + L"\n").c_str());
        return false;
    }
    if (int line = ParseScenario(text, scenario)) {
        OutputDebugStringW((L"Tarvex: scenario line " + std::to_wstring(line) + L" is not valid\n").c_str());
        return false;
    }
    // Values persist in "<scenario>.values". The built-in product gets no values file.
    return LoadModel(scenario, path.empty() ? L"" : path + L".values");
}

bool CTarvexLibrary::LoadModel(const Scenario& scenario, const std::wstring& valuesPath)
{
    m_scenario = scenario;
    // The failure rules are copied separately because Injected consumes them, while m_scenario
    // keeps the original list.
    m_failures = scenario.failures;
    m_endpoints.clear();
    for (const EndpointRecord& record : scenario.endpoints) {
        m_endpoints.emplace_back(record);
    }
    m_defaults = DefaultRoles();
    for (int flow = 0; flow < 2; ++flow) {
        // The scenario's default endpoint of the flow, else its first active one.
        int(&roles)[3] = m_defaults.number[flow];
        // In pass 0, only an active endpoint marked Default qualifies; pass 1 accepts any active
        // one. The first match fills all three roles, so the default MicIn gives capture roles {3,
        // 3, 3}. When no endpoint is active, the roles keep what DefaultRoles set.
        for (int pass = 0; pass < 2 && roles[0] < 0; ++pass)
            for (const CEndpoint& e : m_endpoints)
                if (e.Record().flow == flow && e.Record().state == 1 && (pass == 1 || e.Record().isDefault)) {
                    std::fill(std::begin(roles), std::end(roles), e.Record().number);
                    break;
                }
    }
    m_valuesPath = valuesPath;
    // This must come after the endpoints are built, because saved lines are matched to endpoints
    // by device number.
    LoadValues();
    // The snapshot, listeners and log start fresh, but m_initialized is left as it is, so a reload
    // while running keeps the library initialized.
    m_hasSnapshot = false;
    m_listening.clear();
    m_log.clear();
    m_modelLoaded = true;
    return true;
}

void CTarvexLibrary::LoadValues()
{
    std::wstring text;
    if (m_valuesPath.empty() || !ReadTextFile(m_valuesPath, text)) return;
    // One value a line: device number, store key and text, separated by tabs. Lines that do
    // not fit the model (a changed scenario) are skipped.
    for (const std::wstring& line : Split(text, L'\n')) {
        std::vector<std::wstring> fields = Split(line, L'\t');
        long long number;
        // A line needs exactly three tab-separated fields. The last line, left empty by the
        // trailing newline, is skipped here.
        if (fields.size() != 3 || !ParseInt(fields[0], number)) continue;
        CEndpoint* e = FindEndpoint(static_cast<int>(number));
        const PropertyInfo* propertySpec = FindProperty(fields[1].substr(0, fields[1].find(L'#')));
        std::wstring canonical;
        // A value is restored only when its endpoint and property still exist and its text is
        // still canonical for that property.
        if (e && propertySpec && CanonicalText(*propertySpec, fields[2], canonical)) e->Restore(fields[1], canonical);
    }
}

void CTarvexLibrary::SaveValues() const
{
    if (m_valuesPath.empty()) return;
    std::wstring text;
    // Every stored value of every endpoint is written again on each save. CREATE_ALWAYS truncates
    // the old file, and a file that cannot be created is skipped silently.
    for (const CEndpoint& e : m_endpoints)
        for (const auto& [key, value] : e.Store())
            text += std::to_wstring(e.Record().number) + L"\t" + key + L"\t" + value + L"\n";
    int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr, nullptr);
    HANDLE file =
        CreateFileW(m_valuesPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
}

CEndpoint* CTarvexLibrary::FindEndpoint(int deviceNumber)
{
    for (CEndpoint& e : m_endpoints)
        if (e.Record().number == deviceNumber) return &e;
    return nullptr;
}

CEndpoint* CTarvexLibrary::ResolveKey(const DeviceKey& key)
{
    CEndpoint* e = FindEndpoint(key.DeviceNumber);
    // The key must match the endpoint's number, flow and type. The only exception is the S/PDIF
    // case below.
    if (!e || key.DataFlow != e->Record().flow) return nullptr;
    // The panel lists an S/PDIF endpoint met among the capture endpoints as type 104.
    const bool spdifIn =
        key.EndpointType == 104 && e->Record().flow == 1 && (e->Record().type == 4 || e->Record().type == 11);
    return key.EndpointType == e->Record().type || spdifIn ? e : nullptr;
}

int CTarvexLibrary::Injected(int function, const wchar_t* name, int deviceNumber, int set)
{
    // Rules are tried in order and the first match decides. Device -1, set -1 and an empty name
    // act as wildcards. A named rule never matches a call that passes no name, which covers every
    // caller except PropertyControl.
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->function != function || (it->device != -1 && it->device != deviceNumber) ||
            (it->set != -1 && it->set != set) || (!it->name.empty() && (!name || it->name != name)))
            continue;
        int result = it->result;
        // A rule with a count of 2 answers twice, going 2 to 1 and then 1 to 0, at which point it
        // is erased. Rules with -1 never expire. The loop returns right after the erase, so the
        // iterator is not used again.
        if (it->remaining > 0 && --it->remaining == 0) m_failures.erase(it);
        return result;
    }
    return TVX_OK;
}

CEndpoint* CTarvexLibrary::TargetEndpoint(TvxCallRecord& rec, int flow, bool mustBeActive)
{
    // Injection is checked before the key, so an injected result hides a wrong key. The result is
    // always left in rec.Result, and nullptr means it is not TVX_OK.
    if ((rec.Result = Injected(rec.Function, nullptr, rec.Key.DeviceNumber, -1)) != TVX_OK) return nullptr;
    CEndpoint* e = ResolveKey(rec.Key);
    if (!e)
        rec.Result = TVX_E_NO_SUCH_DEVICE;
    else if (e->Record().flow != flow)
        rec.Result = TVX_E_BAD_PARAMETER;
    else if (mustBeActive && e->Record().state != 1)
        rec.Result = TVX_E_NOT_ACTIVE;
    return rec.Result == TVX_OK ? e : nullptr;
}

void CTarvexLibrary::Log(const TvxCallRecord& record)
{
    // Dropping 50000 entries shifts every later index used by GetCall.
    if (m_log.size() >= kMaxLogEntries) m_log.erase(m_log.begin(), m_log.begin() + kMaxLogEntries / 2);
    m_log.push_back(record);
}

// ---- Exports ----------------------------------------------------------------------------

int CTarvexLibrary::Init(const GUID* interfaceClass)
{
    std::lock_guard<std::mutex> guard(m_lock);
    TvxCallRecord rec = {};
    rec.Function = interfaceClass ? TVX_CALL_QUORLIN_INIT_WITH_GUID : TVX_CALL_QUORLIN_INIT;
    if (interfaceClass) rec.Guid = *interfaceClass;
    // With a GUID, the interface is checked first. Then come the model load, any injected failure
    // and the event thread, and m_initialized becomes true only when all of them pass.
    if (interfaceClass && !IsKnownInterface(*interfaceClass))
        rec.Result = TVX_E_BAD_PARAMETER;
    else if (!EnsureModel())
        rec.Result = TVX_E_FILE;
    else if ((rec.Result = Injected(rec.Function, nullptr, -1, -1)) == TVX_OK)
        rec.Result = m_events.Start() ? TVX_OK : TVX_E_FILE;
    if (rec.Result == TVX_OK) m_initialized = true;
    Log(rec);
    return rec.Result;
}

int CTarvexLibrary::UnInit()
{
    TvxCallRecord rec = {};
    rec.Function = TVX_CALL_QUORLIN_UNINIT;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A call from the event thread, such as inside a callback, is refused, because UnInit goes
        // on to stop that thread.
        rec.Result = !m_initialized ? TVX_E_NOT_INITIALIZED : m_events.IsEventThread() ? TVX_E_WRONG_THREAD : TVX_OK;
        if (rec.Result != TVX_OK) {
            Log(rec);
            return rec.Result;
        }
        // This is cleared while the lock is still held, so other exports already answer
        // TVX_E_NOT_INITIALIZED while the events are being stopped.
        m_initialized = false;
        StopSoundLocked();
        m_hasSnapshot = false;
    }
    // Outside the model lock: a callback still running may be waiting for it.
    m_events.Stop();
    m_events.SetCallback(nullptr, nullptr);
    CAsioPanelWindow::CloseAll(m_module);
    // The lock is taken again only to append the log entry.
    std::lock_guard<std::mutex> guard(m_lock);
    Log(rec);
    return TVX_OK;
}

template <typename Action>
int CTarvexLibrary::PlainCall(int function, Action action)
{
    std::lock_guard<std::mutex> guard(m_lock);
    TvxCallRecord rec = {};
    rec.Function = function;
    // The action runs only when initialized and not injected. It cannot change the result, so it
    // runs under the lock and counts as success.
    if (!m_initialized)
        rec.Result = TVX_E_NOT_INITIALIZED;
    else if ((rec.Result = Injected(rec.Function, nullptr, -1, -1)) == TVX_OK)
        action();
    Log(rec);
    return rec.Result;
}

int CTarvexLibrary::CreateDeviceList()
{
    return PlainCall(TVX_CALL_CREATE_DEVICE_LIST, [this] {
        // Both flows are rebuilt in model order, inactive endpoints included. Later state changes
        // leave the snapshot as it is until the next call.
        for (auto& list : m_snapshot)
            list.clear();
        for (const CEndpoint& e : m_endpoints)
            m_snapshot[e.Record().flow].push_back(e.Key());
        m_hasSnapshot = true;
    });
}

int CTarvexLibrary::ListQueryResult(int dataFlow, const void* out) const
{
    // The checks run in a fixed order: not initialized, then bad arguments, then no snapshot yet.
    if (!m_initialized) return TVX_E_NOT_INITIALIZED;
    if (!out || (dataFlow != 0 && dataFlow != 1)) return TVX_E_BAD_PARAMETER;
    return m_hasSnapshot ? TVX_OK : TVX_E_NO_DEVICE_LIST;
}

int CTarvexLibrary::GetDeviceCount(int dataFlow, int* count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    TvxCallRecord rec = {};
    rec.Function = TVX_CALL_GET_DEVICE_COUNT;
    rec.Arg1 = dataFlow;
    if ((rec.Result = ListQueryResult(dataFlow, count)) == TVX_OK &&
        (rec.Result = Injected(rec.Function, nullptr, -1, -1)) == TVX_OK)
        *count = rec.Arg2 = static_cast<int>(m_snapshot[dataFlow].size());
    Log(rec);
    return rec.Result;
}

int CTarvexLibrary::GetDeviceById(int dataFlow, int index, DeviceKey* record)
{
    std::lock_guard<std::mutex> guard(m_lock);
    TvxCallRecord rec = {};
    rec.Function = TVX_CALL_GET_DEVICE_BY_ID;
    rec.Arg1 = dataFlow;
    rec.Arg2 = index;
    rec.Result = ListQueryResult(dataFlow, record);
    // The index is checked before injection, so Injected receives the device number of a real
    // entry.
    if (rec.Result == TVX_OK && (index < 0 || index >= static_cast<int>(m_snapshot[dataFlow].size())))
        rec.Result = TVX_E_BAD_PARAMETER;
    if (rec.Result == TVX_OK &&
        (rec.Result = Injected(rec.Function, nullptr, m_snapshot[dataFlow][index].DeviceNumber, -1)) == TVX_OK)
        *record = rec.Key = m_snapshot[dataFlow][index];
    Log(rec);
    return rec.Result;
}

int CTarvexLibrary::PropertyControl(const DeviceKey& key, const wchar_t* name, void** value, void** param, int set)
{
    std::lock_guard<std::mutex> guard(m_lock);
    TvxCallRecord rec = {};
    rec.Function = TVX_CALL_PROPERTY_CONTROL;
    rec.Key = key;
    rec.Set = set;
    // A buffer counts as passed only when both the pointer and the buffer it points to are
    // non-null.
    rec.ValuePassed = value && *value;
    rec.ParamPassed = param && *param;
    // A name that is null or unterminated within kMaxNameChars fails with a bad parameter. This is
    // decided after the not-initialized check below.
    const bool nameOk = name && wcsnlen(name, kMaxNameChars) < kMaxNameChars;
    if (nameOk) CopyName(rec.Name, name);
    // For a set, the value is logged as sent. For a get, it is logged after a successful answer.
    if (rec.ValuePassed && set == 1) std::memcpy(rec.Value, *value, sizeof(rec.Value));
    if (rec.ParamPassed) std::memcpy(rec.Param, *param, sizeof(rec.Param));

    rec.Result = !m_initialized                      ? TVX_E_NOT_INITIALIZED
                 : !nameOk || (set != 0 && set != 1) ? TVX_E_BAD_PARAMETER
                                                     : Injected(rec.Function, name, key.DeviceNumber, set);
    if (rec.Result == TVX_OK)
        rec.Result = ControlProperty(key, name, rec.ValuePassed ? static_cast<unsigned char*>(*value) : nullptr,
                                     rec.ParamPassed ? static_cast<unsigned char*>(*param) : nullptr, set == 1);
    if (rec.Result == TVX_OK && !set) std::memcpy(rec.Value, *value, sizeof(rec.Value));
    Log(rec);
    return rec.Result;
}

int CTarvexLibrary::ControlProperty(const DeviceKey& key, const wchar_t* name, unsigned char* value,
                                    unsigned char* param, bool set)
{
    const PropertyInfo* propertySpec = FindProperty(name);
    if (!propertySpec) return TVX_E_UNKNOWN_PROPERTY;
    // "GetDirectXVer" names no device: any key will do.
    CEndpoint* endpoint = propertySpec->behavior == Behavior::DirectXVersion ? nullptr : ResolveKey(key);
    if (propertySpec->behavior != Behavior::DirectXVersion && !endpoint) return TVX_E_NO_SUCH_DEVICE;

    // The buffers are the caller's 1024-byte ones. A get brings both, with the value buffer
    // cleared; a set brings a value padded with zeros and the parameter the property takes.
    if (!value || (!set && !param) || (propertySpec->param != ParamUse::None && !param)) return TVX_E_BAD_PARAMETER;
    // For a set of an Int property, bytes 4 to 1023 must be zero. For a get, the whole buffer must
    // arrive cleared.
    if (!AllZero(value, set ? ValueBytes(*propertySpec) : 0, kBufferBytes)) return TVX_E_BAD_PARAMETER;
    if (propertySpec->param != ParamUse::None &&
        !AllZero(param, propertySpec->param == ParamUse::Index ? 4 : propertySpec->paramBytes, kBufferBytes))
        return TVX_E_BAD_PARAMETER;

    PropertyAnswer answer;
    if (!endpoint) {
        // The DirectX version is read-only for every key.
        if (set) return TVX_E_READ_ONLY;
        answer.text = m_scenario.directXVersion;
    } else if (int result = endpoint->CheckAccess(*propertySpec, set)) {
        return result;
    } else if (set) {
        // A successful set is written to the values file immediately, and the value buffer is left
        // untouched.
        if ((result = endpoint->Set(*propertySpec, value, param, m_defaults)) == TVX_OK) SaveValues();
        return result;
    } else if ((result = endpoint->Get(*propertySpec, param, m_defaults, answer)) != TVX_OK) {
        return result;
    }
    // Never more than the buffer holds, terminator included.
    if (answer.isText) {
        // At most 511 wide characters plus the terminator fit in 1024 bytes, so longer text is cut
        // at 511.
        const std::wstring text = answer.text.substr(0, kBufferBytes / sizeof(wchar_t) - 1);
        std::memcpy(value, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    } else {
        std::memcpy(value, answer.bytes.data(), std::min(answer.bytes.size(), kBufferBytes));
    }
    return TVX_OK;
}

int CTarvexLibrary::RegisterCallback(TvxEventCallback callback, void* context)
{
    // The callback and context are stored only when the call passes. UnInit later clears them.
    return PlainCall(TVX_CALL_REGISTER_CALLBACK, [&] { m_events.SetCallback(callback, context); });
}

void CTarvexLibrary::StopSoundLocked()
{
    // Cancelling by tag removes only the pending done event of the current sound. Calling this
    // when nothing plays does nothing.
    if (m_soundPlaying) m_events.Cancel(m_soundTag);
    m_soundPlaying = false;
}

int CTarvexLibrary::PlayTestSound(const wchar_t* wavePath, DWORD speakerMask, const DeviceKey& key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    TvxCallRecord rec = {};
    rec.Function = TVX_CALL_PLAY_TEST_SOUND;
    rec.Key = key;
    rec.Arg1 = static_cast<int>(speakerMask);
    // The path must be non-empty and shorter than MAX_PATH. A longer path is refused, not
    // truncated.
    const bool pathOk = wavePath && *wavePath && wcsnlen(wavePath, MAX_PATH) < MAX_PATH;
    if (pathOk) CopyName(rec.Name, wavePath);
    CEndpoint* e = nullptr;
    unsigned long duration = 0;
    int& result = rec.Result;
    if (!m_initialized)
        result = TVX_E_NOT_INITIALIZED;
    else if (!pathOk ||
             std::find(std::begin(kSpeakerMasks), std::end(kSpeakerMasks), speakerMask) == std::end(kSpeakerMasks))
        result = TVX_E_BAD_PARAMETER;
    else if (!(e = TargetEndpoint(rec, 0, true)))
        ;
    else if (!ReadWaveDurationMs(wavePath, duration))
        result = TVX_E_FILE;
    else {
        // A new sound replaces any playing one and cancels its pending done event.
        StopSoundLocked();
        // A test override from SetTestSoundDuration replaces the duration read from the file.
        if (m_soundDurationOverride >= 0) duration = static_cast<unsigned long>(m_soundDurationOverride);
        m_soundPlaying = true;
        // Tick arithmetic wraps modulo 2^32; IsTestSoundPlaying compares with a signed difference
        // to cope with this.
        m_soundEndTick = GetTickCount() + duration;
        // The end of the sound is the event the panel's speaker test advances on.
        m_events.Post(e->Key(), TVX_EVENT_TEST_SOUND_DONE, 0, duration, ++m_soundTag);
    }
    Log(rec);
    return result;
}

int CTarvexLibrary::StopTestSound() { return StopSoundCall(TVX_CALL_STOP_TEST_SOUND); }

int CTarvexLibrary::CloseTestSound() { return StopSoundCall(TVX_CALL_CLOSE_TEST_SOUND); }

int CTarvexLibrary::StopSoundCall(int function)
{
    return PlainCall(function, [this] { StopSoundLocked(); });
}

int CTarvexLibrary::ShowAsioPanel(const GUID& clsid)
{
    TvxCallRecord rec = {};
    rec.Function = TVX_CALL_SHOW_ASIO_PANEL;
    rec.Guid = clsid;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Outside the model lock, the panel window opens only for the scenario's ASIO CLSID.
        if (!m_initialized)
            rec.Result = TVX_E_NOT_INITIALIZED;
        else if ((rec.Result = Injected(rec.Function, nullptr, -1, -1)) == TVX_OK &&
                 !IsEqualGUID(clsid, m_scenario.asioClsid))
            rec.Result = TVX_E_NO_SUCH_DRIVER;
    }
    // The window is made outside the model lock: creating it sends messages.
    if (rec.Result == TVX_OK && !CAsioPanelWindow::Open(m_module, clsid)) rec.Result = TVX_E_NO_SUCH_DRIVER;
    std::lock_guard<std::mutex> guard(m_lock);
    Log(rec);
    return rec.Result;
}

int CTarvexLibrary::ListenCall(int function, const DeviceKey& key, bool listen)
{
    std::lock_guard<std::mutex> guard(m_lock);
    TvxCallRecord rec = {};
    rec.Function = function;
    rec.Key = key;
    // Only active capture endpoints can be listened to; stopping what does not run is no error.
    if (!m_initialized)
        rec.Result = TVX_E_NOT_INITIALIZED;
    else if (CEndpoint* e = TargetEndpoint(rec, 1, listen)) {
        if (listen)
            m_listening.insert(e->Record().number);
        else
            m_listening.erase(e->Record().number);
    }
    Log(rec);
    return rec.Result;
}

int CTarvexLibrary::RunListen(const DeviceKey& key) { return ListenCall(TVX_CALL_RUN_LISTEN, key, true); }

int CTarvexLibrary::StopListen(const DeviceKey& key) { return ListenCall(TVX_CALL_STOP_LISTEN, key, false); }

// ---- Test control -----------------------------------------------------------------------

int CTarvexLibrary::LoadScenario(const wchar_t* text, const wchar_t* valuesPath)
{
    Scenario scenario;
    // The text is parsed before the lock is taken, and on error the line number is returned with
    // the model unchanged. A null text loads the built-in product. The library does not need to be
    // initialized.
    if (int line = ParseScenario(text ? text : DefaultScenarioText(), scenario)) return line;
    std::lock_guard<std::mutex> guard(m_lock);
    StopSoundLocked();
    // Loading also clears the snapshot, listeners and log, and replaces the failure rules with the
    // scenario's own.
    LoadModel(scenario, valuesPath ? valuesPath : L"");
    return 0;
}

void CTarvexLibrary::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    StopSoundLocked();
    m_modelLoaded = false;
    m_endpoints.clear();
    m_failures.clear();
    m_log.clear();
    m_hasSnapshot = false;
    // The reload goes through EnsureModel, that is, the environment, the file or the built-in
    // text, not any text given earlier to LoadScenario.
    if (m_initialized) EnsureModel();  // a running library always has a model
}

void CTarvexLibrary::InjectFailure(const FailureRule& rule)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_failures.push_back(rule);
}

void CTarvexLibrary::ClearFailures()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_failures.clear();
}

int CTarvexLibrary::GetCallCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_log.size());
}

int CTarvexLibrary::GetCall(int index, TvxCallRecord* record)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!record || index < 0 || index >= static_cast<int>(m_log.size())) return TVX_E_BAD_PARAMETER;
    *record = m_log[index];
    return TVX_OK;
}

void CTarvexLibrary::ClearCallLog()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.clear();
}

int CTarvexLibrary::SetEndpointState(int deviceNumber, int state)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!EnsureModel()) return TVX_E_FILE;
    CEndpoint* e = FindEndpoint(deviceNumber);
    if (!e) return TVX_E_NO_SUCH_DEVICE;
    // Only the four states 1, 2, 4 and 8 are accepted. Setting the current state again succeeds
    // without an event.
    if (state != 1 && state != 2 && state != 4 && state != 8) return TVX_E_BAD_PARAMETER;
    if (e->Record().state == state) return TVX_OK;
    e->SetState(state);
    // Leaving the active state clears every default role held by this endpoint. Becoming active
    // again does not restore the role.
    for (auto& roles : m_defaults.number)
        for (int& number : roles)
            if (number == deviceNumber && state != 1) number = -1;
    if (state != 1) m_listening.erase(deviceNumber);
    // The new state is the kind: 1 arrival, 2/4/8 removal.
    m_events.Post(e->Key(), TVX_EVENT_DEVICE, static_cast<unsigned int>(state));
    return TVX_OK;
}

namespace {

// The four effect keys the panel sends as "VirtualSurroundEffectControl" with a record;
// tests may name them directly.
bool EffectKeyRecord(const std::wstring& name, int32_t (&record)[3])
{
    const struct {
        const wchar_t* name;
        int32_t group, index;
    } keys[] = {{L"GetVirtualSurroundEffectGUID", 1, -1},
                {L"EnableVirtualSurroundEffect", 4, -1},
                {L"VirtualSurroundMode", 4, 1},
                {L"VirtualSurroundRoomSize", 4, 0}};
    for (const auto& k : keys)
        if (name == k.name) {
            record[0] = k.group;
            record[1] = k.index;
            record[2] = 0;
            return true;
        }
    return false;
}

}  // namespace

// What a test-control call acts on: the property, the endpoint and the parameter record.
struct CTarvexLibrary::TestTarget {
    int32_t record[3];
    const PropertyInfo* property;
    CEndpoint* endpoint;
};

int CTarvexLibrary::ResolveTestTarget(int deviceNumber, const wchar_t* name, int param, TestTarget& target)
{
    if (!EnsureModel()) return TVX_E_FILE;
    // The record starts as {param, 0, 0}. An effect key overwrites all three fields and routes to
    // VirtualSurroundEffectControl.
    target = {{param, 0, 0}, nullptr, nullptr};
    target.property = FindProperty(EffectKeyRecord(name, target.record) ? L"VirtualSurroundEffectControl" : name);
    target.endpoint = FindEndpoint(deviceNumber);
    // The property is checked before the endpoint, so an unknown name wins over an unknown device.
    if (!target.property) return TVX_E_UNKNOWN_PROPERTY;
    if (!target.endpoint) return TVX_E_NO_SUCH_DEVICE;
    return TVX_OK;
}

int CTarvexLibrary::SetValueFromOutside(int deviceNumber, const wchar_t* name, int param, const wchar_t* valueText)
{
    if (!name || !valueText) return TVX_E_BAD_PARAMETER;
    std::lock_guard<std::mutex> guard(m_lock);
    TestTarget t;
    if (const int refused = ResolveTestTarget(deviceNumber, name, param, t); refused != TVX_OK) return refused;
    std::vector<unsigned char> value;
    if (!TextToBinary(*t.property, valueText, value)) return TVX_E_BAD_PARAMETER;
    // Zero padding to the full buffer lets the value pass through the same Set the panel's buffers
    // use.
    value.resize(kBufferBytes);
    int result = t.endpoint->CheckAccess(*t.property, true);
    if (result == TVX_OK)
        result =
            t.endpoint->Set(*t.property, value.data(), reinterpret_cast<const unsigned char*>(t.record), m_defaults);
    if (result == TVX_OK) {
        SaveValues();
        // Only a successful change is saved, and it raises the event the panel would see for it.
        RaiseForChange(*t.endpoint, *t.property, param);
    }
    return result;
}

void CTarvexLibrary::RaiseForChange(const CEndpoint& e, const PropertyInfo& propertySpec, int param)
{
    int type = TVX_EVENT_PROPERTY;
    unsigned int kind = TVX_KIND_PROPERTY_CHANGED;
    switch (propertySpec.behavior) {
        case Behavior::VolumeDb:
        case Behavior::VolumeScalar:
            // Param -1 selects the master volume event. Any other value is taken as a channel.
            type = param == -1 ? TVX_EVENT_MASTER_VOLUME : TVX_EVENT_CHANNEL_VOLUME;
            kind = 0;
            break;
        case Behavior::DefaultDevice:
            type = TVX_EVENT_DEVICE;
            kind = TVX_KIND_DEFAULT_CHANGED;
            break;
        case Behavior::FormatPart:
        case Behavior::FormatRecord:
            type = TVX_EVENT_FORMAT;
            kind = 0;
            break;
        default:
            // Stored properties raise a generic property-changed event, except the mute and boost
            // names checked here.
            if (propertySpec.name == L"MuteControl" || propertySpec.name == L"AAMuteControl") {
                type = TVX_EVENT_MUTE;
                kind = 0;
            } else if (propertySpec.name == L"BoostControl") {
                type = TVX_EVENT_BOOST;
                kind = 0;
            }
            break;
    }
    m_events.Post(e.Key(), type, kind);
}

int CTarvexLibrary::GetValueDirect(int deviceNumber, const wchar_t* name, int param, wchar_t* text, int textChars)
{
    if (!name || !text || textChars <= 0) return TVX_E_BAD_PARAMETER;
    std::lock_guard<std::mutex> guard(m_lock);
    TestTarget t;
    if (const int refused = ResolveTestTarget(deviceNumber, name, param, t); refused != TVX_OK) return refused;
    // The parameter buffer is 16 zeroed bytes with the record in its first 12.
    unsigned char paramBytes[16] = {};
    std::memcpy(paramBytes, t.record, sizeof(t.record));
    PropertyAnswer answer;
    int result = t.endpoint->CheckAccess(*t.property, false);
    if (result == TVX_OK) result = t.endpoint->Get(*t.property, paramBytes, m_defaults, answer);
    if (result != TVX_OK) return result;
    std::wstring out = answer.isText ? answer.text : BinaryToText(*t.property, answer.bytes.data());
    // The buffer must hold the text and its terminator, so textChars 5 takes at most 4 characters.
    // Otherwise the call fails and the buffer is left unchanged.
    if (static_cast<int>(out.size()) >= textChars) return TVX_E_BAD_PARAMETER;
    std::memcpy(text, out.c_str(), (out.size() + 1) * sizeof(wchar_t));
    return TVX_OK;
}

int CTarvexLibrary::RaiseEvent(int deviceNumber, int type, unsigned int kind)
{
    std::lock_guard<std::mutex> guard(m_lock);
    DeviceKey key = {};
    // Device -1 posts with a zeroed key and needs no endpoint.
    if (deviceNumber != -1) {
        CEndpoint* e = FindEndpoint(deviceNumber);
        if (!e) return TVX_E_NO_SUCH_DEVICE;
        key = e->Key();
    }
    // Events can only be posted while the event thread runs.
    if (!m_events.IsRunning()) return TVX_E_NOT_INITIALIZED;
    m_events.Post(key, type, kind);
    return TVX_OK;
}

int CTarvexLibrary::WaitIdle(DWORD timeoutMs)
{
    // No model lock is taken. The event thread is refused, because it would be waiting for its own
    // queue to drain.
    if (m_events.IsEventThread()) return TVX_E_WRONG_THREAD;
    return m_events.WaitIdle(timeoutMs) ? TVX_OK : TVX_E_TIMEOUT;
}

void CTarvexLibrary::SetTestSoundDuration(int milliseconds)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Any negative value restores -1, under which PlayTestSound uses the duration read from the
    // wave file.
    m_soundDurationOverride = milliseconds < 0 ? -1 : milliseconds;
}

int CTarvexLibrary::IsTestSoundPlaying()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // m_soundPlaying stays true after the sound ends, so the tick decides. With the end at
    // 0xFFFFFF00 and now at 0x00000010 after a wrap, the difference is 0x110, which is not
    // negative, so this returns 0.
    return m_soundPlaying && static_cast<LONG>(GetTickCount() - m_soundEndTick) < 0 ? 1 : 0;
}

int CTarvexLibrary::IsListening(int deviceNumber)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_listening.count(deviceNumber) ? 1 : 0;
}

}  // namespace tarvex
