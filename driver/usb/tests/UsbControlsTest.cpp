// Unit-bound controls against a virtual Class 1.0 headset: FU 2 has a master mute and volume on
// channels 1 and 2. Requests are read back from the device's log, values from the registry
// under the adapter's "Settings" key.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "AdapterTestBed.h"
#include "CallbackBus.h"
#include "DriverTestFixture.h"
#include "SettingsStore.h"
#include "StreamEngine.h"
#include "UsbLevelControls.h"
#include "UsbNodes.h"
#include "UsbSwitchControls.h"
#include "UsbTestUnit.h"

namespace {

using qyx::usb::RequestMatch;

// The descriptor bytes given to each feature unit's Init.
constexpr UCHAR kFeatureDescriptor[] = {7, 0x24, 6, 2, 1, 1, 0};
// One decibel in the 16.16 fixed-point levels that the controls take and report.
constexpr LONG kDb = 65536;

// Each test gets a fresh adapter test bed, a virtual headset behind a TestUsbIo, feature unit 2,
// and a callback bus whose change notifications are collected in notes.
class UsbControlsTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        bed.emplace();
        device = qyx::usb::MakeUac1Headset();
        io.emplace(*device);
        // Each key is a selector that the tests later pass to Bind, and its value is the number of
        // channels a control on that selector gets.
        MakeUnit(2, {{1, 1}, {2, 2}, {0x82, 2}, {0x90, 2}, {0x8D, 2}});
        ASSERT_EQ(CreateCallbackBus(&bus, u"\\Callback\\AudioHalAddr%p", this), STATUS_SUCCESS);
        // Notifications published on the bus reach OnNotification, with the fixture as context.
        handle = ExRegisterCallback(bus, OnNotification, this);
    }
    void TearDown() override
    {
        // The callback is unregistered before its bus is deleted, and the unit is released before
        // the test bed it was bound to.
        ExUnregisterCallback(handle);
        DeleteCallbackBus(&bus);
        unit->Release();
        bed.reset();
        DriverTest::TearDown();
    }
    void MakeUnit(ULONG entity, std::map<ULONG, ULONG> channels)
    {
        // Re-creating the unit drops the reference on the old one.
        if (unit) {
            unit->Release();
        }
        unit = new (NonPagedPoolNx, PoolTag("test")) CTestFeatureUnit(entity, std::move(channels));
        unit->AddRef();
        ASSERT_EQ(unit->Init(kFeatureDescriptor, &*io), STATUS_SUCCESS);
    }
    // Creates a control bound to the unit; the unit keeps it.
    template <typename T>
    T* Bind(ULONG id, ULONG selector, NTSTATUS expected = STATUS_SUCCESS)
    {
        auto* control = new (NonPagedPoolNx, PoolTag("test")) T(nullptr, id);
        control->AddRef();
        EXPECT_EQ(control->Init(unit, selector, bed->Fdo()), expected);
        unit->AddNode(control);
        // The local reference is dropped after AddNode, so the returned pointer stays valid only
        // while the unit holds the control.
        control->Release();
        return control;
    }
    static VOID OnNotification(PVOID context, PVOID argument, PVOID)
    {
        static_cast<UsbControlsTest*>(context)->notes.push_back(*static_cast<ControlChangeNotification*>(argument));
    }
    std::vector<qyx::usb::ControlRecord> Requests(uint8_t bRequest, uint16_t wValue, uint16_t wIndex = 0x0200)
    {
        RequestMatch match;
        match.bRequest = bRequest;
        match.wValue = wValue;
        match.wIndex = wIndex;
        return device->Requests(match);
    }
    std::optional<LONG> StoredLevel(PCWSTR name)
    {
        LONG value = 0;
        // Nothing is returned when the read fails, for example when the value was never stored.
        if (!NT_SUCCESS(AccessSetting(bed->Fdo(), SettingsRead, &value, sizeof(value), name))) {
            return std::nullopt;
        }
        return value;
    }
    std::optional<UCHAR> StoredByte(PCWSTR name)
    {
        UCHAR value = 0;
        if (!NT_SUCCESS(AccessSetting(bed->Fdo(), SettingsRead, &value, sizeof(value), name))) {
            return std::nullopt;
        }
        return value;
    }

    std::optional<AdapterTestBed> bed;
    std::unique_ptr<qyx::usb::VirtualAudioDevice> device;
    std::optional<TestUsbIo> io;
    CTestFeatureUnit* unit = nullptr;
    PCALLBACK_OBJECT bus = nullptr;
    PVOID handle = nullptr;
    std::vector<ControlChangeNotification> notes;
};

