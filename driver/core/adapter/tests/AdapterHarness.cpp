#include "AdapterHarness.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <ntstrsafe.h>

#include "ControlInterfaces.h"
#include "HalBase.h"
#include "StandInMiniports.h"
#include "StubStreamEngine.h"
#include "UnitBase.h"

namespace harness {

// A single Config for the whole process; SetUp resets it to defaults before every test.
Config& Cfg()
{
    static Config config;
    return config;
}

// Holds entries such as "start", "stop", "power D0", "create Uac20" and "wave add <name>".
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

bool Logged(const std::string& entry) { return Count(entry) > 0; }

// Counts exact matches of the whole entry.
int Count(const std::string& entry) { return int(std::count(Log().begin(), Log().end(), entry)); }

std::vector<std::u16string>& EngineNames()
{
    static std::vector<std::u16string> names;
    return names;
}

const char* VariantName(HalVariant variant)
{
    static const char* const names[] = {"Uac10", "Uac20", "Ravx", "Molk", "Tirp", "417R", "Gade"};
    // Any value at or beyond HalVariantCount gives "?".
    return variant < HalVariantCount ? names[variant] : "?";
}

std::vector<EngineFormat> FormatsOf(PSTREAMENGINE engine)
{
    // Sized first from the engine's count; a format that GetFormat fails to fill keeps its default
    // value.
    std::vector<EngineFormat> formats(engine->GetFormatCount());
    for (ULONG f = 0; f < formats.size(); ++f) {
        engine->GetFormat(f, &formats[f]);
    }
    return formats;
}

VOID Notifications::Callback(PVOID context, PVOID argument1, PVOID)
{
    auto* change = static_cast<ControlChangeNotification*>(argument1);
    // Argument1 carries the change; node ids are recorded in the order they arrive.
    static_cast<Notifications*>(context)->nodeIds.push_back(change->NodeId);
}

namespace {

constexpr ULONG kTestTag = PoolTag("Tst ");

// Keeps only the low byte of each UTF-16 unit, which is enough for ASCII names; a null pointer
// gives an empty string.
std::string Narrow(PCWSTR text)
{
    std::string out;
    for (; text && *text; ++text) {
        out.push_back(char(*text));
    }
    return out;
}

// ---- Miniports --------------------------------------------------------------------------------

// The topology miniport names its subdevice "Topology" and fails its Init when told to.
class TopologyMiniport : public standin::With<standin::Topology, standin::SubdeviceName> {
public:
    TopologyMiniport() : With(&standin::kTopologyFilter)
    {
        RtlStringCchCopyW(subdevice, RTL_NUMBER_OF(subdevice), u"Topology");
    }
    NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST resources, PPORTTOPOLOGY port) override
    {
        // A configured failure returns before the base Init runs, so the port sees Init fail.
        if (!NT_SUCCESS(Cfg().topologyInit)) {
            return Cfg().topologyInit;
        }
        return With::Init(adapter, resources, port);
    }
};

class WaveMiniport : public standin::Wave {
public:
    WaveMiniport() : Wave(&standin::kWaveFilter) {}
};

// ---- Stream engine ----------------------------------------------------------------------------

class TestEngine : public drivertest::StubStreamEngine, public CUnknown {
public:
    // The index selects this engine's entry in Cfg().formats.
    TestEngine(const EngineSetup& setup, ULONG index) : CUnknown(nullptr), setup_(setup), index_(index) {}
    ~TestEngine() override
    {
        // Releases the port kept by a successful UpdateWaveSubdevice.
        if (port_) {
            port_->Release();
        }
    }
    DECLARE_STD_UNKNOWN()
    {
        // Only IUnknown and IStreamEngine are exposed; anything else fails with the out pointer
        // cleared.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IStreamEngine)) {
            return ReturnInterface(static_cast<IStreamEngine*>(this), object);
        }
        *object = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG IsCapture() override { return setup_.capture; }
    ULONG GetEndpointType() override { return setup_.endpointType; }
    NTSTATUS SetName(PCWSTR name) override
    {
        // Records every name, even when setName is configured to fail.
        EngineNames().push_back(name);
        RtlStringCchCopyW(name_, RTL_NUMBER_OF(name_), name);
        return setup_.setName;
    }
    // The copy is bounded by name_'s 51 characters.
    NTSTATUS GetName(PWSTR name) override { return RtlStringCchCopyW(name, RTL_NUMBER_OF(name_), name_); }
    ULONG GetFormatCount() override { return ULONG(Formats().size()); }
    NTSTATUS GetFormat(ULONG index, EngineFormat* format) override
    {
        if (index >= Formats().size()) {
            return STATUS_NOT_SUPPORTED;
        }
        *format = Formats()[index];
        return STATUS_SUCCESS;
    }
    ULONG GetPathUnitCount() override { return 0; }
    NTSTATUS GetPathUnit(ULONG, PAUDIOUNIT*) override { return STATUS_NOT_SUPPORTED; }
    NTSTATUS SetMiniportCreator(PMINIPORT_CREATOR creator, REFCLSID portClassId) override
    {
        // Kept for UpdateWaveSubdevice, which builds the wave port from them.
        creator_ = creator;
        portClass_ = portClassId;
        return setup_.setMiniportCreator;
    }
    NTSTATUS SetTopology(PUNKNOWN, PUNKNOWN topologyMiniport) override
    {
        EXPECT_NE(topologyMiniport, nullptr);
        return setup_.setTopology;
    }
    NTSTATUS UpdateWaveSubdevice(PDEVICE_OBJECT fdo, PIRP irp, PUNKNOWN adapter) override
    {
        // Builds a port of the stored class, creates its miniport, initialises the port and
        // registers it under name_. Each step runs only if the last one succeeded.
        if (!NT_SUCCESS(setup_.updateWaveSubdevice)) {
            return setup_.updateWaveSubdevice;
        }
        PPORT port = nullptr;
        PUNKNOWN miniport = nullptr;
        NTSTATUS status = PcNewPort(&port, portClass_);
        if (NT_SUCCESS(status)) {
            status = creator_(&miniport, portClass_, nullptr, NonPagedPoolNx, 0);
        }
        if (NT_SUCCESS(status)) {
            status = port->Init(fdo, irp, miniport, adapter, nullptr);
        }
        if (NT_SUCCESS(status)) {
            status = PcRegisterSubdevice(fdo, name_, port);
        }
        // The local reference is dropped whether or not the steps succeeded.
        if (miniport) {
            miniport->Release();
        }
        if (NT_SUCCESS(status)) {
            // On success the port reference is kept and the add is logged. On failure the port is
            // released and nothing is logged.
            port_ = port;
            Log().push_back("wave add " + Narrow(name_));
        } else if (port) {
            port->Release();
        }
        return status;
    }
    NTSTATUS RemoveWaveSubdevice(PDEVICE_OBJECT fdo, PIRP, PUNKNOWN) override
    {
        if (!port_) {
            return STATUS_UNSUCCESSFUL;
        }
        PUNREGISTERSUBDEVICE unregister = nullptr;
        // Unregisters through IUnregisterSubdevice; the port is released and the removal logged
        // even if unregistering fails.
        NTSTATUS status = port_->QueryInterface(IID_IUnregisterSubdevice, reinterpret_cast<PVOID*>(&unregister));
        if (NT_SUCCESS(status)) {
            status = unregister->UnregisterSubdevice(fdo, port_);
            unregister->Release();
        }
        port_->Release();
        port_ = nullptr;
        Log().push_back("wave remove " + Narrow(name_));
        return status;
    }
    NTSTATUS MatchFormat(PWAVEFORMATEX) override { return STATUS_NOT_SUPPORTED; }
    NTSTATUS RegisterCallback(PCALLBACK_FUNCTION, PVOID, PVOID*) override { return STATUS_NOT_SUPPORTED; }
    NTSTATUS SetPowerState(DEVICE_POWER_STATE) override { return static_cast<NTSTATUS>(ReturnZero()); }

private:
    const std::vector<EngineFormat>& Formats() const
    {
        static const std::vector<EngineFormat> none;
        // An engine index beyond the configured lists gets an empty format list.
        return index_ < Cfg().formats.size() ? Cfg().formats[index_] : none;
    }

