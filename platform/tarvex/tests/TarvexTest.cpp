// Tarvex.dll through its real boundary: loaded with LoadLibrary from where the panel looks
// for it, every export bound by name with GetProcAddress.
#include "Tarvex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The interface class that Init accepts in these tests. ShowAsioPanel refuses it as a driver
// class.
constexpr GUID kWin10Interface = {0x3F6C2A1E, 0x8B47, 0x4D05, {0x9E, 0x12, 0x6A, 0x7C, 0x0B, 0x5D, 0x4F, 0x21}};
// The ASIO driver class for which ShowAsioPanel opens a window in these tests.
constexpr GUID kDefaultAsio = {0x9E3B5A71, 0x2C48, 0x4F0D, {0x8B, 0x16, 0xD4, 0xA7, 0xE2, 0x0C, 0x5F, 0x93}};

// Default product: 0 Speaker, 1 HeadPhone, 2 SPDIFOut (render), 3 MicIn (capture).
constexpr DeviceKey kSpeaker = {0, 1, 0, 1};
// Each key reads as {device number, type, flow, state}. Flow is 0 for render and 1 for capture.
// State 1 is the state the default endpoints are listed with, and 8 is the unplugged state that
// SetState gives them in these tests.
constexpr DeviceKey kHeadPhone = {1, 7, 0, 1};
constexpr DeviceKey kMicIn = {3, 2, 1, 1};

// Returns the running executable's folder with its trailing separator. If the path held no
// separator, find_last_of would give npos, npos + 1 wraps to 0, and the result would be empty.
std::wstring ExeFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// One callback delivery as OnEvent records it. The delivering thread is kept so tests can check
// that events arrive off the test thread.
struct Event {
    DeviceKey key;
    int type;
    unsigned int kind;
    DWORD thread;
};

// Each test loads the library, binds every export, and puts the library back on the default
// product with no test-sound duration override and an empty event log. TearDown uninitializes
// before unloading.
class TarvexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the load fails, the ASSERT ends SetUp with m_module still null, and TearDown then
        // skips UnInit and FreeLibrary.
        m_module = LoadLibraryW((ExeFolder() + L"Driver\\x64\\vista\\Tarvex.dll").c_str());
        ASSERT_NE(m_module, nullptr);
        // Each Bind asserts that the export exists, so a missing name fails SetUp with that name
        // in the message.
        Bind(Init, "QuorlinInitWithGUID");
        Bind(UnInit, "QuorlinUnInit");
        Bind(CreateList, "CreateDeviceList");
        Bind(Count, "GetDeviceCount");
        Bind(ById, "GetDeviceById");
        Bind(Control, "PropertyControl");
        Bind(Register, "RegisterCallbackFunction");
        Bind(Play, "PlayTestSound");
        Bind(Stop, "StopTestSound");
        Bind(Asio, "ShowAsioPanel");
        Bind(Listen, "RunListen2Device");
        Bind(Unlisten, "StopListen2Device");
        Bind(LoadScenario, "TarvexTestLoadScenario");
        Bind(Reset, "TarvexTestReset");
        Bind(Inject, "TarvexTestInjectFailure");
        Bind(CallCount, "TarvexTestGetCallCount");
        Bind(GetCall, "TarvexTestGetCall");
        Bind(SetState, "TarvexTestSetEndpointState");
        Bind(SetOutside, "TarvexTestSetValue");
        Bind(Peek, "TarvexTestGetValue");
        Bind(Raise, "TarvexTestRaiseEvent");
        Bind(WaitIdle, "TarvexTestWaitIdle");
        Bind(SoundDuration, "TarvexTestSetTestSoundDuration");
        Bind(IsListening, "TarvexTestIsListening");
        Bind(AsioCount, "TarvexTestGetAsioPanelCount");
        // Reset followed by LoadScenario(nullptr, nullptr) puts the library on the default
        // product. A result of 0 means no scenario line was rejected, as
        // ScenarioTextIsCheckedLineByLine shows.
        Reset();
        ASSERT_EQ(LoadScenario(nullptr, nullptr), 0);
        // -1 removes any duration override, so a test sound lasts as long as its wave file says.
        SoundDuration(-1);
        // The event log is static because OnEvent is a plain function that ignores its context.
        // Clearing it here keeps one test's events out of the next.
        s_events.clear();
        s_fixture = this;
    }

    void TearDown() override
    {
        // UnInit comes before FreeLibrary. After UnInit nothing more is delivered, so no callback
        // reaches OnEvent while the library goes away.
        if (m_module) {
            UnInit();
            FreeLibrary(m_module);
        }
        s_fixture = nullptr;
    }

    template <typename T>
    void Bind(T& pointer, const char* name)
    {
        pointer = TarvexBind<T>(m_module, name);
        ASSERT_NE(pointer, nullptr) << name;
    }

    // Init, then CreateDeviceList. Enumeration answers TVX_E_NO_DEVICE_LIST until the list exists,
    // so most tests start here.
    void StartWithList()
    {
        ASSERT_EQ(Init(kWin10Interface), TVX_OK);
        ASSERT_EQ(CreateList(), TVX_OK);
    }

    // A get as the panel makes it: cleared value buffer, parameter copied in when given,
    // otherwise the parameter buffer keeps what it held.
    int Get(const DeviceKey& key, const wchar_t* name, const void* param = nullptr, size_t paramBytes = 0)
    {
        // A get must hand over an all-zero value buffer, or the library refuses it.
        // BuffersAndKeysAreCheckedStrictly shows that a single stray byte is enough.
        std::memset(m_value, 0, 1024);
        // Without a parameter, m_param keeps whatever an earlier call left.
        // ParameterlessGetsIgnoreStaleParameterBytes relies on this.
        if (param) {
            std::memset(m_param, 0, sizeof(m_param));
            std::memcpy(m_param, param, paramBytes);
        }
        // Both buffers are passed as the address of a pointer, PropertyControl's void** form. A
        // get always passes the parameter buffer, because a null one is refused.
        return Control(key, name, &m_valuePtr, &m_paramPtr, 0);
    }
    // An answer is zero-terminated wide text at the start of the value buffer.
    std::wstring Text() const { return reinterpret_cast<const wchar_t*>(m_value); }

    int Set(const DeviceKey& key, const wchar_t* name, const void* value, size_t bytes, const void* param = nullptr,
            size_t paramBytes = 0)
    {
        // The bytes after the value must be zero, because a set whose value has nonzero bytes
        // after it is refused. The memset gives the padding.
        std::memset(m_value, 0, 1024);
        std::memcpy(m_value, value, bytes);
        if (param) {
            std::memset(m_param, 0, sizeof(m_param));
            std::memcpy(m_param, param, paramBytes);
        }
        // A set without a parameter passes a null parameter pointer. A property that needs one,
        // such as VolumeScalarControl's channel, then refuses the call.
        return Control(key, name, &m_valuePtr, param ? &m_paramPtr : nullptr, 1);
    }
    // The panel's integer and float values are 4 bytes each. A channel or role index goes in as a
    // 4-byte parameter.
    int SetInt(const DeviceKey& key, const wchar_t* name, int32_t v) { return Set(key, name, &v, 4); }
    int SetInt(const DeviceKey& key, const wchar_t* name, int32_t v, int32_t index)
    {
        return Set(key, name, &v, 4, &index, 4);
    }
    int SetFloat(const DeviceKey& key, const wchar_t* name, float v, int32_t index)
    {
        return Set(key, name, &v, 4, &index, 4);
    }

    // Matches the library's callback type. It runs on the library's thread, hence the lock. A null
    // key is recorded as an all-zero key.
    static void CALLBACK OnEvent(void*, const DeviceKey* key, int type, unsigned int kind)
    {
        std::lock_guard<std::mutex> guard(s_lock);
        s_events.push_back({key ? *key : DeviceKey{}, type, kind, GetCurrentThreadId()});
    }
    static std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> guard(s_lock);
        return s_events;
    }

    HMODULE m_module = nullptr;
    PFN_QuorlinInitWithGUID Init = nullptr;
    PFN_QuorlinUnInit UnInit = nullptr;
    PFN_CreateDeviceList CreateList = nullptr;
    PFN_GetDeviceCount Count = nullptr;
    PFN_GetDeviceById ById = nullptr;
    PFN_PropertyControl Control = nullptr;
    PFN_RegisterCallbackFunction Register = nullptr;
    PFN_PlayTestSound Play = nullptr;
    PFN_StopTestSound Stop = nullptr;
    PFN_ShowAsioPanel Asio = nullptr;
    PFN_RunListen2Device Listen = nullptr;
    PFN_StopListen2Device Unlisten = nullptr;
    int(WINAPI* LoadScenario)(const wchar_t*, const wchar_t*) = nullptr;
    void(WINAPI* Reset)() = nullptr;
    // The arguments follow InjectedFailures: the call, the property name (null for any), the
    // device number and set flag (-1 for any), the result to return, and how many calls fail (1
    // for the next call only, -1 for every call).
    void(WINAPI* Inject)(int, const wchar_t*, int, int, int, int) = nullptr;
    int(WINAPI* CallCount)() = nullptr;
    int(WINAPI* GetCall)(int, TvxCallRecord*) = nullptr;
    int(WINAPI* SetState)(int, int) = nullptr;
    int(WINAPI* SetOutside)(int, const wchar_t*, int, const wchar_t*) = nullptr;
    int(WINAPI* Peek)(int, const wchar_t*, int, wchar_t*, int) = nullptr;
    int(WINAPI* Raise)(int, int, unsigned int) = nullptr;
    int(WINAPI* WaitIdle)(DWORD) = nullptr;
    void(WINAPI* SoundDuration)(int) = nullptr;
    int(WINAPI* IsListening)(int) = nullptr;
    int(WINAPI* AsioCount)() = nullptr;

    // The panel's 1024-byte buffers, followed by guard bytes that must stay untouched.
    alignas(8) unsigned char m_value[1024 + 16] = {};
    // The parameter buffer has no guard bytes, because only the value buffer's end is checked.
    alignas(8) unsigned char m_param[1024] = {};
    void* m_valuePtr = m_value;
    void* m_paramPtr = m_param;

    static inline std::mutex s_lock;
    static inline std::vector<Event> s_events;
    static inline TarvexTest* s_fixture = nullptr;
};