// The level asked for, the level sent to the device in 16.16, and the level the control reads back
// and stores.
struct VolumeCase {
    LONG requested;
    LONG sent;
    LONG kept;
};

TEST_F(UsbControlsTest, VolumeClampsAndSendsWholeStepsTowardZero)
{
    // -60 dB to 0 dB in steps of 1/256 dB (16.16: 256).
    device->Audio().SetRange(2, 2, -0x3C00, 0, 1);
    auto* volume = Bind<CUsbVolumeControl>(5, 2);
    LONG max = 0, min = 0, step = 0;
    ASSERT_EQ(volume->GetRange(&max, &min, &step), STATUS_SUCCESS);
    ASSERT_EQ(min, -60 * kDb);
    ASSERT_EQ(step, 256);
    // −1000 is −3.9 steps, so −3 steps (−768) go out while −1000 is kept. 100000 clamps to 0, −255
    // sends 0, and −257 sends −256. −61 dB clamps to −60 dB both sent and kept. Minus infinity
    // passes through unchanged.
    const VolumeCase cases[] = {
        {-1000, -768, -1000},
        {100000, 0, 0},
        {-255, 0, -255},
        {-257, -256, -257},
        {-61 * kDb, -60 * kDb, -60 * kDb},
        {kLevelMinusInfinity, kLevelMinusInfinity, kLevelMinusInfinity},
    };
    for (const auto& c : cases) {
        device->ClearLog();
        EXPECT_EQ(volume->SetValue(1, c.requested), STATUS_SUCCESS);
        // Control channel 1 goes out as device channel 2, so the request is selector 2, channel 2
        // (wValue 0x0202).
        auto sets = Requests(0x01, 0x0202);
        ASSERT_EQ(sets.size(), 1u) << c.requested;
        // The device word is the 16.16 level shifted down by 8: −768 >> 8 = −3. Minus infinity is
        // sent as 0x8000.
        USHORT expectedWord = c.sent == kLevelMinusInfinity ? 0x8000 : USHORT(c.sent >> 8);
        EXPECT_EQ(sets[0].data, (qyx::usb::Bytes{UCHAR(expectedWord), UCHAR(expectedWord >> 8)})) << c.requested;
        LONG value = 0;
        EXPECT_EQ(volume->GetValue(1, &value), STATUS_SUCCESS);
        EXPECT_EQ(value, c.kept) << c.requested;
        EXPECT_EQ(StoredLevel(u"Unit05_ 0_1"), c.kept) << c.requested;
    }
    LONG value;
    // The volume selector was given 2 channels in SetUp, so only channels 0 and 1 exist.
    EXPECT_EQ(volume->GetValue(2, &value), STATUS_INVALID_PARAMETER) << "the bound control has no spare channel";
}

// A device that reports no resolution gets the clamped value unreduced instead of a division
// by zero.
TEST_F(UsbControlsTest, VolumeWithoutResolutionSendsTheClampedValue)
{
    // The last argument gives a resolution of 0, so there is no step to round to.
    device->Audio().SetRange(2, 2, -0x3C00, 0, 0);
    auto* volume = Bind<CUsbVolumeControl>(5, 2);
    EXPECT_EQ(volume->ReduceToStep(-1000), -1000);
    ASSERT_EQ(volume->SetValue(0, -2560), STATUS_SUCCESS);
    // −2560 >> 8 = −10 reaches device channel 1 unrounded.
    EXPECT_EQ(device->Audio().SignedValue(2, 2, 1), -10);
}

