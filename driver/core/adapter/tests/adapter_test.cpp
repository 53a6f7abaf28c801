// The driver's start-up road on the kernel model: a virtual USB audio device plugged into the PnP
// manager, started through AddDevice and StartDevice, and removed.
#include <cstring>

#include <ksguids.h>
#include <usbbusif.h>
#include <usbdlib.h>

#include "AdapterHarness.h"
#include "AsioHostRecords.h"
#include "AsioPrivate.h"
#include "SettingsStore.h"
#include "TestFormats.h"
#include "UsbAudioDevice.h"

using namespace harness;
using namespace qyx::usb;

namespace {

// Status that the fault cases write into the configuration so that a chosen step of the start
// fails. The cases then expect a failed start and the break line that step prints.
constexpr NTSTATUS kInjected = STATUS_DEVICE_CONFIGURATION_ERROR;

// Builds the debug line expected when a routine starts: the routine's name, the adapter source
// path and a line number. PimLines() is compared against a list built from these.
std::string Pim(const char* routine, int line)
{
    return std::string("pim ") + routine + ", driver\\core\\adapter\\adapter.cpp, " + std::to_string(line);
}
// Same format as Pim, but for a break inside StartDevice. The number identifies which failure path
// printed it, so the cases below name the step that failed by its line alone.
std::string PimBreak(int line)
{
    return "pim break, StartDevice, driver\\core\\adapter\\adapter.cpp, " + std::to_string(line);
}

// Collects the names of the PortCls model's KSCATEGORY_AUDIO subdevices in the order the model
// lists them. The tests compare that order exactly, so a reordering of registrations shows up as a
// failure.
std::vector<std::u16string> SubdeviceNames()
{
    std::vector<std::u16string> names;
    for (const auto& s : pcmodel::SubdevicesOfCategory(KSCATEGORY_AUDIO)) {
        names.push_back(s.name);
    }
    return names;
}

// Substring match against every captured debug line, so a caller may pass only part of a line,
// such as a status name, and any line that contains it counts.
bool Printed(const std::string& text)
{
    for (const std::string& line : kmodel::DebugLines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The first device interface with a matching class GUID decides the answer. A GUID that was never
// registered also gives false, so false does not tell a disabled interface from a missing one.
bool InterfaceEnabled(const GUID& guid)
{
    for (const auto& i : kmodel::DeviceInterfaces()) {
        if (IsEqualGUID(i.classGuid, guid)) {
            return i.enabled;
        }
    }
    return false;
}

// Nothing of the driver's may stay behind: no pool of any tag, no object, no named callback.
void ExpectNothingLeft()
{
    // The leak report is streamed into the failure message, so a failing check shows which pool
    // tags or objects were left behind.
    EXPECT_TRUE(kmodel::PoolUsage().empty()) << kmodel::LeakReport();
    EXPECT_TRUE(kmodel::Outstanding().empty()) << kmodel::LeakReport();
}

// A UAC 1 headset whose descriptors carry the given USB ids and identification string. An empty id
// gives a device without identification text.
std::unique_ptr<VirtualAudioDevice> Headset(uint16_t vendorId, uint16_t productId, const std::u16string& id = u"QYX")
{
    return std::make_unique<VirtualAudioDevice>(Uac1HeadsetDescriptors(vendorId, productId, id), false);
}

// Only valid after a successful start: Adapter is null after a failed one, and the cast assumes
// the adapter object is a CUsbAudioDevice.
CUsbAudioDevice* DeviceObjectOf(DeviceExtension* extension)
{
    return static_cast<CUsbAudioDevice*>(extension->Adapter);
}

// ---- The whole road ---------------------------------------------------------------------------

TEST_F(AdapterTest, HeadsetStartsAndIsRemovedCleanly)
{
    // Plug runs AddDevice and StartDevice on the model; the pim lines show that each ran once and
    // that no break was printed.
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);

    EXPECT_EQ(PimLines(), (std::vector<std::string>{Pim("AddDevice", 1056), Pim("StartDevice", 1147)}));

    // Device and configuration descriptors, the configuration, the identification string at
    // 0x50, then the product and manufacturer strings.
    struct Request {
        uint8_t type, request;
        uint16_t value, index, length;
    } const expected[] = {
        {0x80, 6, 0x0100, 0, 18},      {0x80, 6, 0x0200, 0, 9},       {0x80, 6, 0x0200, 0, 205},
        {0x00, 9, 0x0001, 0, 0},       {0x80, 6, 0x0350, 0x409, 104}, {0x80, 6, 0x0302, 0x409, 256},
        {0x80, 6, 0x0301, 0x409, 256},
    };
    // Each entry follows the USB setup-packet layout. Request 6 is GET_DESCRIPTOR, with the
    // descriptor type in the high byte of wValue and the index in the low byte. Request 9 is
    // SET_CONFIGURATION, and 0x409 is the US English language id.
    std::vector<ControlRecord> log = Device().Log();
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        const SetupPacket& s = log[i].setup;
        EXPECT_EQ(s.bmRequestType, expected[i].type);
        EXPECT_EQ(s.bRequest, expected[i].request);
        EXPECT_EQ(s.wValue, expected[i].value);
        EXPECT_EQ(s.wIndex, expected[i].index);
        EXPECT_EQ(s.wLength, expected[i].length);
    }

    // The variant is created once, each engine adds one wave subdevice, and only then is the
    // adapter started.
    EXPECT_EQ(Log(), (std::vector<std::string>{"create Uac10", "wave add SPKOut00", "wave add MicIn00", "start"}));
    EXPECT_EQ(SubdeviceNames(), (std::vector<std::u16string>{u"Topology", u"SPKOut00", u"MicIn00"}));
    // The registry values include their terminating NUL, hence the explicit lengths: 15 characters
    // plus the NUL give 16, and 9 plus the NUL give 10.
    EXPECT_EQ(HardwareValue(u"FriendlyName"), std::u16string(u"Qyx USB Headset\0", 16));
    EXPECT_EQ(HardwareValue(u"Mfg"), std::u16string(u"Qyx Audio\0", 10));
    EXPECT_NE(Extension()->Adapter, nullptr);
    EXPECT_TRUE(InterfaceEnabled(GUID_DEVINTERFACE_QYX_ENUM));
    EXPECT_FALSE(InterfaceEnabled(GUID_DEVINTERFACE_QYX_ASIO));  // no engine carries ASIO

    // Clearing the log first leaves only what removal does for the next comparison: a stop
    // followed by one wave removal per engine.
    Log().clear();
    Unplug();
    EXPECT_EQ(Log(), (std::vector<std::string>{"stop", "wave remove SPKOut00", "wave remove MicIn00"}));
    EXPECT_TRUE(pcmodel::Subdevices().empty());
    EXPECT_FALSE(InterfaceEnabled(GUID_DEVINTERFACE_QYX_ENUM));
    ExpectNothingLeft();
}

TEST_F(AdapterTest, DriverRefusesSystemsOlderThanXp)
{
    // Debug output is cleared so that the DriverEntry line found below can only come from this
    // second load.
    kmodel::ClearDebugOutput();
    kmodel::SetNtDdiVersion(0x05000000);  // Windows 2000
    NTSTATUS status = STATUS_SUCCESS;
    // A second driver object is loaded under its own name, so the fixture's own driver is left
    // alone. All checks here are EXPECTs, so the version is always restored at the end.
    PDRIVER_OBJECT old = kmodel::LoadDriver(u"QyxAudioOld", DriverEntry, &status);
    EXPECT_EQ(status, STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(Printed(Pim("DriverEntry", 201)));
    if (old) {
        kmodel::UnloadDriver(old);
    }
    kmodel::SetNtDdiVersion(NTDDI_WIN10);
}

TEST_F(AdapterTest, ProductAndManufacturerNamesArePublished)
{
    const std::u16string none = u"<none>";
    const std::u16string name49(49, u'N');
    // Each case sets the product string (index 2) and states the published values. The cases show
    // trailing blanks trimmed, a 49-character name kept and a 50-character one not published, and
    // Mfg depending on the vendor and product pair.
    struct Case {
        uint16_t vendor, product;
        std::u16string productString;
        std::u16string friendlyName, manufacturer;  // without the terminator
    } cases[] = {
        {kModelVendorId, 0x0101, u"Qyx Headset   ", u"Qyx Headset", u"Qyx Audio"},
        {kModelVendorId, 0x0101, name49, name49, u"Qyx Audio"},
        {kModelVendorId, 0x0101, std::u16string(50, u'N'), none, u"Qyx Audio"},
        {0x4A9C, 0x54F3, u"Chip", u"Chip", none},
        {0x4A9C, 0x511A, u"Chip", u"Chip", u"Qyx Audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.product);
        auto device = Headset(c.vendor, c.product);
        device->SetString(2, c.productString);
        ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
        // The expected values carry a terminating NUL, as the registry strings do. The none marker
        // is compared unterminated.
        auto terminated = [&](const std::u16string& text) { return text == none ? none : text + u'\0'; };
        EXPECT_EQ(HardwareValue(u"FriendlyName"), terminated(c.friendlyName));
        EXPECT_EQ(HardwareValue(u"Mfg"), terminated(c.manufacturer));
        // The hardware key path is taken before Unplug, then the key is deleted so the next case
        // starts without the previous case's values.
        const std::u16string key = HardwareKeyPath();
        Unplug();
        kmodel::DeleteRegistryKey(key);
    }
}

TEST_F(AdapterTest, SubdevicesAreNamedByEndpointTypeAndInstance)
{
    // Each pair gives an engine's flag and endpoint type. The expected names show one counter per
    // name, counting up from 00 in engine order.
    Cfg().engines = {{false, 1}, {false, 1}, {true, 7}, {false, 2}, {false, 30}, {false, 0}, {true, 19}, {false, 22}};
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    // Types outside the name table are streams and share the stream numbering.
    EXPECT_EQ(EngineNames(), (std::vector<std::u16string>{u"SPKOut00", u"SPKOut01", u"MicIn00", u"HPOut00",
                                                          u"StreamOut00", u"StreamOut01", u"RecIn00", u"StreamOut02"}));
    // These two checks cover the table's entries at 18 and 20, the values around a table boundary.
    EXPECT_EQ(std::u16string(EndpointTypeName(18)), u"EchoSuppressingSpeakerphone");
    EXPECT_EQ(std::u16string(EndpointTypeName(20)), u"Stream");
    Unplug();
    ExpectNothingLeft();
}

// ---- Failures at each step of StartDevice ----------------------------------------------------

TEST_F(AdapterTest, EveryFailingStartStepPrintsItsLineAndLeavesNothingAfterRemoval)
{
    // A case names the step, the fault it injects and the break lines expected after the two start
    // lines.
    struct Case {
        const char* name;
        std::function<void(AdapterTest*)> inject;
        std::vector<int> breaks;
    } cases[] = {
        {"old PortCls", [](AdapterTest*) { pcmodel::SetPortClsVersion(10); }, {1172}},
        {"no device object", [](AdapterTest*) { kmodel::FailTag(PoolTag("PcCr")); }, {1190}},
        {"probe", [](AdapterTest*) { Cfg().probe = kInjected; }, {1208}},
        {"name buffer", [](AdapterTest*) { Cfg().afterInit = [] { kmodel::FailTag(PoolTag("Temp")); }; }, {1230}},
        {"topology", [](AdapterTest*) { Cfg().topologyInit = kInjected; }, {1308}},
        {"get engine", [](AdapterTest*) { Cfg().failGetEngineAt = 1; }, {1243, 1308}},
        {"set name", [](AdapterTest*) { Cfg().engines[1].setName = kInjected; }, {1261, 1308}},
        {"miniport creator", [](AdapterTest*) { Cfg().engines[0].setMiniportCreator = kInjected; }, {1269, 1308}},
        {"set topology", [](AdapterTest*) { Cfg().engines[0].setTopology = kInjected; }, {1289, 1308}},
        {"wave subdevice", [](AdapterTest*) { Cfg().engines[1].updateWaveSubdevice = kInjected; }, {1296, 1308}},
        {"adapter start", [](AdapterTest*) { Cfg().start = kInjected; }, {1316}},
    };
    // Cfg() is reset for each case, so an injected fault does not carry into the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cfg() = Config{};
        c.inject(this);
        EXPECT_FALSE(NT_SUCCESS(Plug(MakeUac1Headset())));
        // Pool faults and the PortCls version are restored before the checks and the Unplug, so
        // removal runs without faults and later cases start from a normal model.
        kmodel::ClearPoolFaults();
        pcmodel::SetPortClsVersion(kVersionWinServer2003_UAAQFE);
        // The engine-step cases expect two breaks, their own line and then 1308, the line the
        // topology case prints. The probe and adapter start cases expect one break each.
        std::vector<std::string> expected{Pim("AddDevice", 1056), Pim("StartDevice", 1147)};
        for (int line : c.breaks) {
            expected.push_back(PimBreak(line));
        }
        EXPECT_EQ(PimLines(), expected);
        EXPECT_EQ(Extension()->Adapter, nullptr);
        EXPECT_FALSE(InterfaceEnabled(GUID_DEVINTERFACE_QYX_ENUM));
        Unplug();
        ExpectNothingLeft();
    }
}

// The enumeration interface is enabled last; when that fails the start is undone although the
// adapter was already running.
TEST_F(AdapterTest, FailedStartAfterTheAdapterStartedIsUndone)
{
    // One ASIO engine, so the ASIO interface is enabled during the start; the checks below show
    // that undoing the start disables it again.
    Cfg().engines[0].asio = true;
    // The hook runs after the adapter has started, and undoes the enumeration link as a failed
    // registration would leave it. The final step of the start then finds no link to enable.
    Cfg().afterStart = [this] {
        DeviceExtension* extension = Extension();
        RtlFreeUnicodeString(&extension->EnumLink);  // as if its registration had failed
        extension->EnumRegistered = FALSE;
    };
    // The start fails with this status even though "start" was logged; the log then shows a full
    // stop and the removal of both wave subdevices.
    EXPECT_EQ(Plug(MakeUac1Headset()), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(Log(), (std::vector<std::string>{"create Uac10", "wave add SPKOut00", "wave add MicIn00", "start", "stop",
                                               "wave remove SPKOut00", "wave remove MicIn00"}));
    EXPECT_EQ(Extension()->Adapter, nullptr);
    EXPECT_FALSE(Extension()->AsioEnabled);
    EXPECT_FALSE(InterfaceEnabled(GUID_DEVINTERFACE_QYX_ASIO));
    // Only the topology subdevice is still registered after the undone start; it goes with the
    // Unplug below.
    EXPECT_EQ(SubdeviceNames(), (std::vector<std::u16string>{u"Topology"}));
    Unplug();
    ExpectNothingLeft();
}

// A device announcing more interfaces than it describes fails the start instead of being
// searched for ever.
TEST_F(AdapterTest, MissingInterfacesFailTheStart)
{
    DescriptorSet set = Uac1HeadsetDescriptors(kModelVendorId, 0x0101, u"QYX");
    set.configuration[4] = 5;  // bNumInterfaces; three are described
    // The start fails before the configuration is selected, with the same break line as the probe
    // failure case.
    EXPECT_EQ(Plug(std::make_unique<VirtualAudioDevice>(set, false)), STATUS_DEVICE_CONFIGURATION_ERROR);
    EXPECT_TRUE(Device().Requests({0x00, 9, std::nullopt, std::nullopt}).empty());  // no SET_CONFIGURATION
    EXPECT_EQ(PimLines().back(), PimBreak(1208));
    Unplug();
    ExpectNothingLeft();
}

// ---- Variant choice ---------------------------------------------------------------------------

TEST_F(AdapterTest, IdentificationStringChoosesTheVariant)
{
    // The chip is taken by value but its registers are reached through a pointer, so the returned
    // device carries the changed register.
    auto withRegister = [](ChipDevice chip, uint16_t reg, uint8_t value) {
        chip.registers->SetRegister(reg, value);
        return chip;
    };
    // No identification at the usual index; the text sits only at string index 0x32, which the
    // test expects to select Molk all the same.
    auto fallbackOnly = [] {
        auto device = Headset(kModelVendorId, 0x0101, u"");
        device->SetString(0x32, u"MOLK");
        return device;
    };
    struct Case {
        const char* name;
        std::function<ChipDevice()> make;
        const char* variant;  // null: the start fails
    } cases[] = {
        {"RAVX", [] { return MakeRavxDevice(); }, "Ravx"},
        {"MOLK", [] { return MakeMolkDevice(); }, "Molk"},
        {"TIRP", [] { return MakeTirpDevice(); }, "Tirp"},
        {"DVQ758K", [] { return Make417rDevice(); }, "417R"},
        {"DVQ758K other registers", [&] { return withRegister(Make417rDevice(), 0x1A, 0x00); }, nullptr},
        {"DVQ758K bit 1 of 0x20", [&] { return withRegister(Make417rDevice(), 0x20, 0x02); }, nullptr},
        {"DVQ773", [] { return Make417rDevice(true); }, "417R"},
        {"DVQ773 other register", [&] { return withRegister(Make417rDevice(true), 0x1A, 0x41); }, nullptr},
        {"DVQ729", [] { return MakeUac1Variant(u"DVQ729", kModelVendorId, 0x0150); }, "Uac10"},
        {"DVQ746-GADE", [] { return MakeUac1Variant(u"DVQ746-GADE", kModelVendorId, 0x0151); }, "Gade"},
        {"DVQ746", [] { return MakeUac1Variant(u"DVQ746", kModelVendorId, 0x0152); }, "Uac10"},
        {"other text",
         [] {
             // Devices without a chip model pass null for the register parts; any text or absent
             // identification is expected to give Uac10.
             return ChipDevice{Headset(kModelVendorId, 0x0153, u"SOMETHING"), nullptr, nullptr};
         },
         "Uac10"},
        {"no identification",
         [] {
             return ChipDevice{Headset(kModelVendorId, 0x0154, u""), nullptr, nullptr};
         },
         "Uac10"},
        {"string 0x32 only",
         [&] {
             return ChipDevice{fallbackOnly(), nullptr, nullptr};
         },
         "Molk"},
        {"Class 2.0",
         [] {
             return ChipDevice{MakeUac2Dac(), nullptr, nullptr};
         },
         "Uac20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log().clear();
        // A failed variant choice is expected to fail with STATUS_UNSUCCESSFUL, log nothing and
        // print the probe break at 1208.
        NTSTATUS status = Plug(c.make());
        if (c.variant) {
            EXPECT_EQ(status, STATUS_SUCCESS);
            ASSERT_FALSE(Log().empty());
            EXPECT_EQ(Log().front(), std::string("create ") + c.variant);
        } else {
            EXPECT_EQ(status, STATUS_UNSUCCESSFUL);
            EXPECT_TRUE(Log().empty());
            EXPECT_EQ(PimLines().back(), PimBreak(1208));
        }
        Unplug();
        ExpectNothingLeft();
    }
}

// ---- ASIO defaults ----------------------------------------------------------------------------

TEST_F(AdapterTest, AsioBitDepthDefaultsByUsbIds)
{
    // The cases show that only some USB id pairs get a written default. A stored value, like 17
    // for 0x6B9D:0x5F33, is kept instead of the 27 that pair would otherwise get. Pairs that write
    // nothing read sample type 16.
    struct Case {
        uint16_t vendor, product;
        ULONG stored;   // 0: no setting before the start
        ULONG written;  // 0: nothing written
        ULONG sampleType;
    } cases[] = {
        {0x6B9D, 0x5F33, 0, 27, 27}, {0x6B9D, 0x5F32, 0, 27, 27},  {0x5E37, 0x5631, 0, 17, 17},
        {0x5E37, 0x56A2, 0, 27, 27}, {0x7D2A, 0x5928, 0, 17, 17},  {0x7D2A, 0x5929, 0, 0, 16},
        {0x1234, 0x5F33, 0, 0, 16},  {0x6B9D, 0x5F33, 17, 17, 17},
    };
    // One ASIO render engine, so the ASIO interface is enabled and the ASIO defaults are read at
    // start.
    Cfg().engines = {{true, 7}, {false, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.product);
        // Attach without Plug makes the settings path available, so a value can be stored before
        // the start reads it.
        Attach(Headset(c.vendor, c.product));
        if (c.stored) {
            kmodel::SetRegistryValue(SettingsPath(), u"ASIOMLDataBitDepth", REG_BINARY, &c.stored, sizeof(c.stored));
        }
        ASSERT_EQ(Plug(), STATUS_SUCCESS);
        kmodel::RegistryValue value;
        bool present = kmodel::GetRegistryValue(SettingsPath(), u"ASIOMLDataBitDepth", &value);
        // A zero in written means the value must be absent, not present with a zero value.
        EXPECT_EQ(present, c.written != 0);
        if (present) {
            ULONG written = 0;
            // At most four bytes are copied, so a shorter value cannot be over-read.
            std::memcpy(&written, value.data.data(), std::min<size_t>(value.data.size(), 4));
            EXPECT_EQ(written, c.written);
        }
        EXPECT_EQ(DeviceObjectOf(Extension())->AsioSampleType(), c.sampleType);
        EXPECT_EQ(DeviceObjectOf(Extension())->AsioLatencyIndex(), 4u);
        EXPECT_EQ(DeviceObjectOf(Extension())->AsioSampleRate(), 48000u);
        EXPECT_TRUE(InterfaceEnabled(GUID_DEVINTERFACE_QYX_ASIO));
        // The settings path is taken before Unplug, and the key is deleted so the next case starts
        // without a stored bit depth.
        const std::u16string settings = SettingsPath();
        Unplug();
        kmodel::DeleteRegistryKey(settings);
    }
}

// ---- INI import through Init ------------------------------------------------------------------

class AdapterIniTest : public AdapterTest {
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        // The INI maps the headset's hardware id to section Dev. Its plain values go to the
        // settings key, and those of Dev:Mixer go to its Mixer subkey (see the Gain check below).
        // Ver 5 is compared with the stored IniVersion.
        kmodel::SetSystemRootFile(u"QX417R_TREVA_QYX_VORNE.INI",
                                  "[VERSION]\r\nVer = 5\r\n[DOVRAN]\r\nUSB\\VID_6A10&PID_0101&REV_0100 = Dev\r\n"
                                  "[Dev]\r\nVolume = 0x10\r\n[Dev:Mixer]\r\nGain = 2\r\n");
        // The device is attached before each test so SettingsPath() exists for the setup that
        // follows.
        Attach(MakeUac1Headset());
    }
    void TearDown() override
    {
        kmodel::ClearSystemRootFiles();
        AdapterTest::TearDown();
    }
    // Reads IniVersion as a ULONG, giving 0 when the value is absent; at most four bytes are
    // copied.
    ULONG StoredVersion()
    {
        kmodel::RegistryValue value;
        ULONG version = 0;
        if (kmodel::GetRegistryValue(SettingsPath(), u"IniVersion", &value)) {
            std::memcpy(&version, value.data.data(), std::min<size_t>(value.data.size(), 4));
        }
        return version;
    }
    // Volume is written only by an import, so its presence marks one.
    bool Imported() { return kmodel::GetRegistryValue(SettingsPath(), u"Volume", nullptr); }
};

TEST_F(AdapterIniTest, ImportsOncePerFileVersion)
{
    // A file version newer than the stored one imports; an equal or older one does not.
    struct Case {
        ULONG stored;  // 0: none
        bool imports;
    } cases[] = {{0, true}, {4, true}, {5, false}, {6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The settings key is deleted at the start of each case, so an import from an earlier case
        // cannot leave Volume behind.
        kmodel::DeleteRegistryKey(SettingsPath());
        if (c.stored) {
            kmodel::SetRegistryValue(SettingsPath(), u"IniVersion", REG_BINARY, &c.stored, sizeof(c.stored));
        }
        ASSERT_EQ(Plug(), STATUS_SUCCESS);
        EXPECT_EQ(Imported(), c.imports);
        // After an import the stored version is the file's 5; otherwise the stored value is
        // unchanged.
        EXPECT_EQ(StoredVersion(), c.imports ? 5u : c.stored);
        // Remove takes down the driver's device but leaves the device attached, so the next case
        // can start it again with Plug().
        Remove();
    }
}

// A value that could not be written leaves "IniVersion" alone, so the next start imports again.
TEST_F(AdapterIniTest, FailedImportIsRetriedAtTheNextStart)
{
    // Writes under the Mixer subkey fail. Volume in the main key is still written, but IniVersion
    // stays unset.
    kmodel::FailRegistryPath(SettingsPath() + u"\\Mixer", STATUS_ACCESS_DENIED);
    ASSERT_EQ(Plug(), STATUS_SUCCESS);
    EXPECT_TRUE(Imported());
    EXPECT_EQ(StoredVersion(), 0u);

    // A status of 0 clears the fault. The re-enumeration starts the device again, the import runs,
    // and this time it records version 5.
    kmodel::FailRegistryPath(SettingsPath() + u"\\Mixer", 0);
    ASSERT_EQ(UsbPdo().Reenumerate(driver_), STATUS_SUCCESS);
    EXPECT_TRUE(kmodel::GetRegistryValue(SettingsPath() + u"\\Mixer", u"Gain", nullptr));
    EXPECT_EQ(StoredVersion(), 5u);
}

// ---- USB I/O ----------------------------------------------------------------------------------

TEST_F(AdapterTest, SlowRequestTimesOutAndIsCancelled)
{
    auto device = MakeUac1Headset();
    // Delays the identification string read by 800; the start is still expected to succeed, with
    // STATUS_TIMEOUT printed.
    device->Delay({0x80, USB_REQUEST_GET_DESCRIPTOR, 0x0350, std::nullopt}, 800);
    ASSERT_EQ(Plug(std::move(device)), STATUS_SUCCESS);
    EXPECT_TRUE(Printed("STATUS_TIMEOUT"));
    // The cancelled identification read fell back to index 0x32, which this device lacks.
    EXPECT_EQ(Device().Requests({0x80, USB_REQUEST_GET_DESCRIPTOR, 0x0332, std::nullopt}).size(), 1u);
    EXPECT_EQ(Log().front(), "create Uac10");
    Unplug();

    // Delaying the first device descriptor read instead fails the whole start with
    // STATUS_CANCELLED at the probe's break line.
    auto slow = MakeUac1Headset();
    slow->Delay({0x80, USB_REQUEST_GET_DESCRIPTOR, 0x0100, std::nullopt}, 800);
    EXPECT_EQ(Plug(std::move(slow)), STATUS_CANCELLED);
    EXPECT_EQ(PimLines().back(), PimBreak(1208));
    Unplug();
    ExpectNothingLeft();
}

TEST_F(AdapterTest, PortIsCycledOnlyOnce)
{
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    IUsbDeviceIo* io = UsbIo();
    ASSERT_NE(io, nullptr);
    // FALSE means the device is still present; TRUE, as later in this test, means it is gone.
    EXPECT_FALSE(io->CheckPortStatus());
    EXPECT_TRUE(io->CyclePort());
    // The second cycle request also reports TRUE, but the PDO counts one cycle only.
    EXPECT_TRUE(io->CyclePort());
    EXPECT_EQ(UsbPdo().CycleCount(), 1);
    EXPECT_TRUE(io->CheckPortStatus());  // not present any more
    URB urb = {};
    // After the cycle no URB reaches the device; the call fails at once.
    EXPECT_EQ(io->SubmitUrbSync(&urb), STATUS_UNSUCCESSFUL);
    io->Release();
    Unplug();
    ExpectNothingLeft();
}

// What CheckPortStatus makes of the port's answers: a port that answers on a second look after
// STATUS_NO_SUCH_DEVICE is reset and the variant power-cycled; one that does not is cycled.
struct PortCase {
    const char* what;
    std::vector<NTSTATUS> faults;  // port-status answers before the real one
    // Disconnect the device before asking, so the port reports it absent.
    bool disconnected;
    // The expected result of CheckPortStatus, and whether URBs are refused afterwards.
    bool gone;
    int resets;
    int cycles;
    std::vector<std::string> log;
};

TEST_F(AdapterTest, PortStatusRecoversOrGivesTheDeviceUp)
{
    const PortCase cases[] = {
        {"answers on the second look", {STATUS_NO_SUCH_DEVICE}, false, false, 1, 0, {"power D3", "power D0"}},
        {"silent twice", {STATUS_NO_SUCH_DEVICE, STATUS_NO_SUCH_DEVICE}, false, true, 0, 1, {}},
        {"disconnected on the second look", {STATUS_NO_SUCH_DEVICE}, true, true, 0, 0, {}},
        {"any other failure", {STATUS_UNSUCCESSFUL}, false, true, 0, 0, {}},
        {"disconnected", {}, true, true, 0, 0, {}},
        {"connected", {}, false, false, 0, 0, {}},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
        IUsbDeviceIo* io = UsbIo();
        ASSERT_NE(io, nullptr);
        Log().clear();
        // Each fault answers one port-status query, in order, before the real answer is given.
        for (NTSTATUS fault : c.faults) {
            UsbPdo().Stack().FailPortStatus(fault);
        }
        if (c.disconnected) {
            Device().Disconnect();
        }
        // A recovered port expects one reset and the power-down then power-up logged. A port
        // silent twice expects one cycle and the device given up; a disconnect or any other
        // failure expects it given up with neither.
        EXPECT_EQ(io->CheckPortStatus(), c.gone ? TRUE : FALSE);
        EXPECT_EQ(UsbPdo().ResetCount(), c.resets);
        EXPECT_EQ(UsbPdo().CycleCount(), c.cycles);
        EXPECT_EQ(Log(), c.log);
        URB urb = {};
        // Only a device reported gone is checked for refused URBs; a present one is not sent a
        // test request.
        if (c.gone) {
            EXPECT_EQ(io->SubmitUrbSync(&urb), STATUS_UNSUCCESSFUL) << "nothing more goes to a device that is gone";
        }
        io->Release();
        Unplug();
    }
    ExpectNothingLeft();
}

TEST_F(AdapterTest, RequestThatFindsTheDeviceGoneStopsAllOthers)
{
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    IUsbDeviceIo* io = UsbIo();
    ASSERT_NE(io, nullptr);
    Device().Disconnect();
    UCHAR descriptor[18] = {};
    URB urb = {};
    UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_DEVICE_DESCRIPTOR_TYPE, 0, 0,
                                 descriptor, nullptr, sizeof(descriptor), nullptr);
    // The first request after the disconnect reaches the device and gets
    // STATUS_DEVICE_NOT_CONNECTED.
    EXPECT_EQ(io->SubmitUrbSync(&urb), STATUS_DEVICE_NOT_CONNECTED);
    const size_t sent = Device().Requests({0x80, USB_REQUEST_GET_DESCRIPTOR, 0x0100, std::nullopt}).size();
    // The count of device descriptor requests taken before the second call must not grow, which
    // shows the second request never left the driver.
    EXPECT_EQ(io->SubmitUrbSync(&urb), STATUS_UNSUCCESSFUL) << "not sent again";
    EXPECT_EQ(Device().Requests({0x80, USB_REQUEST_GET_DESCRIPTOR, 0x0100, std::nullopt}).size(), sent);
    // The earlier failure already marked the device gone, so the port check reports it without a
    // new query.
    EXPECT_TRUE(io->CheckPortStatus());
    io->Release();
    Unplug();
    ExpectNothingLeft();
}

TEST_F(AdapterTest, AudioControlProtocolOtherThanClass1Or2IsRefused)
{
    DescriptorSet set = Uac1HeadsetDescriptors(0x1234, 0x5678, u"QYX");
    // The first audio-control interface: class 1, subclass 1; its protocol byte follows.
    Bytes& c = set.configuration;
    bool found = false;
    // Walks the descriptors by their length bytes, stopping once fewer than 9 bytes, an interface
    // descriptor's size, remain. Offsets 5, 6 and 7 are class, subclass and protocol.
    for (size_t i = 0; i + 9 <= c.size() && !found; i += c[i]) {
        if (c[i + 1] == USB_INTERFACE_DESCRIPTOR_TYPE && c[i + 5] == 1 && c[i + 6] == 1) {
            c[i + 7] = 0x30;
            found = true;
        }
        // A zero length byte would never advance the walk, so it ends it.
        if (c[i] == 0) {
            break;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_FALSE(NT_SUCCESS(Plug(std::make_unique<VirtualAudioDevice>(set, false))));
    for (const std::string& entry : Log()) {
        EXPECT_EQ(entry.rfind("create", 0), std::string::npos) << "no variant for it: " << entry;
    }
    Unplug();
    ExpectNothingLeft();
}

TEST_F(AdapterTest, ComponentIdNamesVendorAndProduct)
{
    // Distinct vendor and product ids let the GUID checks below tell the two fields apart.
    ASSERT_EQ(Plug(Headset(0x1234, 0x5678)), STATUS_SUCCESS);
    IUsbDeviceIo* io = UsbIo();
    ASSERT_NE(io, nullptr);
    PVOID object = nullptr;
    ASSERT_EQ(io->QueryInterface(IID_IHalAdapter, &object), STATUS_SUCCESS);
    auto* hal = static_cast<IHalAdapter*>(object);
    KSCOMPONENTID id;
    // Filling the structure with 0xEE first means any field the call leaves untouched fails its
    // check, for example Name against GUID_NULL.
    std::memset(&id, 0xEE, sizeof(id));
    ASSERT_EQ(hal->GetComponentId(&id), STATUS_SUCCESS);
    GUID manufacturer = KSCOMPONENTID_USBAUDIO_MID_BASE;
    // Each GUID is its base with the USB id added to Data1: 0x1234 for the vendor and 0x5678 for
    // the product.
    manufacturer.Data1 += 0x1234;
    GUID product = KSCOMPONENTID_USBAUDIO_PID_BASE;
    product.Data1 += 0x5678;
    EXPECT_EQ(id.Manufacturer, manufacturer);
    EXPECT_EQ(id.Product, product);
    EXPECT_EQ(id.Component, KSCOMPONENTID_USBAUDIO);
    EXPECT_EQ(id.Name, GUID_NULL);
    EXPECT_EQ(id.Version, 0u);
    EXPECT_EQ(id.Revision, 0u);
    hal->Release();
    io->Release();
    Unplug();
    ExpectNothingLeft();
}

TEST_F(AdapterTest, DeviceParameterComesFromTheFirstHardwareIdThatAnswers)
{
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    // Both keys differ only in the hardware id: the longer one with the revision holds 1, the
    // shorter one 7. The value read is expected to be 1.
    const std::u16string root = u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Enum\\";
    const std::u16string tail = u"\\5&1a2b3c4d&0&2\\Device Parameters";
    kmodel::SetRegistryDword(root + u"USB\\VID_6A10&PID_0101&REV_0100" + tail, u"DeviceSelectiveSuspended", 1);
    kmodel::SetRegistryDword(root + u"USB\\VID_6A10&PID_0101" + tail, u"DeviceSelectiveSuspended", 7);
    ULONG value = 0;
    EXPECT_EQ(DeviceObjectOf(Extension())->ReadDeviceParameter(DeviceParameterSuspended, sizeof(value), &value),
              STATUS_SUCCESS);
    EXPECT_EQ(value, 1u);
    // Parameter 5 is not one the device reads, so the call fails without touching the registry.
    EXPECT_EQ(DeviceObjectOf(Extension())->ReadDeviceParameter(5, sizeof(value), &value), STATUS_INVALID_PARAMETER);
    Unplug();
    ExpectNothingLeft();
}

// A filter between the device object and the USB stack that counts the references of the USB
// bus interface it hands out.
namespace busfilter {

// References taken by successful bus-interface queries minus dereferences made through the
// wrapper.
int g_references = 0;
// The bus driver's own dereference routine; the wrapper calls it after counting. Only the most
// recent one is kept.
PINTERFACE_DEREFERENCE g_dereference = nullptr;

// The filter's device extension holds only the device it is attached to.
struct Extension {
    PDEVICE_OBJECT lower;
};

// Stands in the returned interface in place of the bus driver's dereference: counts the release,
// then forwards it with the same context.
VOID CountingDereference(PVOID context)
{
    --g_references;
    g_dereference(context);
}

// Returning STATUS_MORE_PROCESSING_REQUIRED keeps the IRP with this filter after the lower driver
// completes it. That lets Dispatch read the returned interface before completing the IRP itself.
NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context)
{
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp)
{
    PDEVICE_OBJECT lower = static_cast<Extension*>(device->DeviceExtension)->lower;
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const UCHAR major = stack->MajorFunction;
    const UCHAR minor = stack->MinorFunction;
    // Only queries for the USBDI bus interface are intercepted; every other IRP passes through
    // untouched.
    if (major == IRP_MJ_PNP && minor == IRP_MN_QUERY_INTERFACE &&
        IsEqualGUID(*stack->Parameters.QueryInterface.InterfaceType, USB_BUS_INTERFACE_USBDI_GUID)) {
        KEVENT done;
        KeInitializeEvent(&done, NotificationEvent, FALSE);
        // The stack location is copied, not skipped, because a completion routine is set and the
        // filter must see the IRP again.
        IoCopyCurrentIrpStackLocationToNext(irp);
        IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
        // The wait is needed only when the lower driver pends; otherwise the completion routine
        // has already signalled.
        if (IoCallDriver(lower, irp) == STATUS_PENDING) {
            KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        }
        NTSTATUS status = irp->IoStatus.Status;
        if (NT_SUCCESS(status)) {
            auto* bus = reinterpret_cast<PUSB_BUS_INTERFACE_USBDI_V1>(stack->Parameters.QueryInterface.Interface);
            // Counts the reference the interface carries when handed out, so a start that releases
            // it properly brings the count back to zero.
            ++g_references;  // a bus driver references the interface it hands out
            g_dereference = bus->InterfaceDereference;
            bus->InterfaceDereference = CountingDereference;
        }
        // The completion routine stopped completion, so the IRP must be completed here again.
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return status;
    }
    IoSkipCurrentIrpStackLocation(irp);
    // Power IRPs go through PoCallDriver and all others through IoCallDriver.
    NTSTATUS status = major == IRP_MJ_POWER ? PoCallDriver(lower, irp) : IoCallDriver(lower, irp);
    if (major == IRP_MJ_PNP && minor == IRP_MN_REMOVE_DEVICE) {
        // Detaching after forwarding removal keeps the lower stack whole while the removal passes
        // down.
        IoDetachDevice(lower);  // deleted by the test once the device object above is gone
    }
    return status;
}

// Every major function goes to Dispatch, which passes on whatever it does not intercept.
NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING)
{
    for (PDRIVER_DISPATCH& slot : driver->MajorFunction) {
        slot = Dispatch;
    }
    return STATUS_SUCCESS;
}

}  // namespace busfilter

TEST_F(AdapterTest, UsbBusInterfaceIsDereferencedWithTheDeviceObject)
{
    Attach(MakeUac1Headset());
    // The filter is loaded after the device is attached, so it can be placed above the PDO before
    // the driver's device exists.
    PDRIVER_OBJECT filter = kmodel::LoadDriver(u"QyxBusFilter", busfilter::Entry);
    PDEVICE_OBJECT device = nullptr;
    ASSERT_EQ(IoCreateDevice(filter, sizeof(busfilter::Extension), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &device),
              STATUS_SUCCESS);
    // The filter sits directly above the PDO, so the driver's device object, created at Plug,
    // attaches above it and its bus-interface query passes through Dispatch.
    static_cast<busfilter::Extension*>(device->DeviceExtension)->lower = IoAttachDeviceToDeviceStack(device, Pdo());
    // The flag is cleared so later devices can attach above the filter.
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    busfilter::g_references = 0;

    ASSERT_EQ(Plug(), STATUS_SUCCESS);
    // One reference is held while the device is started.
    EXPECT_EQ(busfilter::g_references, 1);
    Remove();
    EXPECT_EQ(busfilter::g_references, 0);
    // The filter's device is deleted here because its Dispatch only detaches it on removal.
    IoDeleteDevice(device);
    Unplug();
    kmodel::UnloadDriver(filter);
    ExpectNothingLeft();
}

// PortCls hands device power changes to the device object, which passes them to its variant.
TEST_F(AdapterTest, PowerChangesReachTheVariant)
{
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    Log().clear();
    // Each real change reaches the variant once, logged as "power D3" and then "power D0".
    EXPECT_EQ(kmodel::SetDevicePower(Pdo(), PowerDeviceD3), STATUS_SUCCESS);
    EXPECT_EQ(kmodel::SetDevicePower(Pdo(), PowerDeviceD0), STATUS_SUCCESS);
    EXPECT_EQ(Log(), (std::vector<std::string>{"power D3", "power D0"}));
    // PortCls passes on a change to the state the device is in: nothing happens.
    PVOID object = nullptr;
    ASSERT_EQ(Extension()->Adapter->QueryInterface(IID_IAdapterPowerManagement, &object), STATUS_SUCCESS);
    auto* power = static_cast<IAdapterPowerManagement*>(object);
    POWER_STATE d0;
    d0.DeviceState = PowerDeviceD0;
    // Sending D0 directly while the device is already in D0 must not reach the variant; the log
    // stays as it was.
    power->PowerChangeState(d0);
    power->Release();
    EXPECT_EQ(Log(), (std::vector<std::string>{"power D3", "power D0"}));
    DEVICE_CAPABILITIES capabilities = {};
    EXPECT_EQ(kmodel::QueryCapabilities(Pdo(), &capabilities), STATUS_SUCCESS);
    // SurpriseRemovalOK lets the device be pulled without a warning.
    EXPECT_EQ(capabilities.SurpriseRemovalOK, 1u) << "no warning when the user pulls the plug";
    Unplug();
    ExpectNothingLeft();
}

TEST_F(AdapterTest, PowerDownOfADeviceThatIsGoneStaysAwayFromTheVariant)
{
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    Log().clear();
    // The device is disconnected first; the power-down that follows still succeeds but logs
    // nothing from the variant.
    Device().Disconnect();
    EXPECT_EQ(kmodel::SetDevicePower(Pdo(), PowerDeviceD3), STATUS_SUCCESS);
    EXPECT_EQ(Log(), std::vector<std::string>{});
    Unplug();
    ExpectNothingLeft();
}

// ---- Dispatch hooks ---------------------------------------------------------------------------

// Sends one create, close or device control for a file name straight to the FDO.
NTSTATUS SendForFile(PDEVICE_OBJECT fdo, UCHAR major, PCWSTR fileName)
{
    // The file object lives on the stack; it is only borrowed for this synchronous call.
    FILE_OBJECT file = {};
    RtlInitUnicodeString(&file.FileName, fileName);
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK ioStatus = {};
    // The IRP is built as a device control only to get an IRP with an event and status block, and
    // is then relabelled. The control code is not read for create or close.
    PIRP irp = IoBuildDeviceIoControlRequest(0x222000, fdo, nullptr, 0, nullptr, 0, FALSE, &done, &ioStatus);
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = major;
    stack->FileObject = &file;
    // The IRP goes straight to the FDO, bypassing any device above it.
    NTSTATUS status = IoCallDriver(fdo, irp);
    // A pended IRP reports its final status through the status block once the event fires.
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        status = ioStatus.Status;
    }
    return status;
}

TEST_F(AdapterTest, AsioRequestsBeforeAStartAreNotReady)
{
    // A failed probe leaves the device unstarted; the ASIO names are then tried against it.
    Cfg().probe = kInjected;
    ASSERT_FALSE(NT_SUCCESS(Plug(MakeUac1Headset())));
    for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLOSE, IRP_MJ_DEVICE_CONTROL}) {
        SCOPED_TRACE(int(major));
        EXPECT_EQ(SendForFile(Fdo(), major, u"\\DVASIOPrivateInterface"), STATUS_DEVICE_NOT_READY);
        // The lower-case name gets the same answer, so the name match ignores case.
        EXPECT_EQ(SendForFile(Fdo(), major, u"\\dvasioprivateinterface"), STATUS_DEVICE_NOT_READY);
    }
    Unplug();
    ExpectNothingLeft();
}

