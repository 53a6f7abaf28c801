// The driver loaded into the kernel model with a virtual USB audio device behind it.
//
// A TEST hardware-abstraction variant stands in for the real ones: it is installed for every
// variant kind, records which kind StartDevice chose, builds fixed stream engines and records
// Start, Stop and power changes. Tiny topology and WaveRT miniports stand in for the real
// miniports; both are installed after DriverEntry has installed the driver's own parts.
// A device test puts back the variants and miniports it tests (see StandInMiniports.h for the
// stand-ins that join real engines' filters) and looks at the started device through the views
// below (engines, nodes, jacks, capability records); the procedures several families share (the
// output terminal's start type, SetJackConnect, per-product capability words) run from here.
// Everything here is test code; the driver only sees its factory and creator seams.
#pragma once
#include <gtest/gtest.h>
#include <kmodel.h>
#include <pcmodel.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Adapter.h"
#include "ControlInterfaces.h"
#include "HalFactory.h"
#include "StreamEngine.h"
#include "UsbDeviceIo.h"
#include "qyx/usb/ChipDevices.h"
#include "qyx/usb/VirtualAudioDevice.h"
#include "qyx/usb/VirtualUsbPdo.h"

namespace harness {

// One stream engine of the test variant and the failures it is told to report.
struct EngineSetup {
    bool capture = false;
    ULONG endpointType = 1;  // SPK
    bool asio = false;
    NTSTATUS setName = STATUS_SUCCESS;
    NTSTATUS setMiniportCreator = STATUS_SUCCESS;
    NTSTATUS setTopology = STATUS_SUCCESS;
    NTSTATUS updateWaveSubdevice = STATUS_SUCCESS;
};

struct Config {
    std::vector<EngineSetup> engines{{false, 1}, {true, 7}};
    // What each engine's GetFormat lists, by engine index (none when missing).
    std::vector<std::vector<EngineFormat>> formats;
    NTSTATUS probe = STATUS_SUCCESS;
    NTSTATUS start = STATUS_SUCCESS;
    LONG failGetEngineAt = -1;
    NTSTATUS topologyInit = STATUS_SUCCESS;
    // Runs at the end of the variant's Init and of its Start (after the record).
    std::function<void()> afterInit;
    std::function<void()> afterStart;
};
Config& Cfg();

// "create <variant>", "start", "stop", "power D<n>", "wave add <name>", "wave remove <name>".
std::vector<std::string>& Log();
bool Logged(const std::string& entry);
int Count(const std::string& entry);
// Names the engines were given, in order.
std::vector<std::u16string>& EngineNames();

const char* VariantName(HalVariant variant);

// (rate, channel mask) of each format an engine offers.
using Formats = std::vector<std::pair<ULONG, ULONG>>;

// What a started device's engine offers, as the tests compare it.
struct EngineView {
    bool capture;
    ULONG type;
    Formats formats;
    std::vector<ULONG> pathKinds;  // of the units on its path, output side first
};

// Every format an engine offers.
std::vector<EngineFormat> FormatsOf(PSTREAMENGINE engine);

// Settings stored for a device before it starts ("Settings" under its driver key); a value of 0
// stands for a setting that is not there.
using StoredSettings = std::vector<std::pair<const char16_t*, ULONG>>;

// (endpoint type, connected) of output-terminal nodes.
using JackStates = std::vector<std::pair<ULONG, ULONG>>;

using MakeDevice = std::function<std::unique_ptr<qyx::usb::VirtualAudioDevice>()>;

// Collects the node ids of the control changes a variant reports to its callback.
struct Notifications {
    std::vector<ULONG> nodeIds;
    static VOID Callback(PVOID context, PVOID argument1, PVOID argument2);
};

// A case of the output terminal's type at start: the settings stored before it ("UACUnit03",
// "INITOTTYPEBYSEL"), the type the endpoint-type node then has and the terminal type selected on
// the device.
struct StartTypeCase {
    const char* name;
    StoredSettings settings;
    ULONG expected;
    uint16_t selected;
};

// The fixture: a clean model per test, the test variant and miniports installed, the driver
// loaded; Plug() attaches a virtual device and runs AddDevice and StartDevice.
class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Attach creates the PDO (so a test can prepare its registry); Plug adds and starts it.
    void Attach(std::unique_ptr<qyx::usb::VirtualAudioDevice> device);
    NTSTATUS Plug();
    NTSTATUS Plug(std::unique_ptr<qyx::usb::VirtualAudioDevice> device);
    NTSTATUS Plug(qyx::usb::ChipDevice chip);
    void Remove();
    // Removes the device and deletes its PDO; afterwards nothing of the driver's may remain.
    void Unplug();