    EngineSetup setup_;
    ULONG index_;
    WCHAR name_[51] = {};
    PMINIPORT_CREATOR creator_ = nullptr;
    GUID portClass_ = {};
    PPORT port_ = nullptr;
};

// ---- Hardware-abstraction variant -------------------------------------------------------------

class TestHal : public CHalBase {
public:
    explicit TestHal(PUNKNOWN outer) : CHalBase(outer) {}

    NTSTATUS Init(PRESOURCELIST resources, PDEVICE_OBJECT fdo, PDEVICE_OBJECT lower, PDEVICE_OBJECT pdo) override
    {
        NTSTATUS status = CHalBase::Init(resources, fdo, lower, pdo);
        // The afterInit hook runs whatever status the base Init returned.
        if (Cfg().afterInit) {
            Cfg().afterInit();
        }
        return status;
    }
    NTSTATUS ProbHW() override
    {
        // A configured probe failure stops before any engine is added.
        if (!NT_SUCCESS(Cfg().probe)) {
            return Cfg().probe;
        }
        for (ULONG i = 0; i < Cfg().engines.size(); ++i) {
            // One TestEngine per configured setup, followed by a single volume unit with id 1.
            NTSTATUS status = AddEngine(new (NonPagedPoolNx, kTestTag) TestEngine(Cfg().engines[i], i));
            if (!NT_SUCCESS(status)) {
                return status;
            }
        }
        return AddUnit(new (NonPagedPoolNx, kTestTag) CUnitBase(nullptr, 1, UnitKindVolume));
    }
    NTSTATUS GetEngine(ULONG index, PSTREAMENGINE* engine) override
    {
        if (LONG(index) == Cfg().failGetEngineAt) {
            *engine = nullptr;
            return STATUS_UNSUCCESSFUL;
        }
        return CHalBase::GetEngine(index, engine);
    }
    NTSTATUS GetEngineInfo(ULONG index, EngineInfo* info) override
    {
        NTSTATUS status = CHalBase::GetEngineInfo(index, info);
        // Engines configured as ASIO get the ASIO option on top of the base info.
        if (NT_SUCCESS(status) && index < Cfg().engines.size() && Cfg().engines[index].asio) {
            info->Options |= kEngineOptionAsio;
        }
        return status;
    }
    NTSTATUS Start() override
    {
        Log().push_back("start");
        // The base Start's status is discarded; the result comes from Cfg().start.
        CHalBase::Start();
        if (Cfg().afterStart) {
            Cfg().afterStart();
        }
        return Cfg().start;
    }
    NTSTATUS Stop() override
    {
        Log().push_back("stop");
        return CHalBase::Stop();
    }
    VOID PowerChangeState(POWER_STATE state) override
    {
        // PowerDeviceD0 is 1 in DEVICE_POWER_STATE, so subtracting one logs D0 as "power D0" and
        // D3 as "power D3".
        Log().push_back("power D" + std::to_string(int(state.DeviceState) - 1));
        CHalBase::PowerChangeState(state);
    }
};

template <HalVariant V>
NTSTATUS CreateTestHal(PUNKNOWN outer, USHORT, USHORT, PUNKNOWN* variant)
{
    // Logs which variant the driver asked for, for example "create Ravx".
    Log().push_back(std::string("create ") + VariantName(V));
    auto* hal = new (NonPagedPoolNx, kTestTag) TestHal(outer);
    if (!hal) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The reference taken here belongs to the caller, which receives the non-delegating IUnknown.
    hal->NonDelegatingAddRef();
    *variant = hal->NonDelegatingUnknown();
    return STATUS_SUCCESS;
}

// The fold registers CreateTestHal for each variant from 0 to HalVariantCount - 1.
template <size_t... I>
void InstallTestVariants(std::index_sequence<I...>)
{
    (SetHalFactory(HalVariant(I), CreateTestHal<HalVariant(I)>), ...);
}

}  // namespace