TEST_F(AdapterTest, EnumerationInterfaceOpensGoToPortCls)
{
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    // PortCls answers an open of a name it has no subdevice for; the ASIO code is never asked.
    NTSTATUS portCls = SendForFile(Fdo(), IRP_MJ_CREATE, u"\\NoSuchSubdevice");
    // The status PortCls gives for an unknown name is the reference: the enumeration name must get
    // exactly the same.
    EXPECT_EQ(SendForFile(Fdo(), IRP_MJ_CREATE, u"\\DVEnumPrivateInterface"), portCls);
    NTSTATUS status = STATUS_SUCCESS;
    // Opening through the enumeration interface fails with that same PortCls status and yields no
    // file.
    EXPECT_EQ(kmodel::OpenInterface(GUID_DEVINTERFACE_QYX_ENUM, u"", &status), nullptr);
    EXPECT_EQ(status, portCls);
    Unplug();
    ExpectNothingLeft();
}

TEST_F(AdapterTest, RemovalAfterSurpriseRemoval)
{
    // Two engines, the second with type 7, so the ASIO interface is enabled before the surprise
    // removal.
    Cfg().engines = {{false, 1, true}, {true, 7}};  // an ASIO engine: the ASIO interface is enabled
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    Log().clear();
    EXPECT_TRUE(Extension()->AsioEnabled);
    // Surprise removal stops the adapter and removes the wave subdevices at once.
    EXPECT_EQ(kmodel::SurpriseRemove(Pdo()), STATUS_SUCCESS);
    EXPECT_EQ(Log(), (std::vector<std::string>{"stop", "wave remove SPKOut00", "wave remove MicIn00"}));
    EXPECT_FALSE(Extension()->AsioEnabled) << "no ASIO host can open a device that is gone";
    EXPECT_FALSE(Extension()->EnumEnabled);
    // EnumRegistered stays TRUE here: the link is still registered even though the interface is
    // disabled.
    EXPECT_TRUE(Extension()->EnumRegistered);  // the links stay until removal
    EXPECT_FALSE(Printed("Remove Miniport Failed"));

    Log().clear();
    Unplug();
    // The second pass finds nothing left to remove; that is only printed.
    EXPECT_EQ(Log(), (std::vector<std::string>{"stop"}));
    // The final removal finds the engines already removed; the log shows only "stop", and the
    // removal failure for engine 0 is printed.
    EXPECT_TRUE(Printed("Remove Miniport Failed StreamEngine ulIdx = 0"));
    ExpectNothingLeft();
}