// QuorlinInit and CloseTestSound are not bound in SetUp, so all fourteen names are looked up here
// directly.
TEST_F(TarvexTest, ExportsTheFourteenNamesThePanelBinds)
{
    for (const char* name :
         {"QuorlinInit", "QuorlinInitWithGUID", "QuorlinUnInit", "GetDeviceById", "GetDeviceCount", "CreateDeviceList",
          "PropertyControl", "RegisterCallbackFunction", "PlayTestSound", "StopTestSound", "CloseTestSound",
          "ShowAsioPanel", "RunListen2Device", "StopListen2Device"})
        EXPECT_NE(GetProcAddress(m_module, name), nullptr) << name;
}

TEST_F(TarvexTest, CallsBeforeInitAndWithAForeignGuidFail)
{
    int count = 0;
    EXPECT_EQ(CreateList(), TVX_E_NOT_INITIALIZED);
    EXPECT_EQ(Get(kSpeaker, L"GetDeviceID"), TVX_E_NOT_INITIALIZED);
    // A foreign GUID is a bad parameter, and the following Count shows it left the library
    // uninitialized.
    EXPECT_EQ(Init(GUID{0x12345678, 0, 0, {}}), TVX_E_BAD_PARAMETER);
    EXPECT_EQ(Count(0, &count), TVX_E_NOT_INITIALIZED);
    DeviceKey key = {};
    EXPECT_EQ(ById(0, 0, &key), TVX_E_NOT_INITIALIZED);
    auto plainInit = TarvexBind<PFN_QuorlinInit>(m_module, "QuorlinInit");
    // QuorlinInit takes no GUID and initializes the library.
    EXPECT_EQ(plainInit(), TVX_OK);
}