TEST_F(UsbControlsTest, ToneAndVendorLevelsTreatMinusInfinityAsTheirMinimum)
{
    // Bass is selector 3 with one channel.
    MakeUnit(2, {{3, 1}, {2, 2}});
    device = qyx::usb::MakeUac1SoundCard51();  // FU 2 has bass on its master
    io.emplace(*device);
    auto* bass = Bind<CUsbBassControl>(6, 3);
    ASSERT_EQ(bass->SetValue(0, kLevelMinusInfinity), STATUS_SUCCESS);
    auto sets = Requests(0x01, 0x0300);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].data, qyx::usb::Bytes{UCHAR(-48)});  // the minimum, -12 dB
    LONG value = 0;
    bass->GetValue(0, &value);
    // The control reads back the minus infinity it was given, not the minimum it sent.
    EXPECT_EQ(value, kLevelMinusInfinity);

    auto* vendor = Bind<CUsbVendorLevel8>(7, 2);
    device->ClearLog();
    // Channel 0xFFFFFFFF sets every channel: one request each for device channels 1 and 2, and a
    // stored value for each.
    ASSERT_EQ(vendor->SetValue(0xFFFFFFFF, -6 * kDb), STATUS_SUCCESS);
    EXPECT_EQ(Requests(0x01, 0x0201).size(), 1u);
    EXPECT_EQ(Requests(0x01, 0x0202).size(), 1u);
    EXPECT_EQ(StoredLevel(u"Unit07_ 0_0"), -6 * kDb);
    EXPECT_EQ(StoredLevel(u"Unit07_ 0_1"), -6 * kDb);
    ASSERT_EQ(vendor->SetValue(0, kLevelMinusInfinity), STATUS_SUCCESS);
    EXPECT_EQ(vendor->GetValue(0xFFFFFFFF, &value), STATUS_SUCCESS);
    // Unlike bass, this control reads minus infinity back as its −60 dB minimum.
    EXPECT_EQ(value, -60 * kDb);
}

TEST_F(UsbControlsTest, ValuesAreNamedByNodeEndpointTypeAndChannel)
{
    auto* mute = Bind<CUsbMuteControl>(7, 1);
    // The endpoint type forms the middle field of the name, padded with a space to two characters:
    // " 1" for the speaker and "14" for the headset.
    ASSERT_EQ(mute->SetEndpointType(EndpointSpeaker, nullptr), STATUS_SUCCESS);
    ASSERT_EQ(mute->SetValue(0, 1), STATUS_SUCCESS);
    EXPECT_EQ(StoredByte(u"Unit07_ 1_0"), UCHAR{1});
    ASSERT_EQ(mute->SetEndpointType(EndpointHeadSet, nullptr), STATUS_SUCCESS);
    ASSERT_EQ(mute->SetValue(0, 0), STATUS_SUCCESS);
    EXPECT_EQ(StoredByte(u"Unit07_14_0"), UCHAR{0});
    // The value stored under the speaker's name is kept when the headset's is written.
    EXPECT_EQ(StoredByte(u"Unit07_ 1_0"), UCHAR{1});
}