// ---- Fixture ----------------------------------------------------------------------------------

void AdapterTest::SetUp()
{
    kmodel::Reset();
    // The previous handler is restored in TearDown; model failures are reported as test failures.
    previous_ = kmodel::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
    // Synchronous URBs wait with a time-out: let those waits move the virtual clock.
    kmodel::SetClockMode(kmodel::ClockMode::AutoAdvance);
    // Global state is reset so no test sees settings, log entries or names left by an earlier one.
    Cfg() = Config{};
    Log().clear();
    EngineNames().clear();
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    // SetUp stops here if DriverEntry does not return STATUS_SUCCESS.
    driver_ = kmodel::LoadDriver(u"QyxAudio", DriverEntry, &status);
    ASSERT_EQ(status, STATUS_SUCCESS);
    // DriverEntry installed the driver's own parts: the test's stand-ins replace them.
    InstallTestVariants(std::make_index_sequence<HalVariantCount>{});
    SetMiniportCreators(standin::Create<TopologyMiniport>, standin::Create<WaveMiniport>);
}

void AdapterTest::TearDown()
{
    // The device is removed before its PDO and virtual device are dropped, and the PDO is reset
    // before the device it wraps.
    Remove();
    pdo_.reset();
    device_.reset();
    registers_.reset();
    if (driver_) {
        kmodel::UnloadDriver(driver_);
    }
    // Pending model work settles before the leak check, so objects still being freed are not
    // counted as leaks.
    kmodel::Settle();
    kmodel::CheckNoLeaks();
    pcmodel::Reset();
    kmodel::Reset();
    kmodel::SetFailureHandler(previous_);
    // Factories and creators are cleared, so the next test's DriverEntry installs its own.
    for (size_t v = 0; v < HalVariantCount; ++v) {
        SetHalFactory(HalVariant(v), nullptr);
    }
    SetMiniportCreators(nullptr, nullptr);
}