TEST_F(TarvexTest, EnumeratesTheDefaultProductFromASnapshot)
{
    ASSERT_EQ(Init(kWin10Interface), TVX_OK);
    int count = -1;
    // Even after Init, list queries answer TVX_E_NO_DEVICE_LIST until the first CreateDeviceList.
    EXPECT_EQ(Count(0, &count), TVX_E_NO_DEVICE_LIST);
    DeviceKey none = {};
    EXPECT_EQ(ById(0, 0, &none), TVX_E_NO_DEVICE_LIST);
    ASSERT_EQ(CreateList(), TVX_OK);
    ASSERT_EQ(Count(0, &count), TVX_OK);
    // The default product has three render endpoints and one capture endpoint.
    EXPECT_EQ(count, 3);
    ASSERT_EQ(Count(1, &count), TVX_OK);
    EXPECT_EQ(count, 1);

    const DeviceKey expected[] = {kSpeaker, kHeadPhone, {2, 4, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        // Filling the key with -1 makes sure GetDeviceById writes every field.
        DeviceKey key = {-1, -1, -1, -1};
        ASSERT_EQ(ById(0, i, &key), TVX_OK);
        EXPECT_EQ(std::memcmp(&key, &expected[i], sizeof(key)), 0) << i;
    }
    DeviceKey mic = {};
    ASSERT_EQ(ById(1, 0, &mic), TVX_OK);
    EXPECT_EQ(std::memcmp(&mic, &kMicIn, sizeof(mic)), 0);

    // The snapshot holds until the next CreateDeviceList.
    ASSERT_EQ(SetState(1, 8), TVX_OK);
    DeviceKey key = {};
    ASSERT_EQ(ById(0, 1, &key), TVX_OK);
    // The listed key still shows state 1, although endpoint 1 is now unplugged.
    EXPECT_EQ(key.State, 1);
    ASSERT_EQ(CreateList(), TVX_OK);
    ASSERT_EQ(ById(0, 1, &key), TVX_OK);
    EXPECT_EQ(key.State, 8);
}

TEST_F(TarvexTest, EnumerationArgumentsAreChecked)
{
    StartWithList();
    int count = 0;
    DeviceKey key = {};
    // With a list present, a flow other than 0 or 1, a null output, and an index below 0 or at the
    // count or beyond are each bad parameters.
    EXPECT_EQ(Count(2, &count), TVX_E_BAD_PARAMETER);
    EXPECT_EQ(Count(0, nullptr), TVX_E_BAD_PARAMETER);
    EXPECT_EQ(ById(0, 3, &key), TVX_E_BAD_PARAMETER);
    EXPECT_EQ(ById(1, -1, &key), TVX_E_BAD_PARAMETER);
    EXPECT_EQ(ById(0, 0, nullptr), TVX_E_BAD_PARAMETER);
    EXPECT_EQ(ById(2, 0, &key), TVX_E_BAD_PARAMETER);
}

TEST_F(TarvexTest, IdentityTextsAnswerForInactiveEndpointsToo)
{
    StartWithList();
    ASSERT_EQ(SetState(1, 8), TVX_OK);
    // The key carries the endpoint's current state, 8. Identity texts still answer, while
    // AGCControl is refused as not active.
    const DeviceKey unplugged = {1, 7, 0, 8};
    ASSERT_EQ(Get(unplugged, L"GetDeviceID"), TVX_OK);
    EXPECT_NE(Text().find(L"usb\\"), std::wstring::npos);
    EXPECT_NE(Text().find(L"vid_1a2b"), std::wstring::npos);
    EXPECT_NE(Text().find(L"pid_3c4d"), std::wstring::npos);
    ASSERT_EQ(Get(unplugged, L"GetSupportFeature"), TVX_OK);
    EXPECT_EQ(Text(), L"3694759,0,0,0,128,0,3");
    EXPECT_EQ(Get(unplugged, L"AGCControl"), TVX_E_NOT_ACTIVE);
    // "GetDirectXVer" names no device.
    ASSERT_EQ(Get(DeviceKey{}, L"GetDirectXVer"), TVX_OK);
    EXPECT_EQ(Text(), L"DirectX 12");
}

TEST_F(TarvexTest, NumbersAnswerAsDecimalText)
{
    StartWithList();
    // -1 as the channel parameter names the master volume.
    const int32_t master = -1;
    struct Case {
        DeviceKey key;
        const wchar_t* name;
        std::vector<int32_t> param;
        const wchar_t* text;
    } cases[] = {
        {kSpeaker, L"GetMaxVol", {}, L"0.000000"},
        {kSpeaker, L"GetMinVol", {}, L"-60.000000"},
        {kSpeaker, L"VolumeControl", {master}, L"-30.000000"},
        {kSpeaker, L"VolumeScalarControl", {master}, L"0.500000"},
        {kSpeaker, L"GetVolumeChannelCount", {}, L"8"},
        {kSpeaker, L"IsSupportQeltSurround71", {}, L"1"},
        {kHeadPhone, L"IsSupportQeltSurround71", {}, L"0"},
        {kSpeaker, L"DefaultDeviceControl", {0}, L"1"},
        {kHeadPhone, L"DefaultDeviceControl", {2}, L"0"},
        {kMicIn, L"BoostControl", {1}, L"30.000000"},
        {kMicIn, L"BoostControl", {3}, L"10.000000"},
        {kHeadPhone, L"HPAmplifierControl", {1}, L"3"},
        {kSpeaker, L"OutputTerminalTypeControl", {2}, L"7"},
        {kSpeaker, L"DevSampleRateControl", {}, L"44100"},
        // {u16 channels, u16 bits} packed in one integer, then the rate.
        {kSpeaker, L"IsSupportFormat", {8 | (16 << 16), 44100}, L"1"},
        {kSpeaker, L"IsSupportFormat", {4 | (16 << 16), 44100}, L"0"},
        {kHeadPhone, L"GetSpeakerShiftDistanceByDB", {28, -4}, L"38"},
        {kHeadPhone, L"GetSpeakerShiftDistanceByDB", {28, 0}, L"30"},
        {kHeadPhone, L"GetSpeakerShiftVolumeLevel", {28, 38}, L"-4"},
    };
    for (const Case& c : cases) {
        // Each integer parameter goes in as 4 bytes. Numbers answer as decimal text, and floats
        // have six decimals.
        ASSERT_EQ(Get(c.key, c.name, c.param.data(), c.param.size() * 4), TVX_OK) << c.name;
        EXPECT_EQ(Text(), c.text) << c.name;
    }
}

TEST_F(TarvexTest, SettingsReadAsFailuresUntilWritten)
{
    StartWithList();
    // Settings have no factory value, so reading one before its first write gives TVX_E_NOT_SET.
    EXPECT_EQ(Get(kSpeaker, L"Enable_EQ_GFX"), TVX_E_NOT_SET);
    ASSERT_EQ(SetInt(kSpeaker, L"Enable_EQ_GFX", 1), TVX_OK);
    ASSERT_EQ(SetInt(kSpeaker, L"EQ_Slider3", -4), TVX_OK);
    ASSERT_EQ(Get(kSpeaker, L"Enable_EQ_GFX"), TVX_OK);
    EXPECT_EQ(Text(), L"1");
    ASSERT_EQ(Get(kSpeaker, L"EQ_Slider3"), TVX_OK);
    EXPECT_EQ(Text(), L"-4");
    // Each endpoint has its own store.
    EXPECT_EQ(Get(kHeadPhone, L"Enable_EQ_GFX"), TVX_E_NOT_SET);
}

TEST_F(TarvexTest, UnsupportedFeaturesAndBadValuesAreRefused)
{
    StartWithList();
    const int32_t master = -1;
    // Each kind of refusal has its own code: a feature the endpoint lacks, a value out of range, a
    // channel past the count, a read-only property, or an unknown name.
    EXPECT_EQ(SetInt(kMicIn, L"Enable_EQ_GFX", 0), TVX_E_NOT_SUPPORTED);
    EXPECT_EQ(SetInt(kSpeaker, L"Enable_AEC_LFX", 0), TVX_E_NOT_SUPPORTED);
    EXPECT_EQ(SetInt(kMicIn, L"Enable_KEYSHIFT_GFX", 0), TVX_E_NOT_SUPPORTED);  // render only
    EXPECT_EQ(Get(kSpeaker, L"HPAmplifierControl", &master, 4), TVX_E_NOT_SUPPORTED);
    EXPECT_EQ(SetInt(kSpeaker, L"Enable_EQ_GFX", 2), TVX_E_OUT_OF_RANGE);
    // 0 is outside RFX_ENVIRONMENT's range. The panel's first-start defaults write 1.
    EXPECT_EQ(SetInt(kSpeaker, L"RFX_ENVIRONMENT", 0), TVX_E_OUT_OF_RANGE);
    EXPECT_EQ(SetFloat(kSpeaker, L"VolumeScalarControl", 1.5f, master), TVX_E_OUT_OF_RANGE);
    EXPECT_EQ(SetFloat(kSpeaker, L"VolumeScalarControl", 0.5f, 8), TVX_E_BAD_PARAMETER);  // 8 channels: 0..7
    EXPECT_EQ(SetInt(kSpeaker, L"DevSampleRateControl", 96000), TVX_E_OUT_OF_RANGE);
    EXPECT_EQ(SetInt(kSpeaker, L"GetVolumeChannelCount", 2), TVX_E_READ_ONLY);
    EXPECT_EQ(SetInt(kSpeaker, L"NoSuchProperty", 0), TVX_E_UNKNOWN_PROPERTY);
}

// Scalar and decibel volume map linearly onto the -60..0 dB range. A scalar of 0.25 gives -60 +
// 0.25 × 60 = -45 dB, and -6 dB gives (-6 + 60) / 60 = 0.9.
TEST_F(TarvexTest, ScalarVolumeReadsBackAsTheMatchingDecibels)
{
    StartWithList();
    ASSERT_EQ(SetFloat(kSpeaker, L"VolumeScalarControl", 0.25f, 1), TVX_OK);
    const int32_t channel = 1;
    ASSERT_EQ(Get(kSpeaker, L"VolumeControl", &channel, 4), TVX_OK);
    EXPECT_EQ(Text(), L"-45.000000");
    ASSERT_EQ(SetFloat(kSpeaker, L"VolumeControl", -6.0f, 1), TVX_OK);
    ASSERT_EQ(Get(kSpeaker, L"VolumeScalarControl", &channel, 4), TVX_OK);
    EXPECT_EQ(Text(), L"0.900000");
}

TEST_F(TarvexTest, BuffersAndKeysAreCheckedStrictly)
{
    StartWithList();
    int32_t one = 1;
    // A get needs a cleared value buffer and both buffer addresses.
    std::memset(m_value, 0, 1024);
    // One nonzero byte deep in the value buffer makes the get a bad parameter.
    m_value[1000] = 1;
    EXPECT_EQ(Control(kSpeaker, L"GetDeviceID", &m_valuePtr, &m_paramPtr, 0), TVX_E_BAD_PARAMETER);
    std::memset(m_value, 0, 1024);
    // A null parameter pointer is refused on a get, even for a property that takes no parameter.
    EXPECT_EQ(Control(kSpeaker, L"GetDeviceID", &m_valuePtr, nullptr, 0), TVX_E_BAD_PARAMETER);
    void* none = nullptr;
    EXPECT_EQ(Control(kSpeaker, L"GetDeviceID", &none, &m_paramPtr, 0), TVX_E_BAD_PARAMETER);
    // A set needs a value padded with zeros, and the parameter a property takes.
    std::memset(m_value, 0, 1024);
    std::memcpy(m_value, &one, 4);
    // A nonzero byte right after the 4-byte value makes the set a bad parameter.
    m_value[4] = 0xCD;
    EXPECT_EQ(Control(kSpeaker, L"Enable_EQ_GFX", &m_valuePtr, nullptr, 1), TVX_E_BAD_PARAMETER);
    EXPECT_EQ(Control(kSpeaker, L"Enable_EQ_GFX", nullptr, nullptr, 1), TVX_E_BAD_PARAMETER);
    // VolumeScalarControl needs its channel, so a set without a parameter is refused.
    EXPECT_EQ(Set(kSpeaker, L"VolumeScalarControl", &one, 4), TVX_E_BAD_PARAMETER);
    EXPECT_EQ(SetInt(kSpeaker, L"Enable_EQ_GFX", 1), TVX_OK);
    // Names and keys.
    EXPECT_EQ(Control(kSpeaker, nullptr, &m_valuePtr, &m_paramPtr, 0), TVX_E_BAD_PARAMETER);
    EXPECT_EQ(Get(kSpeaker, L"Enable_EQ_GFX"), TVX_OK);
    // Every key field must match the endpoint. Number 9 does not exist, type 7 is not endpoint 0's
    // type, and flow 1 is not its flow.
    EXPECT_EQ(Get(DeviceKey{9, 1, 0, 1}, L"Enable_EQ_GFX"), TVX_E_NO_SUCH_DEVICE);
    EXPECT_EQ(Get(DeviceKey{0, 7, 0, 1}, L"Enable_EQ_GFX"), TVX_E_NO_SUCH_DEVICE);
    EXPECT_EQ(Get(DeviceKey{0, 1, 1, 1}, L"Enable_EQ_GFX"), TVX_E_NO_SUCH_DEVICE);
    // The set flag must be 0 or 1.
    EXPECT_EQ(Control(kSpeaker, L"Enable_EQ_GFX", &m_valuePtr, &m_paramPtr, 2), TVX_E_BAD_PARAMETER);
}

TEST_F(TarvexTest, ParameterlessGetsIgnoreStaleParameterBytes)
{
    StartWithList();
    ASSERT_EQ(SetInt(kSpeaker, L"Enable_EQ_GFX", 1), TVX_OK);
    // The 0xEE bytes stay in the parameter buffer because Get passes no parameter. A property
    // without a parameter must not read them.
    std::memset(m_param, 0xEE, sizeof(m_param));
    ASSERT_EQ(Get(kSpeaker, L"Enable_EQ_GFX"), TVX_OK);
    EXPECT_EQ(Text(), L"1");
}

TEST_F(TarvexTest, AnswersNeverPassTheBufferEnd)
{
    // 700 wide characters take 1400 bytes, more than the 1024-byte value buffer.
    std::wstring scenario = L"[Endpoint]\nNumber=0\nType=1\nFlow=0\nFriendlyName=" + std::wstring(700, L'x') + L"\n";
    ASSERT_EQ(LoadScenario(scenario.c_str(), nullptr), 0);
    StartWithList();
    // These are the guard bytes after the buffer, which the answer must leave untouched.
    std::memset(m_value + 1024, 0xCD, 16);
    ASSERT_EQ(Get(DeviceKey{0, 1, 0, 1}, L"GetDeviceFriendlyName"), TVX_OK);
    // 1024 bytes hold 512 wide characters, so the name is cut to 511 and followed by the
    // terminator.
    EXPECT_EQ(Text().size(), 511u);
    for (int i = 1024; i < 1040; ++i)
        ASSERT_EQ(m_value[i], 0xCD) << i;
}

TEST_F(TarvexTest, VirtualSurroundKeysTravelAsOneControlWithARecord)
{
    StartWithList();
    // Each effect key is three ints, passed as a 12-byte parameter. The first key reads a GUID
    // text, the second an on/off switch, and the third a value for which 3 is out of range.
    const int32_t guidKey[3] = {1, -1, 0}, enableKey[3] = {4, -1, 0}, roomKey[3] = {4, 0, 0};
    ASSERT_EQ(Get(kSpeaker, L"VirtualSurroundEffectControl", guidKey, 12), TVX_OK);
    EXPECT_EQ(Text(), L"{6B2D94E0-3F7A-4C15-8E6D-A1C9F04B27D8}");
    EXPECT_EQ(std::memcmp(m_param, guidKey, 12), 0);  // the parameter comes back unchanged
    int32_t on = 1, large = 3;
    ASSERT_EQ(Set(kSpeaker, L"VirtualSurroundEffectControl", &on, 4, enableKey, 12), TVX_OK);
    EXPECT_EQ(Set(kSpeaker, L"VirtualSurroundEffectControl", &large, 4, roomKey, 12), TVX_E_OUT_OF_RANGE);
    ASSERT_EQ(Get(kSpeaker, L"VirtualSurroundEffectControl", enableKey, 12), TVX_OK);
    EXPECT_EQ(Text(), L"1");
    // HeadPhone lacks the effect, so even the GUID read is refused.
    EXPECT_EQ(Get(kHeadPhone, L"VirtualSurroundEffectControl", guidKey, 12), TVX_E_NOT_SUPPORTED);
}

TEST_F(TarvexTest, RecordsTravelAsRawBytes)
{
    StartWithList();
    // 17 ints make the 68-byte speaker-shifter block.
    int32_t block[17];
    for (int i = 0; i < 17; ++i)
        block[i] = i * 10 - 80;
    EXPECT_EQ(Get(kSpeaker, L"SpeakerShifterControl"), TVX_E_NOT_SET);
    ASSERT_EQ(Set(kSpeaker, L"SpeakerShifterControl", block, sizeof(block)), TVX_OK);
    ASSERT_EQ(Get(kSpeaker, L"SpeakerShifterControl"), TVX_OK);
    // The record comes back byte for byte as written.
    EXPECT_EQ(std::memcmp(m_value, block, sizeof(block)), 0);

    // The third int of DevFormatControl's record is what DevChannelNumControl answers.
    const int32_t format[3] = {48000, 24, 6};
    ASSERT_EQ(Set(kSpeaker, L"DevFormatControl", format, sizeof(format)), TVX_OK);
    ASSERT_EQ(Get(kSpeaker, L"DevChannelNumControl"), TVX_OK);
    EXPECT_EQ(Text(), L"6");
    ASSERT_EQ(Get(kSpeaker, L"DevFormatControl"), TVX_OK);
    EXPECT_EQ(std::memcmp(m_value, format, sizeof(format)), 0);
}

TEST_F(TarvexTest, DefaultDeviceMovesPerRole)
{
    StartWithList();
    // Setting HeadPhone as default for role 0 takes that role from Speaker. Speaker keeps role 2,
    // and role 3 is refused.
    ASSERT_EQ(SetInt(kHeadPhone, L"DefaultDeviceControl", 1, 0), TVX_OK);
    const int32_t console = 0, communications = 2;
    ASSERT_EQ(Get(kHeadPhone, L"DefaultDeviceControl", &console, 4), TVX_OK);
    EXPECT_EQ(Text(), L"1");
    ASSERT_EQ(Get(kSpeaker, L"DefaultDeviceControl", &console, 4), TVX_OK);
    EXPECT_EQ(Text(), L"0");
    ASSERT_EQ(Get(kSpeaker, L"DefaultDeviceControl", &communications, 4), TVX_OK);
    EXPECT_EQ(Text(), L"1");
    EXPECT_EQ(SetInt(kHeadPhone, L"DefaultDeviceControl", 1, 3), TVX_E_BAD_PARAMETER);
}

TEST_F(TarvexTest, CallbacksComeFromTheLibraryThread)
{
    StartWithList();
    ASSERT_EQ(Register(&TarvexTest::OnEvent, nullptr), TVX_OK);
    struct Case {
        int device;
        const wchar_t* name;
        int param;
        const wchar_t* value;
        int type;
        unsigned int kind;
    } cases[] = {
        {0, L"VolumeScalarControl", -1, L"0.2", TVX_EVENT_MASTER_VOLUME, 0},
        {0, L"VolumeControl", 3, L"-10", TVX_EVENT_CHANNEL_VOLUME, 0},
        {0, L"MuteControl", 0, L"1", TVX_EVENT_MUTE, 0},
        {3, L"BoostControl", 0, L"20", TVX_EVENT_BOOST, 0},
        {1, L"DefaultDeviceControl", 0, L"1", TVX_EVENT_DEVICE, TVX_KIND_DEFAULT_CHANGED},
        {0, L"Enable_EQ_GFX", 0, L"1", TVX_EVENT_PROPERTY, TVX_KIND_PROPERTY_CHANGED},
    };
    // SetOutside changes a value as though the change came from outside the panel. Each change
    // raises the event listed beside it, in this order.
    for (const Case& c : cases)
        ASSERT_EQ(SetOutside(c.device, c.name, c.param, c.value), TVX_OK) << c.name;
    // Unplugging endpoint 1 raises one more device event, which arrives last.
    ASSERT_EQ(SetState(1, 8), TVX_OK);
    // Waits, for at most 5 s, for the library to go idle, so that Events() holds everything raised
    // above.
    ASSERT_EQ(WaitIdle(5000), TVX_OK);

    std::vector<Event> events = Events();
    ASSERT_EQ(events.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(events[i].type, cases[i].type) << cases[i].name;
        EXPECT_EQ(events[i].kind, cases[i].kind) << cases[i].name;
        EXPECT_EQ(events[i].key.DeviceNumber, cases[i].device) << cases[i].name;
        // Every delivery comes from a thread other than the test's.
        EXPECT_NE(events[i].thread, GetCurrentThreadId());
    }
    EXPECT_EQ(events.back().type, TVX_EVENT_DEVICE);
    EXPECT_EQ(events.back().kind, static_cast<unsigned int>(TVX_KIND_STATE_UNPLUGGED));
    EXPECT_EQ(events.back().key.State, 8);

    wchar_t text[64];
    // Reading the value directly shows that the boost set from outside was stored, as text with
    // six decimals.
    ASSERT_EQ(Peek(3, L"BoostControl", 0, text, 64), TVX_OK);
    EXPECT_STREQ(text, L"20.000000");
}

// The test controls that set and read a value from outside name what they act on: a
// property the catalog does not hold or a device the model lacks is refused, and nothing is
// written.
TEST_F(TarvexTest, OutsideSetAndReadRefuseAnUnknownPropertyOrDevice)
{
    StartWithList();
    wchar_t text[64] = {};
    EXPECT_EQ(SetOutside(0, L"NoSuchProperty", 0, L"1"), TVX_E_UNKNOWN_PROPERTY);
    EXPECT_EQ(Peek(0, L"NoSuchProperty", 0, text, 64), TVX_E_UNKNOWN_PROPERTY);
    EXPECT_EQ(SetOutside(99, L"MuteControl", 0, L"1"), TVX_E_NO_SUCH_DEVICE);
    EXPECT_EQ(Peek(99, L"MuteControl", 0, text, 64), TVX_E_NO_SUCH_DEVICE);
    ASSERT_EQ(Peek(0, L"MuteControl", 0, text, 64), TVX_OK);
    EXPECT_STREQ(text, L"0");
}

TEST_F(TarvexTest, ACallbackMayCallBackIntoTheLibrary)
{
    StartWithList();
    // These are statics because a lambda with no captures is what converts to the callback's
    // function pointer type, and such a lambda can reach only statics.
    static std::atomic<int> result{-1};
    static PFN_PropertyControl control;
    control = Control;
    auto callback = [](void*, const DeviceKey* key, int, unsigned int) {
        static unsigned char value[1024], param[1024];
        void* v = value;
        void* p = param;
        std::memset(value, 0, sizeof(value));
        // Re-enters the library from inside the callback, on the library's thread. The test
        // expects TVX_OK, not a refusal.
        result = control(*key, L"GetDeviceFriendlyName", &v, &p, 0);
    };
    ASSERT_EQ(Register(callback, nullptr), TVX_OK);
    ASSERT_EQ(Raise(0, 14, 0), TVX_OK);
    ASSERT_EQ(WaitIdle(5000), TVX_OK);
    EXPECT_EQ(result.load(), TVX_OK);
}

TEST_F(TarvexTest, UnInitFromTheCallbackIsRefusedAndAfterUnInitNothingIsDelivered)
{
    StartWithList();
    static std::atomic<int> result{-1};
    static PFN_QuorlinUnInit uninit;
    uninit = UnInit;
    // The callback tries to uninitialize from the library's own thread, and that attempt is
    // recorded in result.
    ASSERT_EQ(Register([](void*, const DeviceKey*, int, unsigned int) { result = uninit(); }, nullptr), TVX_OK);
    ASSERT_EQ(Raise(-1, 3, 0), TVX_OK);
    ASSERT_EQ(WaitIdle(5000), TVX_OK);
    // UnInit from the delivering thread is refused as the wrong thread, and the library stays
    // initialized.
    EXPECT_EQ(result.load(), TVX_E_WRONG_THREAD);
    ASSERT_EQ(UnInit(), TVX_OK);
    // Once uninitialized, raising an event is refused, so no callback can run.
    EXPECT_EQ(Raise(-1, 3, 0), TVX_E_NOT_INITIALIZED);
}

class TestSoundTest : public TarvexTest {
protected:
    void SetUp() override
    {
        TarvexTest::SetUp();
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        m_wave = std::wstring(folder) + L"tarvex-test-tone.wav";
        // 16-bit mono at 8000 Hz: 16000 bytes a second, 800 data bytes = 50 ms.
        const uint32_t dataBytes = 800, rate = 8000, byteRate = 16000;
        std::vector<unsigned char> file;
        auto put = [&file](const void* p, size_t n) {
            file.insert(file.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n);
        };
        // The RIFF size counts every byte after its own 8: 4 for "WAVE", 8 + 16 for the format
        // chunk and 8 for the data header make 36, plus the data.
        const uint32_t riffSize = 36 + dataBytes, fmtSize = 16;
        const uint16_t pcm = 1, mono = 1, align = 2, bits = 16;
        put("RIFF", 4);
        put(&riffSize, 4);
        put("WAVE", 4);
        put("fmt ", 4);
        put(&fmtSize, 4);
        put(&pcm, 2);
        put(&mono, 2);
        put(&rate, 4);
        put(&byteRate, 4);
        put(&align, 2);
        put(&bits, 2);
        put("data", 4);
        put(&dataBytes, 4);
        // The samples are zeros, because ReadWaveDurationMs needs only the header.
        file.resize(file.size() + dataBytes);
        HANDLE h = CreateFileW(m_wave.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(h, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
        CloseHandle(h);
        StartWithList();
        ASSERT_EQ(Register(&TarvexTest::OnEvent, nullptr), TVX_OK);
    }
    void TearDown() override
    {
        TarvexTest::TearDown();
        DeleteFileW(m_wave.c_str());
    }
    std::wstring m_wave;
};

TEST_F(TestSoundTest, RaisesTheDoneEventWhenTheSoundEnds)
{
    const DWORD start = GetTickCount();
    // Mask 0x20 has a single bit set, so it names one speaker. The done event follows after the
    // file's 50 ms.
    ASSERT_EQ(Play(m_wave.c_str(), 0x20, kSpeaker), TVX_OK);
    ASSERT_EQ(WaitIdle(5000), TVX_OK);
    // At least 40 ms must pass. The sound lasts 50 ms, and the lower bound leaves slack for
    // GetTickCount's coarse resolution.
    EXPECT_GE(GetTickCount() - start, 40u);
    std::vector<Event> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, TVX_EVENT_TEST_SOUND_DONE);
    EXPECT_EQ(events[0].key.DeviceNumber, 0);
}

TEST_F(TestSoundTest, StoppingWithdrawsTheDoneEvent)
{
    // The 10 s override keeps the sound playing well past the Stop below.
    SoundDuration(10000);
    ASSERT_EQ(Play(m_wave.c_str(), 0x1, kSpeaker), TVX_OK);
    ASSERT_EQ(Stop(), TVX_OK);
    ASSERT_EQ(WaitIdle(1000), TVX_OK);
    // Stop withdraws the pending done event, so nothing arrives.
    EXPECT_TRUE(Events().empty());
}

TEST_F(TestSoundTest, BadRequestsAreRefused)
{
    EXPECT_EQ(Play(m_wave.c_str(), 0x3, kSpeaker), TVX_E_BAD_PARAMETER);  // two speakers
    EXPECT_EQ(Play(m_wave.c_str(), 0x1, kMicIn), TVX_E_BAD_PARAMETER);    // capture endpoint
    EXPECT_EQ(Play(nullptr, 0x1, kSpeaker), TVX_E_BAD_PARAMETER);
    // A missing file fails as TVX_E_FILE, a separate code from the argument errors above.
    EXPECT_EQ(Play(L"C:\\no\\such.wav", 0x1, kSpeaker), TVX_E_FILE);
}

TEST_F(TarvexTest, ListensToCaptureEndpointsOnly)
{
    StartWithList();
    // Listening is refused for a render endpoint.
    EXPECT_EQ(Listen(kSpeaker), TVX_E_BAD_PARAMETER);
    ASSERT_EQ(Listen(kMicIn), TVX_OK);
    EXPECT_EQ(IsListening(3), 1);
    ASSERT_EQ(Unlisten(kMicIn), TVX_OK);
    EXPECT_EQ(IsListening(3), 0);
    // Stopping when nothing is listening still succeeds.
    EXPECT_EQ(Unlisten(kMicIn), TVX_OK);
}

TEST_F(TarvexTest, AsioPanelOpensAWindowTitledAsio)
{
    StartWithList();
    // A GUID that is not a known ASIO driver class opens no panel.
    EXPECT_EQ(Asio(kWin10Interface), TVX_E_NO_SUCH_DRIVER);
    ASSERT_EQ(Asio(kDefaultAsio), TVX_OK);
    ASSERT_EQ(AsioCount(), 1);
    // The window class of the panel that ShowAsioPanel opens.
    HWND window = FindWindowW(L"TarvexAsioPanel", nullptr);
    ASSERT_NE(window, nullptr);
    wchar_t title[100] = {};
    GetWindowTextW(window, title, 100);
    EXPECT_NE(std::wstring(title).find(L"ASIO"), std::wstring::npos);
    // SendMessageW returns only after the close is handled, so the count has already dropped to 0.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(AsioCount(), 0);
}

TEST_F(TarvexTest, InjectedFailuresAndTheCallLog)
{
    StartWithList();
    ASSERT_EQ(SetInt(kSpeaker, L"Enable_EQ_GFX", 1), TVX_OK);
    Inject(TVX_CALL_PROPERTY_CONTROL, L"Enable_EQ_GFX", 0, 0, 777, 1);
    // 777 is returned once, because the rule's count is 1. The next get answers from the store.
    EXPECT_EQ(Get(kSpeaker, L"Enable_EQ_GFX"), 777);
    EXPECT_EQ(Get(kSpeaker, L"Enable_EQ_GFX"), TVX_OK);
    Inject(TVX_CALL_CREATE_DEVICE_LIST, nullptr, -1, -1, TVX_E_INJECTED, -1);
    EXPECT_EQ(CreateList(), TVX_E_INJECTED);
    // A count of -1 keeps failing every CreateDeviceList.
    EXPECT_EQ(CreateList(), TVX_E_INJECTED);

    std::vector<TvxCallRecord> log(CallCount());
    for (int i = 0; i < static_cast<int>(log.size()); ++i)
        ASSERT_EQ(GetCall(i, &log[i]), TVX_OK);
    // The last five records are the set, the failed get, the passing get and the two
    // CreateDeviceList calls.
    ASSERT_GE(log.size(), 5u);
    const TvxCallRecord& set = log[log.size() - 5];
    EXPECT_EQ(set.Function, TVX_CALL_PROPERTY_CONTROL);
    EXPECT_STREQ(set.Name, L"Enable_EQ_GFX");
    EXPECT_EQ(set.Set, 1);
    // SetInt without an index passes a null parameter, which the record shows as 0.
    EXPECT_EQ(set.ParamPassed, 0);
    EXPECT_EQ(set.Value[0], 1);
    const TvxCallRecord& failed = log[log.size() - 4];
    EXPECT_EQ(failed.Result, 777);
    const TvxCallRecord& read = log[log.size() - 3];
    EXPECT_EQ(read.Result, TVX_OK);
    // A get's record holds the answer text in Value.
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(read.Value), L"1");
    EXPECT_EQ(log.back().Function, TVX_CALL_CREATE_DEVICE_LIST);
    // An index equal to the count is past the end of the log.
    EXPECT_EQ(GetCall(static_cast<int>(log.size()), &log[0]), TVX_E_BAD_PARAMETER);
}

TEST_F(TarvexTest, WrittenValuesPersistBesideTheScenario)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring values = std::wstring(folder) + L"tarvex-test.values";
    DeleteFileW(values.c_str());
    // Naming a values file makes written settings persist to it across starts.
    ASSERT_EQ(LoadScenario(nullptr, values.c_str()), 0);
    StartWithList();
    ASSERT_EQ(SetInt(kSpeaker, L"EQ_Slider1", 5), TVX_OK);
    ASSERT_EQ(UnInit(), TVX_OK);

    // A second start sees the value.
    ASSERT_EQ(LoadScenario(nullptr, values.c_str()), 0);
    StartWithList();
    ASSERT_EQ(Get(kSpeaker, L"EQ_Slider1"), TVX_OK);
    EXPECT_EQ(Text(), L"5");
    DeleteFileW(values.c_str());
}