// The values come back from the adapter's settings for new control objects on a new device
// object that has forgotten them, and the start-up apply pass sends them.
TEST_F(UsbControlsTest, ValuesPersistAcrossANewDeviceObject)
{
    auto* mute = Bind<CUsbMuteControl>(3, 1);
    auto* volume = Bind<CUsbVolumeControl>(4, 2);
    ASSERT_EQ(mute->SetValue(0, 1), STATUS_SUCCESS);
    ASSERT_EQ(volume->SetValue(1, -10 * kDb), STATUS_SUCCESS);

    // The test bed and its settings store are not reset, so the values written above are still
    // there for the new controls.
    device = qyx::usb::MakeUac1Headset();  // the device forgot everything
    io.emplace(*device);
    MakeUnit(2, {{1, 1}, {2, 2}});
    mute = Bind<CUsbMuteControl>(3, 1);
    volume = Bind<CUsbVolumeControl>(4, 2);
    UCHAR on = 0;
    LONG level = 0;
    EXPECT_EQ(mute->GetValue(0, &on), STATUS_SUCCESS);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(volume->GetValue(1, &level), STATUS_SUCCESS);
    EXPECT_EQ(level, -10 * kDb);
    // wValue 0x0100 is selector 1 on the master channel: no mute request goes out when the new
    // controls are made.
    EXPECT_TRUE(Requests(0x01, 0x0100).empty()) << "Init sends nothing";
    EXPECT_EQ(mute->ApplyValues(0, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(volume->ApplyValues(1, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(device->Audio().Value(2, 1, 0), qyx::usb::Bytes{1});
    // −10 dB goes out as −10 × 256 on device channel 2, the control's channel 1.
    EXPECT_EQ(device->Audio().SignedValue(2, 2, 2), -10 * 256);
}

TEST_F(UsbControlsTest, EndpointTypeChangeReloadsTheReportedChannelsAndNotifiesOnce)
{
    // Both the volume selector and software selector 0x82 get six channels.
    MakeUnit(2, {{2, 6}, {0x82, 6}});
    device = qyx::usb::MakeUac1SoundCard51();  // volume on six channels
    io.emplace(*device);
    auto* volume = Bind<CUsbVolumeControl>(9, 2);
    auto* software = Bind<CSoftwareVolumeControl>(10, 0x82);
    device->ClearLog();
    ASSERT_EQ(volume->SetEndpointType(EndpointHeadphones, bus), STATUS_SUCCESS);
    RequestMatch sets;
    sets.bRequest = 0x01;
    auto sent = device->Requests(sets);
    // Only two of the six channels are sent after the switch to headphones, and exactly one
    // notification follows.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].setup.wValue, 0x0201);
    EXPECT_EQ(sent[1].setup.wValue, 0x0202);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Code, 1u);
    EXPECT_EQ(notes[0].Count, 1u);
    EXPECT_EQ(notes[0].NodeId, 9u);
    EXPECT_EQ(notes[0].Reserved, 0u);

    device->ClearLog();
    notes.clear();
    ASSERT_EQ(software->SetEndpointType(EndpointHeadphones, bus), STATUS_SUCCESS);
    RequestMatch vendorSets;
    vendorSets.bRequest = 0x01;
    // bmRequestType 0x41 selects host-to-device vendor requests to an interface.
    vendorSets.bmRequestType = 0x41;
    EXPECT_EQ(device->Requests(vendorSets).size(), 2u + 6u);
    // The software control reports two notifications for its switch, where the hardware volume
    // reported one.
    EXPECT_EQ(notes.size(), 2u);
}

TEST_F(UsbControlsTest, RefusedSetsAreReportedAndTheApplyPassGoesOn)
{
    auto* volume = Bind<CUsbVolumeControl>(4, 2);
    auto* vendor = Bind<CUsbVendorSwitch18>(5, 0x90);
    RequestMatch channel1;
    channel1.bRequest = 0x01;
    channel1.wValue = 0x0201;
    // Stalling device channel 1 makes control channel 0 fail.
    device->Stall(channel1);
    EXPECT_EQ(volume->SetValue(0, -kDb), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(StoredLevel(u"Unit04_ 0_0"), std::nullopt) << "a refused level is not kept";
    EXPECT_EQ(volume->SetValue(1, -kDb), STATUS_SUCCESS);
    device->ClearLog();
    // The apply pass still returns success with channel 0 stalled.
    EXPECT_EQ(volume->ApplyValues(0, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(Requests(0x01, 0x0202).size(), 1u) << "channel 1 still sent after channel 0 was refused";

    RequestMatch vendorSet;
    vendorSet.bRequest = 0x01;
    // Selector 0x90, device channel 1, which is control channel 0 of the vendor switch.
    vendorSet.wValue = 0x9001;
    device->Stall(vendorSet);
    EXPECT_EQ(vendor->SetValue(0, 1), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(StoredByte(u"Unit05_ 0_0"), std::nullopt);
    EXPECT_EQ(vendor->SetValue(1, 1), STATUS_SUCCESS);
    EXPECT_EQ(StoredByte(u"Unit05_ 0_1"), UCHAR{1});
}

TEST_F(UsbControlsTest, VendorSwitch23IsOnlyStored)
{
    auto* vendor = Bind<CUsbVendorSwitch23>(6, 0x8D);
    device->ClearLog();
    ASSERT_EQ(vendor->SetValue(1, 1), STATUS_SUCCESS);
    // This switch sends no request at all; the value only goes to the settings store.
    EXPECT_TRUE(device->Log().empty());
    EXPECT_EQ(StoredByte(u"Unit06_ 0_1"), UCHAR{1});
}

TEST_F(UsbControlsTest, VolumeRefreshWithNothingNewReportsNoChange)
{
    auto* volume = Bind<CUsbVolumeControl>(4, 2);
    // −1 dB − 100 goes out as whole steps toward zero, −256 steps (−1 dB), while the control keeps
    // −65636.
    ASSERT_EQ(volume->SetValue(0, -kDb - 100), STATUS_SUCCESS);  // device holds -1 dB
    ASSERT_EQ(volume->SetValue(1, -kDb), STATUS_SUCCESS);
    // The stored channel 0 is overwritten with +1 dB behind the control's back.
    AccessSetting(bed->Fdo(), SettingsWrite, const_cast<LONG*>(&kDb), sizeof(LONG), u"Unit04_ 0_0");
    // The device still holds exactly what was sent, so the refresh finds nothing new, returns
    // STATUS_UNSUCCESSFUL and leaves the overwritten setting.
    EXPECT_EQ(volume->StoreValues(0, nullptr), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(StoredLevel(u"Unit04_ 0_0"), kDb) << "nothing written";
    // The bytes are little-endian: 0xFD00 is −768 in 1/256 dB, which is −3 dB.
    device->Audio().SetValue(2, 2, 1, {0x00, 0xFD});  // -3 dB from the device itself
    EXPECT_EQ(volume->StoreValues(0, nullptr), STATUS_UNSUCCESSFUL) << "channel 1 is unchanged";
    LONG value = 0;
    volume->GetValue(0, &value);
    // Even with the failing status, channel 0 takes the device's value and stores it.
    EXPECT_EQ(value, -3 * kDb);
    EXPECT_EQ(StoredLevel(u"Unit04_ 0_0"), -3 * kDb);
}

// A refresh takes what the device holds now: the switch and the volume keep and store the
// device's own values.
TEST_F(UsbControlsTest, RefreshKeepsAndStoresTheDevicesOwnValues)
{
    auto* mute = Bind<CUsbMuteControl>(7, 1);
    auto* volume = Bind<CUsbVolumeControl>(4, 2);
    device->Audio().SetValue(2, 1, 0, {0x01});        // muted on the device itself
    device->Audio().SetValue(2, 2, 1, {0x00, 0xFD});  // -3 dB
    device->Audio().SetValue(2, 2, 2, {0x00, 0xFA});  // -6 dB
    // Here the refresh finds something new and reports success.
    EXPECT_EQ(mute->StoreValues(0, nullptr), STATUS_SUCCESS);
    UCHAR on = 0;
    EXPECT_EQ(mute->GetValue(0, &on), STATUS_SUCCESS);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(StoredByte(u"Unit07_ 0_0"), UCHAR{1});
    EXPECT_EQ(volume->StoreValues(0, nullptr), STATUS_SUCCESS);
    const LONG expected[] = {-3 * kDb, -6 * kDb};
    for (ULONG channel = 0; channel < 2; ++channel) {
        LONG level = 0;
        EXPECT_EQ(volume->GetValue(channel, &level), STATUS_SUCCESS);
        EXPECT_EQ(level, expected[channel]) << channel;
    }
    EXPECT_EQ(StoredLevel(u"Unit04_ 0_0"), -3 * kDb);
    EXPECT_EQ(StoredLevel(u"Unit04_ 0_1"), -6 * kDb);
}

TEST_F(UsbControlsTest, SoftwareVolumeScalesTheSelectedPathOfABlock)
{
    // Selector 0x82 gets two gains from the unit's map.
    auto* software = Bind<CSoftwareVolumeControl>(8, 0x82);
    // Its reserved slots succeed, as do starting, resetting and stopping the stream.
    IAudioProcessor* processor = software;
    EXPECT_EQ(processor->ReservedOne(), STATUS_SUCCESS);
    EXPECT_EQ(processor->ReservedTwo(), STATUS_SUCCESS);
    EXPECT_EQ(processor->Start(nullptr), STATUS_SUCCESS);
    EXPECT_EQ(processor->Reset(), STATUS_SUCCESS);
    EXPECT_EQ(processor->Stop(), STATUS_SUCCESS);
    ASSERT_EQ(software->SetValue(0, -20 * kDb), STATUS_SUCCESS);
    // −20 dB is an amplitude gain of 10^(−20/20) = 0.1, and channel 1 keeps unity gain.
    EXPECT_FLOAT_EQ(software->Gain(0), 0.1f);
    EXPECT_FLOAT_EQ(software->Gain(1), 1.0f);
    auto* engine = new (NonPagedPoolNx, PoolTag("Stre")) CStreamEngine(nullptr, 1);
    engine->AddRef();
    ASSERT_EQ(engine->Init(0), STATUS_SUCCESS);
    ASSERT_EQ(engine->AllocateDspBuffers(), STATUS_SUCCESS);
    ASSERT_EQ(engine->AddPathUnit(software), STATUS_SUCCESS);
    EngineFormat format = {};
    format.Format.wFormatTag = WAVE_FORMAT_PCM;
    format.Format.nChannels = 2;
    format.Format.wBitsPerSample = 16;
    format.Format.nBlockAlign = 4;
    engine->SetCurrentFormat(format);
    // The block holds 600 stereo frames of 16-bit samples, which is 2400 bytes at 4 bytes per
    // frame.
    std::vector<int16_t> block(2 * 600, 10000);
    ASSERT_EQ(engine->ProcessAll(block.data(), 2400), STATUS_SUCCESS);
    // The left samples drop from 10000 to about 1000 and the right ones stay at 10000; index 1198
    // is the left sample of the last frame.
    EXPECT_NEAR(block[0], 1000, 1);
    EXPECT_EQ(block[1], 10000);
    EXPECT_NEAR(block[1198], 1000, 1);

    // A format with more channels than the control has gains: the others pass untouched.
    EngineFormat six = format;
    six.Format.nChannels = 6;
    // Six planes of four float samples each, with the two unused pointer slots left null.
    std::vector<std::vector<FLOAT>> planes(6, std::vector<FLOAT>(4, 1.0f));
    FLOAT* data[8] = {};
    for (int c = 0; c < 6; ++c)
        data[c] = planes[c].data();
    ASSERT_EQ(software->Process(&six, data, 4), STATUS_SUCCESS);
    EXPECT_FLOAT_EQ(planes[0][0], 0.1f);
    // Plane 5 is past the control's two gains, so it is left as it was.
    EXPECT_FLOAT_EQ(planes[5][3], 1.0f);

    // Another input of the selector is chosen: this path is left alone.
    software->SetInputIndex(1);
    // Input index 1 does not match selected input 2, so processing skips this path.
    software->SetSelectedInput(2);
    std::vector<int16_t> other(2 * 4, 10000);
    // 16 bytes are 4 stereo frames.
    ASSERT_EQ(engine->ProcessAll(other.data(), 16), STATUS_SUCCESS);
    EXPECT_EQ(other, std::vector<int16_t>(8, 10000));
    engine->Release();
}

// The vendor-25 node sends its byte on channel 0 of its selector and hands changes to the
// stream path through its snapshot.
TEST_F(UsbControlsTest, VendorNode25HandsChangesToTheStreamPath)
{
    auto* node = new (NonPagedPoolNx, PoolTag("test")) CUsbVendorNode25(nullptr, 11);
    node->AddRef();
    ASSERT_EQ(node->Init(unit, bed->Fdo(), 0x8C), STATUS_SUCCESS);
    ASSERT_EQ(node->SetValue(3), STATUS_SUCCESS);
    // Selector 0x8C on channel 0 gives wValue 0x8C00.
    auto sets = Requests(0x01, 0x8C00);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].urbFunction, URB_FUNCTION_VENDOR_INTERFACE);
    EXPECT_EQ(sets[0].data, qyx::usb::Bytes{3});
    // This node's setting name has no endpoint-type or channel field.
    EXPECT_EQ(StoredByte(u"Unit11_"), UCHAR{3});
    // The snapshot keeps its old value until TakeValueSnapshot copies the current one.
    EXPECT_EQ(node->Snapshot(), 0u);
    node->TakeValueSnapshot();
    EXPECT_EQ(node->Snapshot(), 3u);
    // The change flag is reported once and then cleared.
    EXPECT_TRUE(node->TakeEffectChange());
    EXPECT_FALSE(node->TakeEffectChange());
    PVOID processor = nullptr;
    ASSERT_EQ(node->QueryInterface(IID_IAudioProcessor, &processor), STATUS_SUCCESS);
    // The query added a reference, which is released here before the node itself.
    static_cast<IAudioProcessor*>(processor)->Release();
    node->Release();
}

}  // namespace