// ---- ASIO on a variant that offers DSD ----------------------------------------------------------

using drivertest::ExtensibleFormat;

// Two ASIO render engines: channel numbers run on across them, names count within each, and a
// channel is active while an open owns the buffers.
TEST_F(AdapterTest, AsioChannelsAreNamedWithinTheirEngineAndActiveWithBuffers)
{
    // Two stereo ASIO render engines and one mono ASIO capture engine.
    Cfg().engines = {{false, 1, true}, {false, 1, true}, {true, 7, true}};
    const EngineFormat stereo = ExtensibleFormat(2, 48000, 16, 16, KSDATAFORMAT_SUBTYPE_PCM);
    Cfg().formats = {{stereo}, {stereo}, {ExtensibleFormat(1, 48000, 16, 16, KSDATAFORMAT_SUBTYPE_PCM)}};
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    ASSERT_EQ(EngineNames().size(), 3u);
    const std::string second(EngineNames()[1].begin(), EngineNames()[1].end());
    // The ASIO file is opened inside a model process, created here and destroyed after the scope
    // ends.
    PEPROCESS host = kmodel::CreateProcess(false);
    {
        kmodel::ScopedProcess scope(host);
        PFILE_OBJECT file = kmodel::OpenInterface(GUID_DEVINTERFACE_QYX_ASIO);
        ASSERT_NE(file, nullptr);
        ULONG counts[4] = {};
        ASSERT_EQ(kmodel::DeviceIoControl(file, IoctlAsioGetChannelCounts, nullptr, 0, counts, 16), STATUS_SUCCESS);
        // counts[1] is 4, the two stereo render engines' channels taken together.
        EXPECT_EQ(std::vector<ULONG>(counts, counts + 4), (std::vector<ULONG>{3, 4, 1, 0}));
        // Fills the 52-byte request with the channel index and direction; the same buffer receives
        // the answer.
        auto channel = [&](LONG index, ULONG isInput, ChannelInfo* info) {
            *info = {index, isInput, 0, 0, 0, {}};
            return kmodel::DeviceIoControl(file, IoctlAsioGetChannelInfo, info, 52, info, 52);
        };
        ChannelInfo info;
        ASSERT_EQ(channel(3, 0, &info), STATUS_SUCCESS);
        EXPECT_EQ(std::string(info.name), second + "_01 ch");
        EXPECT_EQ(info.isActive, 0u);
        EXPECT_EQ(info.sampleType, ULONG(AsioInt16LSB));
        // Render indices run 0 to 3 across both engines, so 4 is past the end. Index 3 is the
        // second engine's channel _01.
        EXPECT_EQ(channel(4, 0, &info), STATUS_INVALID_PARAMETER);
        ASSERT_EQ(channel(0, 1, &info), STATUS_SUCCESS);
        EXPECT_NE(std::string(info.name).find("_00 ch"), std::string::npos) << info.name;

        // The request receives one 64-bit buffer address per ASIO engine: three here.
        ULONG request[3] = {0, 0, 480};
        ULONG64 addresses[3] = {};
        ASSERT_EQ(kmodel::DeviceIoControl(file, IoctlAsioCreateBuffers, request, 12, addresses, sizeof(addresses)),
                  STATUS_SUCCESS);
        ASSERT_EQ(channel(3, 0, &info), STATUS_SUCCESS);
        // isActive reads 1 only while the buffers exist; before CreateBuffers it read 0.
        EXPECT_EQ(info.isActive, 1u) << "buffers exist";
        EXPECT_EQ(kmodel::DeviceIoControl(file, IoctlAsioDisposeBuffers, nullptr, 0, nullptr, 0), STATUS_SUCCESS);
        EXPECT_EQ(kmodel::CloseFile(file), STATUS_SUCCESS);
    }
    kmodel::DestroyProcess(host);
    Unplug();
    ExpectNothingLeft();
}