    PDEVICE_OBJECT Fdo() const { return kmodel::TopOfStack(pdo_->Pdo()); }
    PDEVICE_OBJECT Pdo() const { return pdo_->Pdo(); }
    DeviceExtension* Extension() const { return GetDeviceExtension(Fdo()); }
    qyx::usb::VirtualAudioDevice& Device() { return *device_; }
    qyx::usb::VirtualUsbPdo& UsbPdo() { return *pdo_; }
    // The started adapter's USB interface (a counted reference, released by the caller).
    IUsbDeviceIo* UsbIo();
    std::u16string SettingsPath() const { return kmodel::DeviceDriverKeyPath(Pdo()) + u"\\Settings"; }
    std::u16string HardwareKeyPath() const { return kmodel::DeviceHardwareKeyPath(Pdo()); }
    std::vector<std::string> PimLines() const;
    std::u16string HardwareValue(const std::u16string& name) const;

    // The started device's variant and what it built.
    PHALADAPTER Hal() const { return Extension()->Adapter; }
    std::vector<EngineView> Engines();
    PAUDIOUNIT FirstNode(ULONG kind);
    // The first node of a kind that answers `iid`, with a reference.
    template <typename I>
    I* FirstNodeAs(ULONG kind, REFIID iid)
    {
        PAUDIOUNIT unit = nullptr;
        for (ULONG i = 0; NT_SUCCESS(Hal()->GetUnit(i, &unit)); ++i) {
            I* node = nullptr;
            if (unit->GetKind() == kind && NT_SUCCESS(unit->QueryInterface(iid, reinterpret_cast<PVOID*>(&node)))) {
                return node;
            }
        }
        return nullptr;
    }
    std::multiset<ULONG> NodeKinds();
    // The terminal node of a kind on an engine's path (the last one there), with a reference.
    ITerminalNode* PathTerminal(ULONG engine, ULONG kind);
    // The engine's record of capability words.
    EngineInfo Info(ULONG engine = 0);
    // The current type of the first endpoint-type node; ULONG(-1) without one.
    ULONG EndpointTypeNow();
    // The output-terminal nodes that report one jack.
    JackStates OutputJacks();

    // Attaches the device, replaces its stored settings with `settings` and starts it.
    NTSTATUS PlugWithSettings(std::unique_ptr<qyx::usb::VirtualAudioDevice> device, const StoredSettings& settings);
    // The device started: its probe gives engine 0 these capability words.
    void ExpectCapabilityWords(qyx::usb::ChipDevice chip, ULONG mask, ULONG mask2, ULONG options);
    // Each case on a fresh device from `make` whose output terminal 3 has a type node.
    void ExpectStartTypes(const MakeDevice& make, const std::vector<StartTypeCase>& cases);
    // Without and with "SetJackConnect" on a device from `make`: the output jacks as `expected`
    // says for each setting.
    void ExpectJacksFollowSetJackConnect(const MakeDevice& make, const std::function<JackStates(ULONG)>& expected);

    PDRIVER_OBJECT driver_ = nullptr;
    std::unique_ptr<qyx::usb::VirtualAudioDevice> device_;
    std::shared_ptr<qyx::usb::VendorRegisterFile> registers_;
    std::unique_ptr<qyx::usb::VirtualUsbPdo> pdo_;
    bool removed_ = false;

private:
    kmodel::FailureHandler previous_;
};

}  // namespace harness