TEST_F(TarvexTest, ScenarioTextIsCheckedLineByLine)
{
    struct Case {
        const wchar_t* text;
        int line;
    } cases[] = {
        {L"[Endpoint]\nType=1\nFlow=0\n", 0},
        {L"[Endpoint]\nType=1\nFlow=2\n", 3},
        {L"[Endpoint]\nNoSuchKey=1\n", 2},
        {L"[Nowhere]\n", 1},
        {L"[Endpoint]\nValue=NoSuchProperty=1\n", 2},
        {L"[Endpoint]\nValue=Enable_EQ_GFX=x\n", 2},
        {L"[Library]\nFail=PropertyControl,*,-1,-1,0\n", 2},  // a failure must not be 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadScenario(c.text, nullptr), c.line) << testing::PrintToString(std::wstring(c.text));
}

TEST_F(TarvexTest, CaptureSpdifAnswersToThePanelsTypeAndAScenarioFailure)
{
    const wchar_t* scenario =
        LR"([Library]
Fail=PropertyControl,AGCControl,-1,0,299
[Endpoint]
Number=5
Type=4
Flow=1
Capabilities=AGC
)";
    ASSERT_EQ(LoadScenario(scenario, nullptr), 0);
    StartWithList();
    // The panel lists an S/PDIF endpoint met among capture endpoints as type 104.
    ASSERT_EQ(Get(DeviceKey{5, 104, 1, 1}, L"GetDeviceFriendlyName"), TVX_OK);
    // The [Library] Fail line gives the call, property, device (-1 for any), set flag and result,
    // in Inject's order, so this get answers 299.
    EXPECT_EQ(Get(DeviceKey{5, 104, 1, 1}, L"AGCControl"), 299);
}

}  // namespace