// Engines without the ASIO option take no part in ASIO: they add no channels, need not offer
// the rate and get no buffer, wherever they stand in the engine list.
TEST_F(AdapterTest, AsioPassesOverEnginesWithoutAsio)
{
    // The second and fourth engines have no ASIO flag; their formats differ from the others in
    // channels and rate.
    Cfg().engines = {{false, 1, true}, {false, 1, false}, {true, 7, true}, {true, 7, false}};
    Cfg().formats = {{ExtensibleFormat(2, 48000, 16, 16, KSDATAFORMAT_SUBTYPE_PCM)},
                     {ExtensibleFormat(6, 44100, 24, 24, KSDATAFORMAT_SUBTYPE_PCM)},
                     {ExtensibleFormat(1, 48000, 16, 16, KSDATAFORMAT_SUBTYPE_PCM)},
                     {ExtensibleFormat(4, 96000, 32, 32, KSDATAFORMAT_SUBTYPE_PCM)}};
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    ASSERT_EQ(EngineNames().size(), 4u);
    const std::string captureName(EngineNames()[2].begin(), EngineNames()[2].end());
    PEPROCESS host = kmodel::CreateProcess(false);
    {
        kmodel::ScopedProcess scope(host);
        PFILE_OBJECT file = kmodel::OpenInterface(GUID_DEVINTERFACE_QYX_ASIO);
        ASSERT_NE(file, nullptr);
        ULONG counts[4] = {};
        ASSERT_EQ(kmodel::DeviceIoControl(file, IoctlAsioGetChannelCounts, nullptr, 0, counts, 16), STATUS_SUCCESS);
        // Only the ASIO engines count: two render channels and one capture channel.
        EXPECT_EQ(std::vector<ULONG>(counts, counts + 4), (std::vector<ULONG>{2, 2, 1, 0}));
        ChannelInfo info = {2, 0, 0, 0, 0, {}};
        // Render index 2 would fall on the engine without ASIO, so it is refused.
        EXPECT_EQ(kmodel::DeviceIoControl(file, IoctlAsioGetChannelInfo, &info, 52, &info, 52),
                  STATUS_INVALID_PARAMETER)
            << "a render channel of the engine without ASIO";
        info = {0, 1, 0, 0, 0, {}};
        ASSERT_EQ(kmodel::DeviceIoControl(file, IoctlAsioGetChannelInfo, &info, 52, &info, 52), STATUS_SUCCESS);
        EXPECT_EQ(std::string(info.name), captureName + "_00 ch");
        ULONG rate = 48000;
        EXPECT_EQ(kmodel::DeviceIoControl(file, IoctlAsioCanSampleRate, &rate, 4, nullptr, 0), STATUS_SUCCESS);
        rate = 44100;
        // 44100 is offered only by an engine without ASIO, so ASIO rejects it.
        EXPECT_EQ(kmodel::DeviceIoControl(file, IoctlAsioCanSampleRate, &rate, 4, nullptr, 0), STATUS_UNSUCCESSFUL);

        ULONG request[3] = {0, 0, 480};
        ULONG64 addresses[4] = {};
        // Four addresses, 32 bytes, are refused; only two ASIO engines take part, so 16 bytes are
        // accepted.
        EXPECT_EQ(kmodel::DeviceIoControl(file, IoctlAsioCreateBuffers, request, 12, addresses, 32),
                  STATUS_INVALID_PARAMETER)
            << "one address per ASIO engine";
        ASSERT_EQ(kmodel::DeviceIoControl(file, IoctlAsioCreateBuffers, request, 12, addresses, 16), STATUS_SUCCESS);
        auto* render = reinterpret_cast<AsioBufferState*>(addresses[0]);
        auto* capture = reinterpret_cast<AsioBufferState*>(addresses[1]);
        ASSERT_NE(render, nullptr);
        ASSERT_NE(capture, nullptr);
        EXPECT_EQ(render->ChannelCount, 2u);
        EXPECT_EQ(capture->ChannelCount, 1u);
        EXPECT_EQ(capture->Direction, 1u);
        EXPECT_EQ(kmodel::DeviceIoControl(file, IoctlAsioDisposeBuffers, nullptr, 0, nullptr, 0), STATUS_SUCCESS);
        EXPECT_EQ(kmodel::CloseFile(file), STATUS_SUCCESS);
    }
    kmodel::DestroyProcess(host);
    Unplug();
    ExpectNothingLeft();
}