void AdapterTest::Attach(std::unique_ptr<qyx::usb::VirtualAudioDevice> device)
{
    device_ = std::move(device);
    // The PDO is built over the virtual device, which device_ keeps alive for as long as the PDO
    // exists.
    pdo_ = std::make_unique<qyx::usb::VirtualUsbPdo>(*device_);
}

NTSTATUS AdapterTest::Plug()
{
    // Cleared on each plug, so PimLines sees only this plug's output.
    kmodel::ClearDebugOutput();
    removed_ = false;
    return kmodel::PlugDevice(pdo_->Pdo(), driver_);
}

NTSTATUS AdapterTest::Plug(std::unique_ptr<qyx::usb::VirtualAudioDevice> device)
{
    Attach(std::move(device));
    return Plug();
}

NTSTATUS AdapterTest::Plug(qyx::usb::ChipDevice chip)
{
    // The chip's registers are kept for the test; the device itself goes on to Attach and Plug.
    registers_ = chip.registers;
    return Plug(std::move(chip.device));
}

void AdapterTest::Remove()
{
    // removed_ stops a second removal, for example when TearDown runs after Unplug.
    if (pdo_ && !removed_) {
        removed_ = true;
        EXPECT_EQ(kmodel::RemoveDevice(pdo_->Pdo()), STATUS_SUCCESS);
    }
}