namespace {

TEST(TarvexVariant, TheVariantWithoutQuorlinInitLacksOnlyThatExport)
{
    // This build sits in its own folder beside the test executable.
    HMODULE module = LoadLibraryW((ExeFolder() + L"without-quorlin-init\\Driver\\x64\\vista\\Tarvex.dll").c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "QuorlinInit"), nullptr);
    auto init = TarvexBind<PFN_QuorlinInitWithGUID>(module, "QuorlinInitWithGUID");
    auto uninit = TarvexBind<PFN_QuorlinUnInit>(module, "QuorlinUnInit");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(kWin10Interface), TVX_OK);
    EXPECT_EQ(uninit(), TVX_OK);
    FreeLibrary(module);
}

TEST_F(TarvexTest, ReadsTheScenarioFileNamedByTheEnvironment)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tarvex-test.scenario";
    // The file holds narrow text, and the section name carries a label after "Endpoint".
    const char text[] = "[Endpoint LineIn]\nNumber=7\nType=3\nFlow=1\nValue=AGCControl=1\nCapabilities=AGC\n";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, text, sizeof(text) - 1, &written, nullptr);
    CloseHandle(h);
    // After Reset, starting the library reads the scenario file named by TARVEX_SCENARIO.
    SetEnvironmentVariableW(L"TARVEX_SCENARIO", path.c_str());
    Reset();
    StartWithList();
    // The variable is cleared as soon as the library has started, so later tests load the default
    // product.
    SetEnvironmentVariableW(L"TARVEX_SCENARIO", nullptr);

    int count = 0;
    ASSERT_EQ(Count(1, &count), TVX_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(Get(DeviceKey{7, 3, 1, 1}, L"AGCControl"), TVX_OK);
    EXPECT_EQ(Text(), L"1");
    ASSERT_EQ(SetInt(DeviceKey{7, 3, 1, 1}, L"AGCControl", 0), TVX_OK);
    // With no values path given, a write persists to the scenario path plus ".values", and the
    // file exists as soon as the set returns.
    EXPECT_NE(GetFileAttributesW((path + L".values").c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(path.c_str());
    DeleteFileW((path + L".values").c_str());
}

}  // namespace

namespace {

// What the panel does on the default product when it first starts: the probes of its device
// list, then the factory values of every supported feature, each written only because the
// read of the feature's switch failed.
TEST_F(TarvexTest, TheDefaultProductTakesThePanelsFirstStart)
{
    StartWithList();
    // zero is the 4-byte parameter for probes that take one. The others pass a null parameter, so
    // the size is not used.
    const int32_t zero = 0;
    struct Probe {
        DeviceKey key;
        const wchar_t* name;
        bool withParam;
        int result;
    } probes[] = {
        {kSpeaker, L"HWEQBassControl", false, TVX_OK},
        {kHeadPhone, L"HWEQTrebleControl", false, TVX_OK},
        {kHeadPhone, L"HPAmplifierControl", true, TVX_OK},
        {kMicIn, L"BoostControl", true, TVX_OK},
        {kMicIn, L"AGCControl", false, TVX_OK},
        {kSpeaker, L"AGCControl", false, TVX_E_NOT_SUPPORTED},
        {kSpeaker, L"IsSupportDTSInteractive", false, TVX_OK},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(Get(p.key, p.name, p.withParam ? &zero : nullptr, 4), p.result) << p.name;

    struct Defaults {
        DeviceKey key;
        const wchar_t* sw;  // the switch whose failed read starts the writes
        std::vector<std::pair<const wchar_t*, int32_t>> writes;
    } features[] = {
        {kSpeaker, L"Enable_EQ_GFX", {{L"Enable_EQ_GFX", 0}, {L"EQ_Slider1", 0}, {L"EQ_Slider10", 0}}},
        {kSpeaker, L"Enable_RFX_GFX", {{L"Enable_RFX_GFX", 0}, {L"RFX_ROOMSIZE", 0}, {L"RFX_ENVIRONMENT", 1}}},
        {kSpeaker,
         L"Enable_KEYSHIFT_GFX",
         {{L"Enable_KEYSHIFT_GFX", 0},
          {L"Enable_VOCALCANCEL_GFX", 0},
          {L"VOCALCANCEL_LEVEL", 50},
          {L"KEYSHIFT_LEVEL", 0}}},
        {kSpeaker,
         L"Enable_SURRSENS_LFX",
         {{L"Enable_SURRSENS_LFX", 0},
          {L"Enable_SURRSENS_USEHP", 0},
          {L"SURRSENS_CONTENTTYPE", 0},
          {L"SURRSENS_EXPFACTOR", 0},
          {L"ENABLE_SURRSENS_DIALOGCLARITY", 0},
          {L"SURRSENS_DIALOGCLARITY_GAIN", 0},
          {L"SURRSENS_MIXLFE", 0},
          {L"SURRSENS_SPEAKERANGLE", 5}}},
        {kSpeaker,
         L"Enable_NEOPC_LFX",
         {{L"Enable_NEOPC_LFX", 0},
          {L"NEOPC_MODE", 0},
          {L"NEOPC_SLIDER_CENTERGAIN", 5},
          {L"NEOPC_SLIDER_DIMENSION", 7}}},
        {kSpeaker,
         L"Enable_BM_GFX",
         {{L"Enable_BM_GFX", 0}, {L"BM_Slider_Frequency", 100}, {L"BM_Slider_BassLevel", 12}, {L"BM_LargeSpeaker", 0}}},
        {kSpeaker, L"Enable_ADAPTIVEVOLUME_GFX", {{L"Enable_ADAPTIVEVOLUME_GFX", 0}}},
        {kSpeaker, L"ADAPTIVEVOLUME_LEVEL", {{L"ADAPTIVEVOLUME_LEVEL", 70}, {L"ADAPTIVEVOLUME_MODE", 0}}},
        {kSpeaker,
         L"Enable_VIRTUALBASS_LFX",
         {{L"Enable_VIRTUALBASS_LFX", 0},
          {L"VIRTUALBASS_Level", 5},
          {L"VIRTUALBASS_CutOffFrequency", 200},
          {L"VIRTUALBASS_Mode", 1}}},
        {kSpeaker, L"Enable_LUSTRANE_LFX", {{L"Enable_LUSTRANE_LFX", 0}, {L"LUSTRANE_LEVEL", 7}}},
        {kSpeaker,
         L"Enable_VESKOR_HPSPK_LFX",
         {{L"Enable_VESKOR_HPSPK_LFX", 0},
          {L"VESKOR_HPSPK_USEHP", 0},
          {L"Enable_Channel_COPY_LFX", 0},
          {L"VESKOR_HPSPK_SPKANGLE", 0},
          {L"VESKOR_HPSPK_MODE", 0}}},
        {kHeadPhone,
         L"Enable_VESKOR_HPSPK_LFX",
         {{L"Enable_VESKOR_HPSPK_LFX", 0},
          {L"VESKOR_HPSPK_USEHP", 1},
          {L"Enable_Channel_COPY_LFX", 0},
          {L"VESKOR_HPSPK_ROOMSIZE", 1},
          {L"VESKOR_HPSPK_MODE", 0}}},
        {kHeadPhone, L"Enable_SS_LFX", {{L"Enable_SS_LFX", 0}, {L"SS_LF_ANGLE", -30}, {L"SS_LF_DIST", 30}}},
        {kMicIn, L"Enable_AEC_LFX", {{L"Enable_AEC_LFX", 0}}},
        {kMicIn, L"Enable_MICARRAY_LFX", {{L"Enable_MICARRAY_LFX", 0}}},
        {kMicIn, L"Enable_ENC_LFX", {{L"Enable_ENC_LFX", 0}}},
        {kMicIn, L"Enable_NOISEREDUCTION_LFX", {{L"Enable_NOISEREDUCTION_LFX", 0}, {L"NoiseReduction_Level", 14}}},
        {kMicIn, L"Enable_MICECHO", {{L"Enable_MICECHO", 0}, {L"MICECHO_Level", 0}}},
        {kMicIn, L"Enable_ORLINDE", {{L"Enable_ORLINDE", 0}, {L"Orlinde_Selection", 0}}},
        {kMicIn,
         L"Enable_VOICECLARITY_LFX",
         {{L"Enable_VOICECLARITY_LFX", 0}, {L"VOICECLARITY_LEVEL", 7}, {L"VOICECLARITY_NOISESUPP_LEVEL", 0}}},
    };
    for (const Defaults& f : features) {
        // Every switch reads as not set on first start. After the panel writes the feature's
        // factory values, the switch reads back.
        EXPECT_EQ(Get(f.key, f.sw), TVX_E_NOT_SET) << f.sw;
        for (const auto& [name, value] : f.writes)
            EXPECT_EQ(SetInt(f.key, name, value), TVX_OK) << name;
        EXPECT_EQ(Get(f.key, f.sw), TVX_OK) << f.sw;
    }

    // The 68-byte speaker-shifter block with the home positions.
    const int32_t block[17] = {0, 30, -30, 30, 30, 30, -150, 30, 150, 30, 0, 30, -100, 30, 100, 30, 15};
    EXPECT_EQ(Get(kSpeaker, L"SpeakerShifterControl"), TVX_E_NOT_SET);
    // The block is written as raw bytes, like any record.
    EXPECT_EQ(Set(kSpeaker, L"SpeakerShifterControl", block, sizeof(block)), TVX_OK);
}

}  // namespace