TEST_F(AdapterTest, DsdModeSizesItsBuffersByTheBitRate)
{
    // One ASIO render engine offering both a PCM and a DSD format, plus a capture engine without
    // ASIO.
    Cfg().engines = {{false, 2, true}, {true, 7, false}};
    Cfg().formats = {{ExtensibleFormat(2, 48000, 16, 16, KSDATAFORMAT_SUBTYPE_PCM),
                      ExtensibleFormat(2, 44100, 64, 64, KSDATAFORMAT_SUBTYPE_DSD)}};
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    PEPROCESS host = kmodel::CreateProcess(false);
    {
        kmodel::ScopedProcess scope(host);
        PFILE_OBJECT file = kmodel::OpenInterface(GUID_DEVINTERFACE_QYX_ASIO);
        ASSERT_NE(file, nullptr);
        ULONG mode = AsioModeDsd;
        EXPECT_EQ(kmodel::DeviceIoControl(file, IoctlAsioCanPlaybackMode, &mode, 4, nullptr, 0), STATUS_SUCCESS);
        // 2822400 is 64 times 44100: the DSD format's 44100 at 64 bits.
        ULONG rate = 2822400;
        EXPECT_EQ(kmodel::DeviceIoControl(file, IoctlAsioSetSampleRate, &rate, 4, nullptr, 0), STATUS_SUCCESS);
        // In DSD mode a PCM rate is refused as a parameter.
        rate = 48000;  // a PCM rate in DSD mode
        EXPECT_EQ(kmodel::DeviceIoControl(file, IoctlAsioSetSampleRate, &rate, 4, nullptr, 0),
                  STATUS_INVALID_PARAMETER);
        ULONG sizes[2] = {};
        ASSERT_EQ(kmodel::DeviceIoControl(file, IoctlAsioGetBufferSize, nullptr, 0, sizes, 8), STATUS_SUCCESS);
        // The buffer size equals the third of the latencies checked next, 64 × 20 × 44.
        EXPECT_EQ(sizes[0], 64u * 20 * 44);
        ULONG latencies[4] = {};
        ASSERT_EQ(kmodel::DeviceIoControl(file, IoctlAsioGetLatencies, nullptr, 0, latencies, 16), STATUS_SUCCESS);
        EXPECT_EQ(std::vector<ULONG>(latencies, latencies + 4),
                  (std::vector<ULONG>{64 * 6 * 44, 64 * 50 * 44, 64 * 20 * 44, 64}));
        ChannelInfo info = {0, 0, 0, 0, 0, {}};
        ASSERT_EQ(kmodel::DeviceIoControl(file, IoctlAsioGetChannelInfo, &info, 52, &info, 52), STATUS_SUCCESS);
        EXPECT_EQ(info.sampleType, ULONG(AsioDSDInt8MSB1));
        // Buffers without a selection open no stream: 40 ms of 2 x 8 bytes at 44100 words/s.
        ULONG request[3] = {0, 0, 1764};
        ULONG64 address = 0;
        ASSERT_EQ(kmodel::DeviceIoControl(file, IoctlAsioCreateBuffers, request, 12, &address, 8), STATUS_SUCCESS);
        auto* state = reinterpret_cast<AsioBufferState*>(address);
        // 1764 frames × 2 channels × 8 bytes = 28224, so the last index checked is 28223.
        EXPECT_EQ(state->Size, 28224u);
        EXPECT_EQ(state->Data[0], 0x69);
        EXPECT_EQ(state->Data[28223], 0x69);
        EXPECT_EQ(kmodel::DeviceIoControl(file, IoctlAsioDisposeBuffers, nullptr, 0, nullptr, 0), STATUS_SUCCESS);
        EXPECT_EQ(kmodel::CloseFile(file), STATUS_SUCCESS);
    }
    kmodel::DestroyProcess(host);
    Unplug();
    ExpectNothingLeft();

    // A one-channel DSD format answers no DSD rate: its rate rule would divide by zero.
    Cfg().formats = {{ExtensibleFormat(1, 44100, 64, 64, KSDATAFORMAT_SUBTYPE_DSD),
                      ExtensibleFormat(1, 48000, 16, 16, KSDATAFORMAT_SUBTYPE_PCM)}};
    // A fresh start with a mono DSD format listed first, then a PCM one.
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    {
        PFILE_OBJECT file = kmodel::OpenInterface(GUID_DEVINTERFACE_QYX_ASIO);
        ULONG mode = AsioModeDsd;
        // Here the mode is set, not merely tested, and the set still succeeds.
        EXPECT_EQ(kmodel::DeviceIoControl(file, IoctlAsioSetPlaybackMode, &mode, 4, nullptr, 0), STATUS_SUCCESS);
        ULONG rate = 2822400;
        // The DSD rate is refused after the mode is accepted, matching the comment above.
        EXPECT_EQ(kmodel::DeviceIoControl(file, IoctlAsioCanSampleRate, &rate, 4, nullptr, 0), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(kmodel::CloseFile(file), STATUS_SUCCESS);
    }
    Unplug();
    ExpectNothingLeft();
}

TEST_F(AdapterTest, StoredAsioValuesOutsideTheTablesReadAsDefaults)
{
    Cfg().engines = {{false, 1, true}, {true, 7, false}};
    Attach(MakeUac1Headset());
    const std::u16string settings = SettingsPath();
    // Both values lie outside the driver's tables: 200 for latency and 99 for bit depth.
    kmodel::SetRegistryDword(settings, u"ASIOMLDataLatency", 200);
    kmodel::SetRegistryDword(settings, u"ASIOMLDataBitDepth", 99);
    ASSERT_EQ(Plug(), STATUS_SUCCESS);
    // They read back as the defaults seen elsewhere: latency index 4 and sample type 16.
    EXPECT_EQ(DeviceObjectOf(Extension())->AsioLatencyIndex(), 4u);
    EXPECT_EQ(DeviceObjectOf(Extension())->AsioSampleType(), 16u);
    Unplug();
    ExpectNothingLeft();
}

TEST_F(AdapterTest, StartedDeviceRefusesToStopAndARestartDoesNotBuildItAgain)
{
    ASSERT_EQ(Plug(MakeUac1Headset()), STATUS_SUCCESS);
    // A started device refuses a query-stop.
    EXPECT_EQ(kmodel::SendPnp(Pdo(), IRP_MN_QUERY_STOP_DEVICE), STATUS_UNSUCCESSFUL);
    // A stop the PnP manager sends anyway, then a start: the stored adapter runs again.
    PHALADAPTER adapter = Extension()->Adapter;
    Log().clear();
    // A stop sent anyway only stops the adapter; the start that follows runs the same adapter
    // object.
    EXPECT_EQ(kmodel::SendPnp(Pdo(), IRP_MN_STOP_DEVICE), STATUS_SUCCESS);
    EXPECT_EQ(kmodel::StartDevice(Pdo()), STATUS_SUCCESS);
    EXPECT_EQ(Extension()->Adapter, adapter);
    EXPECT_EQ(Log(), (std::vector<std::string>{"stop", "start"}));
    // No second "create" is logged, so the variant is not built again.
    EXPECT_EQ(Count("create Uac10"), 0);
    Unplug();
    ExpectNothingLeft();
}

}  // namespace