void AdapterTest::Unplug()
{
    Remove();
    // Only the PDO is dropped; device_ stays until the next Attach or TearDown.
    pdo_.reset();
    kmodel::Settle();
}

IUsbDeviceIo* AdapterTest::UsbIo()
{
    PVOID io = nullptr;
    // Null when no adapter exists or it does not expose IUsbDeviceIo.
    if (!Extension()->Adapter || !NT_SUCCESS(Extension()->Adapter->QueryInterface(IID_IUsbDeviceIo, &io))) {
        return nullptr;
    }
    return static_cast<IUsbDeviceIo*>(io);
}

std::vector<std::string> AdapterTest::PimLines() const
{
    std::vector<std::string> lines;
    for (const std::string& line : kmodel::DebugLines()) {
        // rfind from position 0 succeeds only when the line starts with "pim ".
        if (line.rfind("pim ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<EngineView> AdapterTest::Engines()
{
    std::vector<EngineView> out;
    for (ULONG i = 0; i < Hal()->GetEngineCount(); ++i) {
        PSTREAMENGINE engine = nullptr;
        EXPECT_EQ(Hal()->GetEngine(i, &engine), STATUS_SUCCESS);
        EngineView view{engine->IsCapture() != 0, engine->GetEndpointType(), {}, {}};
        for (const EngineFormat& format : FormatsOf(engine)) {
            view.formats.push_back({format.Format.nSamplesPerSec, format.dwChannelMask});
        }
        PAUDIOUNIT unit = nullptr;
        // Path units are gathered until the first index GetPathUnit rejects.
        for (ULONG p = 0; NT_SUCCESS(engine->GetPathUnit(p, &unit)); ++p) {
            view.pathKinds.push_back(unit->GetKind());
        }
        out.push_back(view);
    }
    return out;
}

PAUDIOUNIT AdapterTest::FirstNode(ULONG kind)
{
    PAUDIOUNIT unit = nullptr;
    // Returns the first unit of that kind in the HAL's order, or null if none matches.
    for (ULONG i = 0; NT_SUCCESS(Hal()->GetUnit(i, &unit)); ++i) {
        if (unit->GetKind() == kind) {
            return unit;
        }
    }
    return nullptr;
}

std::multiset<ULONG> AdapterTest::NodeKinds()
{
    std::multiset<ULONG> kinds;
    PAUDIOUNIT unit = nullptr;
    for (ULONG i = 0; NT_SUCCESS(Hal()->GetUnit(i, &unit)); ++i) {
        kinds.insert(unit->GetKind());
    }
    return kinds;
}

ITerminalNode* AdapterTest::PathTerminal(ULONG engine, ULONG kind)
{
    PSTREAMENGINE stream = nullptr;
    EXPECT_EQ(Hal()->GetEngine(engine, &stream), STATUS_SUCCESS);
    PAUDIOUNIT unit = nullptr, found = nullptr;
    for (ULONG p = 0; stream && NT_SUCCESS(stream->GetPathUnit(p, &unit)); ++p) {
        // Each match overwrites the last, so the last path unit of that kind is the one used.
        found = unit->GetKind() == kind ? unit : found;
    }
    ITerminalNode* terminal = nullptr;
    if (found) {
        EXPECT_EQ(found->QueryInterface(IID_ITerminalNode, reinterpret_cast<PVOID*>(&terminal)), STATUS_SUCCESS);
    }
    return terminal;
}

EngineInfo AdapterTest::Info(ULONG engine)
{
    EngineInfo info{};
    EXPECT_EQ(Hal()->GetEngineInfo(engine, &info), STATUS_SUCCESS);
    return info;
}

ULONG AdapterTest::EndpointTypeNow()
{
    ITerminalTypeNode* typeNode = FirstNodeAs<ITerminalTypeNode>(UnitKindEndpointType, IID_ITerminalTypeNode);
    if (!typeNode) {
        // ULONG(-1) stands for the case where no endpoint-type node exists.
        return ULONG(-1);
    }
    ULONG type = 0;
    EXPECT_EQ(typeNode->GetType(&type), STATUS_SUCCESS);
    typeNode->Release();
    return type;
}

JackStates AdapterTest::OutputJacks()
{
    JackStates states;
    PAUDIOUNIT unit = nullptr;
    for (ULONG i = 0; NT_SUCCESS(Hal()->GetUnit(i, &unit)); ++i) {
        ITerminalNode* terminal = nullptr;
        // Only output terminals that expose ITerminalNode are read.
        if (unit->GetKind() != UnitKindOutputTerminal ||
            !NT_SUCCESS(unit->QueryInterface(IID_ITerminalNode, reinterpret_cast<PVOID*>(&terminal)))) {
            continue;
        }
        ULONG type = 0, count = 0;
        JackRecord record{};
        terminal->GetType(&type);
        // A terminal is reported only when it has exactly one jack and that jack's record can be
        // read.
        if (NT_SUCCESS(terminal->GetJackCount(&count, 0)) && count == 1 &&
            NT_SUCCESS(terminal->GetJacks(sizeof(record), &record, 0))) {
            states.push_back({type, record.Connected});
        }
        terminal->Release();
    }
    return states;
}

NTSTATUS AdapterTest::PlugWithSettings(std::unique_ptr<qyx::usb::VirtualAudioDevice> device,
                                       const StoredSettings& settings)
{
    Attach(std::move(device));
    // The key is deleted first so earlier settings cannot remain; zero values are not written, so
    // zero means the value is absent.
    kmodel::DeleteRegistryKey(SettingsPath());
    for (const auto& [name, value] : settings) {
        if (value) {
            kmodel::SetRegistryDword(SettingsPath(), name, value);
        }
    }
    return Plug();
}

void AdapterTest::ExpectCapabilityWords(qyx::usb::ChipDevice chip, ULONG mask, ULONG mask2, ULONG options)
{
    ASSERT_EQ(Plug(std::move(chip)), STATUS_SUCCESS);
    // Reads the info of the engine Info uses by default, then unplugs so the next call can plug
    // again.
    const EngineInfo info = Info();
    EXPECT_EQ(info.CapabilityMask, mask);
    EXPECT_EQ(info.CapabilityMask2, mask2);
    EXPECT_EQ(info.Options, options);
    Unplug();
}

void AdapterTest::ExpectStartTypes(const MakeDevice& make, const std::vector<StartTypeCase>& cases)
{
    for (const StartTypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT ends the loop at the first case that fails to plug; each case unplugs before the
        // next one.
        ASSERT_EQ(PlugWithSettings(make(), c.settings), STATUS_SUCCESS);
        EXPECT_EQ(EndpointTypeNow(), c.expected);
        EXPECT_EQ(Device().Audio().CurrentTerminalType(3), c.selected);
        Unplug();
    }
}

void AdapterTest::ExpectJacksFollowSetJackConnect(const MakeDevice& make,
                                                  const std::function<JackStates(ULONG)>& expected)
{
    // Plugs once with SetJackConnect set to 0 and once with it set to 1, and compares the jacks
    // with the expected states for each.
    for (ULONG forced : {0u, 1u}) {
        SCOPED_TRACE(forced);
        ASSERT_EQ(PlugWithSettings(make(), {{u"SetJackConnect", forced}}), STATUS_SUCCESS);
        EXPECT_EQ(OutputJacks(), expected(forced));
        Unplug();
    }
}

std::u16string AdapterTest::HardwareValue(const std::u16string& name) const
{
    kmodel::RegistryValue value;
    if (!kmodel::GetRegistryValue(HardwareKeyPath(), name, &value)) {
        return u"<none>";
    }
    std::u16string text(value.data.size() / 2, u'\0');
    std::memcpy(text.data(), value.data.data(), text.size() * 2);
    return text;
}

}  // namespace harness
