// The PortCls model's contract, driven through the audio-engine client against a fake adapter.
#include <gtest/gtest.h>
#include <kmodel.h>

#include "AudioEngineClient.h"
#include "fake_adapter.h"
#include "pcmodel.h"

using audioengine::Filter;
using audioengine::Pin;

namespace {

constexpr ULONG kVolumeNode = 0;
constexpr ULONG kMuteNode = 1;

// Each test gets a freshly loaded fake driver with one plugged device. Teardown removes it and
// checks that nothing the model or the fake tracks is left behind, so no state carries over into
// the next test.
class PortClsTest : public ::testing::Test {
protected:
    // The failure handler is installed first so that any model complaint during load or plug
    // becomes a test failure. The fake's log and topology-failure switch are process-wide, so they
    // are reset here because they would otherwise keep the previous test's values.
    void SetUp() override
    {
        previous_ = kmodel::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
        fake::Log().clear();
        fake::FailTopologyInit(false);
        driver_ = kmodel::LoadDriver(u"QyxFakeAudio", fake::DriverEntry);
        kmodel::DeviceDescription description;
        description.hardwareIds = {u"USB\\VID_0D8C&PID_0014&REV_0100", u"USB\\VID_0D8C&PID_0014"};
        description.instanceId = u"5&1a2b3c4d&0&2";
        // The PDO gets two hardware IDs, most specific first. The registry test later reads
        // DevicePropertyHardwareID back and expects the first one.
        pdo_ = kmodel::CreatePdo(nullptr, description);
        // A fatal failure here stops the test body from running, since no device would be bound to
        // the driver.
        ASSERT_EQ(STATUS_SUCCESS, kmodel::PlugDevice(pdo_, driver_));
    }

    void TearDown() override
    {
        // pdo_ is null when a test has already removed the device itself. Removal always comes
        // before unloading the driver.
        if (pdo_) kmodel::RemoveDevice(pdo_);
        kmodel::UnloadDriver(driver_);
        // After removal and unload, the fake's count of live miniport and stream objects must be
        // back to zero. The leak check and both model resets follow so the next test starts empty,
        // and the saved failure handler is restored last.
        EXPECT_EQ(0, fake::LiveObjects().load()) << "miniports or streams not released";
        kmodel::CheckNoLeaks();
        pcmodel::Reset();
        kmodel::Reset();
        kmodel::SetFailureHandler(previous_);
    }

    // Looks up the subdevices in a category, expects exactly one, and opens the first. When none
    // is found it records a failure and returns a null filter, which is why every caller follows
    // with ASSERT_TRUE.
    std::unique_ptr<Filter> Open(const GUID& category)
    {
        std::vector<pcmodel::SubdeviceInfo> found = audioengine::Subdevices(category);
        EXPECT_EQ(1u, found.size());
        std::unique_ptr<Filter> filter;
        if (!found.empty()) {
            EXPECT_EQ(STATUS_SUCCESS, Filter::Open(found[0], &filter));
        }
        return filter;
    }

    // Builds a default wave format with only the processing mode set to RAW, the one mode pin 0
    // reports. It then creates a pin on filter pin 0, and a failed create leaves the returned
    // pointer empty.
    std::unique_ptr<Pin> CreateRenderPin(Filter* wave)
    {
        audioengine::WaveFormatSpec formatSpec;
        formatSpec.processingMode = &AUDIO_SIGNALPROCESSINGMODE_RAW;
        std::unique_ptr<Pin> pin;
        EXPECT_EQ(STATUS_SUCCESS, wave->CreatePin(0, audioengine::MakeWaveFormat(formatSpec), &pin));
        return pin;
    }

    // The handler that was installed before SetUp, put back in TearDown.
    kmodel::FailureHandler previous_;
    PDRIVER_OBJECT driver_ = nullptr;
    PDEVICE_OBJECT pdo_ = nullptr;
};

TEST_F(PortClsTest, SubdevicesAreFoundByCategoryAndDescribeTheirTopology)
{
    // KSCATEGORY_AUDIO lists both the topology and the wave filter, while the render category
    // holds only the wave filter.
    EXPECT_EQ(2u, audioengine::Subdevices(KSCATEGORY_AUDIO).size());
    ASSERT_EQ(1u, audioengine::Subdevices(KSCATEGORY_RENDER).size());
    EXPECT_EQ(u"SPKOut00Wave", audioengine::Subdevices(KSCATEGORY_RENDER)[0].name);

    auto topology = Open(KSCATEGORY_TOPOLOGY);
    ASSERT_TRUE(topology);
    ULONG pins = 0;
    EXPECT_EQ(STATUS_SUCCESS, topology->PinCount(&pins));
    EXPECT_EQ(2u, pins);
    std::vector<GUID> nodes;
    ASSERT_EQ(STATUS_SUCCESS, topology->Nodes(&nodes));
    ASSERT_EQ(2u, nodes.size());
    EXPECT_TRUE(IsEqualGUID(KSNODETYPE_VOLUME, nodes[0]));
    std::vector<KSTOPOLOGY_CONNECTION> connections;
    ASSERT_EQ(STATUS_SUCCESS, topology->Connections(&connections));
    // Three connections, the first starting from the filter itself (KSFILTER_NODE) rather than
    // from a node.
    ASSERT_EQ(3u, connections.size());
    EXPECT_EQ(KSFILTER_NODE, connections[0].FromNode);
    KSPIN_DATAFLOW flow;
    EXPECT_EQ(STATUS_SUCCESS, topology->PinDataFlow(1, &flow));
    EXPECT_EQ(KSPIN_DATAFLOW_OUT, flow);
    GUID category;
    EXPECT_EQ(STATUS_SUCCESS, topology->PinCategory(1, &category));
    EXPECT_TRUE(IsEqualGUID(KSNODETYPE_SPEAKER, category));

    // The wave filter's bridge pin leads to the topology filter's pin 0.
    auto wave = Open(KSCATEGORY_RENDER);
    ASSERT_TRUE(wave);
    std::u16string link;
    // 99 is a sentinel, so the expectation proves the call actually wrote pin 0 rather than
    // leaving the value untouched.
    ULONG otherPin = 99;
    ASSERT_EQ(STATUS_SUCCESS, wave->PinPhysicalConnection(1, &link, &otherPin));
    EXPECT_EQ(0u, otherPin);
    std::u16string topologyLink;
    // The expected link is the symbolic link of the subdevice registered as "Topo", found by name
    // in the audio category.
    for (const pcmodel::SubdeviceInfo& info : audioengine::Subdevices(KSCATEGORY_AUDIO))
        if (info.name == u"Topo") topologyLink = info.symbolicLink;
    EXPECT_FALSE(topologyLink.empty());
    EXPECT_EQ(topologyLink, link);
    std::vector<GUID> modes;
    ASSERT_EQ(STATUS_SUCCESS, wave->PinProcessingModes(0, &modes));
    ASSERT_EQ(1u, modes.size());
    EXPECT_TRUE(IsEqualGUID(AUDIO_SIGNALPROCESSINGMODE_RAW, modes[0]));
}

TEST_F(PortClsTest, NodePropertyRoundTripCarriesTheChannelAfterKsNodeProperty)
{
    auto topology = Open(KSCATEGORY_TOPOLOGY);
    ASSERT_TRUE(topology);
    // -5 << 16 is -327680. KS audio volume levels are 16.16 fixed-point decibels, so this sets
    // channel 1 to -5 dB.
    EXPECT_EQ(STATUS_SUCCESS,
              topology->SetNodeChannelValue(kVolumeNode, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, 1, -5 << 16));
    EXPECT_EQ(kVolumeNode, fake::LastRequest().node);
    EXPECT_EQ(8u, fake::LastRequest().instanceSize);  // Channel and Reserved of KSNODEPROPERTY_AUDIO_CHANNEL
    EXPECT_EQ(1u, fake::LastRequest().firstInstanceWord);
    LONG value = 0;
    EXPECT_EQ(STATUS_SUCCESS,
              topology->GetNodeChannelValue(kVolumeNode, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, 1, &value));
    EXPECT_EQ(-5 << 16, value);
    // Channel 0 was never set and reads 0, which shows values are kept per channel.
    EXPECT_EQ(STATUS_SUCCESS,
              topology->GetNodeChannelValue(kVolumeNode, KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, 0, &value));
    EXPECT_EQ(0, value);
}

TEST_F(PortClsTest, RequestsThatNameNoItemOrNodeFail)
{
    auto topology = Open(KSCATEGORY_TOPOLOGY);
    ASSERT_TRUE(topology);
    LONG value = 0;
    struct Case {
        ULONG node;
        ULONG id;
        NTSTATUS expected;
    } cases[] = {
        {kVolumeNode, KSPROPERTY_AUDIO_BASS, STATUS_NOT_FOUND},       // no such item on the node
        {7, KSPROPERTY_AUDIO_VOLUMELEVEL, STATUS_INVALID_PARAMETER},  // no such node
    };
    // An unknown item on a real node gives STATUS_NOT_FOUND, and an unknown node gives
    // STATUS_INVALID_PARAMETER. c.id is streamed so a failing case can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, topology->GetNodeChannelValue(c.node, KSPROPSETID_Audio, c.id, 0, &value)) << c.id;
    // A request shorter than KSNODEPROPERTY is refused before any handler sees it.
    KSPROPERTY bare = {
        {{KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY}}};
    // The property length passed is sizeof(KSPROPERTY), so the node field that a topology request
    // needs is missing.
    EXPECT_EQ(STATUS_INVALID_PARAMETER, topology->Property(&bare, sizeof(bare), &value, sizeof(value)));
}

TEST_F(PortClsTest, BasicSupportComesFromTheHandlerOrFromPortCls)
{
    auto topology = Open(KSCATEGORY_TOPOLOGY);
    ASSERT_TRUE(topology);
    LONG channel[2] = {0, 0};
    ULONG access = 0, returned = 0;
    EXPECT_EQ(STATUS_SUCCESS, topology->NodeProperty(KSPROPERTY_TYPE_BASICSUPPORT, kVolumeNode, KSPROPSETID_Audio,
                                                     KSPROPERTY_AUDIO_VOLUMELEVEL, channel, sizeof(channel), &access,
                                                     sizeof(access), &returned));
    // The volume handler answered basic support itself: the access word is its answer, and
    // LastRequest's verb shows the request reached it.
    EXPECT_EQ(0x203u, access);
    EXPECT_EQ(KSPROPERTY_TYPE_BASICSUPPORT, fake::LastRequest().verb);

    // Mute's item has no basic support: PortCls describes its access itself.
    KSPROPERTY_DESCRIPTION description = {};
    // description starts zeroed, so the AccessFlags check reads only what PortCls wrote.
    EXPECT_EQ(STATUS_SUCCESS,
              topology->NodeProperty(KSPROPERTY_TYPE_BASICSUPPORT, kMuteNode, KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE,
                                     channel, sizeof(channel), &description, sizeof(description), &returned));
    // Exactly one KSPROPERTY_DESCRIPTION is returned, with nothing after it.
    EXPECT_EQ(ULONG(sizeof(KSPROPERTY_DESCRIPTION)), returned);
    EXPECT_EQ(ULONG(KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET), description.AccessFlags);
}

TEST_F(PortClsTest, FilterPropertyCarriesThePinAfterKsPropertyWithTheSizeQuery)
{
    auto topology = Open(KSCATEGORY_TOPOLOGY);
    ASSERT_TRUE(topology);
    ULONG needed = 0;
    // No buffer and length 0 form the size query. It must fail with STATUS_BUFFER_OVERFLOW while
    // reporting in needed the size of a KSMULTIPLE_ITEM header plus one KSJACK_DESCRIPTION.
    EXPECT_EQ(STATUS_BUFFER_OVERFLOW,
              topology->PinProperty(KSPROPERTY_TYPE_GET, 1, KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, nullptr, 0,
                                    nullptr, 0, &needed));
    EXPECT_EQ(ULONG(sizeof(KSMULTIPLE_ITEM) + sizeof(KSJACK_DESCRIPTION)), needed);
    // Pin properties are filter-level, so the handler sees KSFILTER_NODE as the node.
    EXPECT_EQ(KSFILTER_NODE, fake::LastRequest().node);
    EXPECT_EQ(1u, fake::LastRequest().firstInstanceWord);  // KSP_PIN's PinId
    std::vector<UCHAR> answer(needed);
    ULONG returned = 0;
    ASSERT_EQ(STATUS_SUCCESS,
              topology->PinProperty(KSPROPERTY_TYPE_GET, 1, KSPROPSETID_Jack, KSPROPERTY_JACK_DESCRIPTION, nullptr, 0,
                                    answer.data(), needed, &returned));
    EXPECT_EQ(needed, returned);
    KSJACK_DESCRIPTION jack;
    // The jack description follows the KSMULTIPLE_ITEM header, so it is copied from that offset
    // into an aligned local.
    std::memcpy(&jack, answer.data() + sizeof(KSMULTIPLE_ITEM), sizeof(jack));
    EXPECT_EQ(0x00FF00u, jack.Color);
}

TEST_F(PortClsTest, ControlChangeEventOnANodeIsSignalledOnlyForThatNode)
{
    auto topology = Open(KSCATEGORY_TOPOLOGY);
    ASSERT_TRUE(topology);
    std::unique_ptr<audioengine::ControlEvent> volume, mute;
    ASSERT_EQ(STATUS_SUCCESS,
              topology->EnableEvent(KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE, kVolumeNode, &volume));
    ASSERT_EQ(STATUS_SUCCESS,
              topology->EnableEvent(KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE, kMuteNode, &mute));
    // Enabling an event does not signal it.
    EXPECT_FALSE(volume->Signalled());

    fake::RaiseControlChange(kVolumeNode);
    EXPECT_TRUE(volume->Signalled());
    EXPECT_FALSE(mute->Signalled());

    // Disabled events are no longer on the port's list.
    volume.reset();
    // With the volume event disabled, raising a volume change again must leave mute unsignalled.
    fake::RaiseControlChange(kVolumeNode);
    EXPECT_FALSE(mute->Signalled());
    std::unique_ptr<audioengine::ControlEvent> missing;
    // An event id the port does not list for this set is refused with STATUS_NOT_FOUND.
    EXPECT_EQ(STATUS_NOT_FOUND, topology->EnableEvent(KSEVENTSETID_AudioControlChange, 5, kVolumeNode, &missing));
}

TEST_F(PortClsTest, RenderPinIsCreatedRunAndClosedStepByStep)
{
    auto wave = Open(KSCATEGORY_RENDER);
    ASSERT_TRUE(wave);

    // The engine's intersection: a size query, then the format.
    KSDATARANGE_AUDIO wanted = {{{{sizeof(KSDATARANGE_AUDIO), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO,
                                   KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX}}},
                                2,
                                16,
                                16,
                                8000,
                                96000};
    std::vector<UCHAR> format;
    // The wanted range allows up to 2 channels, 16 bits and 8000–96000 Hz. The intersection picks
    // 48000 from it and returns a whole KSDATAFORMAT_WAVEFORMATEXTENSIBLE.
    ASSERT_EQ(STATUS_SUCCESS, wave->Intersect(0, &wanted.DataRange, &format));
    ASSERT_EQ(sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE), format.size());
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE chosen;
    std::memcpy(&chosen, format.data(), sizeof(chosen));
    EXPECT_EQ(48000u, chosen.WaveFormatExt.Format.nSamplesPerSec);

    std::unique_ptr<Pin> pin;
    ASSERT_EQ(STATUS_SUCCESS, wave->CreatePin(0, format, &pin));
    // The fake logs the format size it received: 104 bytes, the 64-byte KSDATAFORMAT plus the
    // 40-byte WAVEFORMATEXTENSIBLE.
    EXPECT_EQ("new stream pin 0 render size 104", fake::Log().back());
    std::unique_ptr<Pin> second;
    // While the first stream is open, a second instance on pin 0 is refused with
    // STATUS_INSUFFICIENT_RESOURCES, and PinInstances still counts one.
    EXPECT_EQ(STATUS_INSUFFICIENT_RESOURCES, wave->CreatePin(0, format, &second));
    KSPIN_CINSTANCES instances = {};
    EXPECT_EQ(STATUS_SUCCESS, wave->PinInstances(0, &instances));
    EXPECT_EQ(1u, instances.CurrentCount);

    // Asks for 4096 bytes with 2 notifications. The stream keeps the notification count, which is
    // read back through the fake.
    ASSERT_EQ(STATUS_SUCCESS, pin->AllocateBuffer(4096, 2));
    EXPECT_EQ(4096u, pin->BufferSize());
    EXPECT_EQ(2u, fake::StreamNotifications());
    const UCHAR samples[4] = {1, 2, 3, 4};
    // Writing 4 bytes at offset 4094 of a 4096-byte buffer puts 1 and 2 at 4094 and 4095 and wraps
    // 3 and 4 to offsets 0 and 1, which the two checks read.
    pin->Write(4094, samples, sizeof(samples));  // wraps at the end of the buffer
    EXPECT_EQ(3, fake::StreamBuffer()[0]);
    EXPECT_EQ(2, fake::StreamBuffer()[4095]);

    // A user-mode event in the current process, registered with the pin so that CompletePacket can
    // signal it. It is closed at the end of the test.
    HANDLE event = kmodel::CreateUserEvent(kmodel::CurrentProcess());
    ASSERT_EQ(STATUS_SUCCESS, pin->RegisterNotificationEvent(event));
    BOOL supported = FALSE;
    EXPECT_EQ(STATUS_SUCCESS, pin->QueryNotificationSupport(&supported));
    EXPECT_TRUE(supported);

    // The log is cleared so it holds only the transitions that Run causes.
    fake::Log().clear();
    ASSERT_EQ(STATUS_SUCCESS, pin->Run());
    // Run steps through every intermediate state, STOP to ACQUIRE to PAUSE to RUN, so the stream
    // sees states 1, 2 and 3 in order and never a jump.
    EXPECT_EQ((std::vector<std::string>{"stream state 1", "stream state 2", "stream state 3"}), fake::Log());
    KSSTATE state;
    EXPECT_EQ(STATUS_SUCCESS, pin->GetState(&state));
    EXPECT_EQ(KSSTATE_RUN, state);

    // Completing a packet at play offset 2048, half the buffer, signals the registered event,
    // moves the position and counts one packet.
    fake::CompletePacket(2048);
    EXPECT_TRUE(kmodel::IsUserEventSignalled(kmodel::CurrentProcess(), event));
    KSAUDIO_POSITION position = {};
    EXPECT_EQ(STATUS_SUCCESS, pin->Position(&position));
    EXPECT_EQ(2048u, position.PlayOffset);
    ULONG packets = 0;
    EXPECT_EQ(STATUS_SUCCESS, pin->PacketCount(&packets));
    EXPECT_EQ(1u, packets);
    KSRTAUDIO_HWLATENCY latency = {};
    EXPECT_EQ(STATUS_SUCCESS, pin->HwLatency(&latency));
    // The hardware latency comes from the fake stream's answer.
    EXPECT_EQ(32u, latency.FifoSize);
    EXPECT_EQ(STATUS_SUCCESS, pin->SetWritePacket(1));
    // Reallocating the buffer while running is refused with STATUS_INVALID_DEVICE_STATE.
    EXPECT_EQ(STATUS_INVALID_DEVICE_STATE, pin->AllocateBuffer(8192));

    // Closing a running pin walks it back to STOP, frees the buffer and releases the stream.
    fake::Log().clear();
    pin.reset();
    // Each state is walked back down one step at a time, and the buffer is freed before the stream
    // is released.
    EXPECT_EQ((std::vector<std::string>{"stream state 2", "stream state 1", "stream state 0", "buffer freed",
                                        "stream released"}),
              fake::Log());
    // The event handle is closed only after the pin that had it registered is gone.
    kmodel::CloseUserHandle(kmodel::CurrentProcess(), event);
}

TEST_F(PortClsTest, PinCreateRefusesBadRequests)
{
    auto wave = Open(KSCATEGORY_RENDER);
    ASSERT_TRUE(wave);
    std::vector<UCHAR> good = audioengine::MakeWaveFormat({});
    std::vector<UCHAR> video = good;
    // MajorFormat is set to a subtype GUID rather than an audio major type, so no range matches
    // and STATUS_NO_MATCH is expected.
    reinterpret_cast<KSDATAFORMAT*>(video.data())->MajorFormat = KSDATAFORMAT_SUBTYPE_ANALOG;
    // 90 bytes is 14 short of the 104 that its FormatSize field claims.
    std::vector<UCHAR> truncated(good.begin(), good.begin() + 90);  // FormatSize says 104
    std::vector<UCHAR> badAttributes = good;
    // KSDATAFORMAT_ATTRIBUTES promises an attribute list after the format, which the buffer does
    // not contain.
    reinterpret_cast<KSDATAFORMAT*>(badAttributes.data())->Flags |= KSDATAFORMAT_ATTRIBUTES;  // no list follows
    struct Case {
        ULONG pin;
        const std::vector<UCHAR>* format;
        NTSTATUS expected;
    } cases[] = {
        {1, &good, STATUS_INVALID_DEVICE_REQUEST},  // the bridge pin cannot be instantiated
        {2, &good, STATUS_INVALID_PARAMETER},       // no such pin
        {0, &video, STATUS_NO_MATCH},
        {0, &truncated, STATUS_INVALID_PARAMETER},
        {0, &badAttributes, STATUS_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Pin> pin;
        EXPECT_EQ(c.expected, wave->CreatePin(c.pin, *c.format, &pin)) << "pin " << c.pin;
        // Every refused create must leave the pin pointer empty, and after all cases no stream may
        // exist.
        EXPECT_FALSE(pin);
    }
    EXPECT_EQ(nullptr, fake::CurrentStream());
}

// A state value from the caller is a raw number: values beyond RUN are refused before they are
// taken as a KSSTATE (the sanitizer tree reports the load of an out-of-range enum).
TEST_F(PortClsTest, OutOfRangeStatesAreRefused)
{
    auto wave = Open(KSCATEGORY_RENDER);
    ASSERT_TRUE(wave);
    std::unique_ptr<Pin> pin;
    ASSERT_EQ(STATUS_SUCCESS, wave->CreatePin(0, audioengine::MakeWaveFormat({}), &pin));
    // 4 is one past KSSTATE_RUN (3); 0x80000000 and 0xFFFFFFFF are the high-bit and all-ones
    // values.
    for (ULONG raw : {4u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(STATUS_INVALID_PARAMETER,
                  pin->Set(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, &raw, sizeof(raw)))
            << raw;
    }
    // state starts as RUN, so the read proves the pin reports STOP, untouched by the refused sets.
    KSSTATE state = KSSTATE_RUN;
    EXPECT_EQ(STATUS_SUCCESS, pin->GetState(&state));
    EXPECT_EQ(KSSTATE_STOP, state);
}

// The format helper takes any channel count and width without overflow (the sanitizer tree
// reports a signed overflow); the fields wrap to their own widths.
TEST(AudioEngineClientTest, FormatHelperTakesTheWidestValues)
{
    std::vector<UCHAR> format = audioengine::MakeWaveFormat({65535, 0xFFFFFFFF, 65535, 65535});
    ASSERT_EQ(sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE), format.size());
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE wave;
    std::memcpy(&wave, format.data(), sizeof(wave));
    EXPECT_EQ(65535, wave.WaveFormatExt.Format.nChannels);
    // 65535 * 65535 / 8 is 536854528, which does not fit in 16 bits; as a WORD it is 49152. It is
    // computed in unsigned long long so the expectation itself cannot overflow.
    EXPECT_EQ(WORD(65535ull * 65535 / 8), wave.WaveFormatExt.Format.nBlockAlign);
    // DataFormat.SampleSize must carry the same truncated block alignment.
    EXPECT_EQ(wave.WaveFormatExt.Format.nBlockAlign, wave.DataFormat.SampleSize);
}

TEST_F(PortClsTest, PowerChangesReachAdapterAndMiniportsInAFixedOrder)
{
    fake::Log().clear();
    // Going down, the miniports (topology, then wave) are told before the adapter. Coming back to
    // D0, the adapter is told first, then the miniports in the same order.
    ASSERT_EQ(STATUS_SUCCESS, kmodel::SetDevicePower(pdo_, PowerDeviceD2));
    ASSERT_EQ(STATUS_SUCCESS, kmodel::SetDevicePower(pdo_, PowerDeviceD0));
    EXPECT_EQ(
        (std::vector<std::string>{"topology D2", "wave D2", "adapter D2", "adapter D0", "topology D0", "wave D0"}),
        fake::Log());
    DEVICE_CAPABILITIES capabilities = {};
    capabilities.Size = sizeof(capabilities);
    EXPECT_EQ(STATUS_SUCCESS, kmodel::QueryCapabilities(pdo_, &capabilities));
    // The device reports D2 support, consistent with the D2 transition above succeeding.
    EXPECT_EQ(1u, capabilities.DeviceD2);
}

TEST_F(PortClsTest, SubdevicesComeAndGoAtRunTimeUnderTheSameName)
{
    PVOID unregister = nullptr;
    ASSERT_EQ(STATUS_SUCCESS, fake::WavePort()->QueryInterface(IID_IUnregisterSubdevice, &unregister));
    auto unregisterSubdevice = static_cast<IUnregisterSubdevice*>(unregister);
    // The first unregister succeeds and the second finds nothing, after which the render category
    // is empty.
    EXPECT_EQ(STATUS_SUCCESS, unregisterSubdevice->UnregisterSubdevice(fake::Fdo(), fake::WavePort()));
    EXPECT_EQ(STATUS_NOT_FOUND, unregisterSubdevice->UnregisterSubdevice(fake::Fdo(), fake::WavePort()));
    unregisterSubdevice->Release();
    EXPECT_TRUE(audioengine::Subdevices(KSCATEGORY_RENDER).empty());

    PUNKNOWN port = nullptr;
    // Reinstalling under the original name works once the old subdevice is gone.
    ASSERT_EQ(STATUS_SUCCESS, fake::InstallWave(fake::Fdo(), u"SPKOut00Wave", &port));
    EXPECT_EQ(1u, audioengine::Subdevices(KSCATEGORY_RENDER).size());
    PUNKNOWN duplicate = nullptr;
    // Names compare case-insensitively, so "spkout00wave" collides with "SPKOut00Wave".
    EXPECT_EQ(STATUS_OBJECT_NAME_COLLISION, fake::InstallWave(fake::Fdo(), u"spkout00wave", &duplicate));
    port->Release();
}

TEST_F(PortClsTest, AnAdapterHoldsAtMostItsSubdeviceLimit)
{
    std::vector<PUNKNOWN> ports;
    NTSTATUS status = STATUS_SUCCESS;
    // Names run ExtraA, ExtraB and so on, and the loop stops at the first failed install.
    for (int i = 0; NT_SUCCESS(status); ++i) {  // two are registered at start; the limit is 20
        std::u16string name = u"Extra" + std::u16string(1, char16_t(u'A' + i));
        PUNKNOWN port = nullptr;
        status = fake::InstallWave(fake::Fdo(), name.c_str(), &port);
        if (NT_SUCCESS(status)) ports.push_back(port);
    }
    EXPECT_EQ(STATUS_INSUFFICIENT_RESOURCES, status);
    // 20 minus the 2 start-up subdevices leaves room for 18, ExtraA through ExtraR. The 19th,
    // ExtraS, fails.
    EXPECT_EQ(18u, ports.size());
    for (PUNKNOWN port : ports)
        port->Release();
}

TEST_F(PortClsTest, BridgePinsIntersectWithPortClsDefault)
{
    auto topology = Open(KSCATEGORY_TOPOLOGY);
    ASSERT_TRUE(topology);
    // A wildcard audio range, offered to the topology filter's bridge pin 0.
    KSDATARANGE analog = {{{sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_WILDCARD,
                            KSDATAFORMAT_SPECIFIER_WILDCARD}}};
    std::vector<UCHAR> format;
    ASSERT_EQ(STATUS_SUCCESS, topology->Intersect(0, &analog, &format));
    ASSERT_EQ(sizeof(KSDATAFORMAT), format.size());
    KSDATAFORMAT result;
    std::memcpy(&result, format.data(), sizeof(result));
    // The default answer for a bridge pin is a bare KSDATAFORMAT with the analog subformat and no
    // wave format after it.
    EXPECT_TRUE(IsEqualGUID(KSDATAFORMAT_SUBTYPE_ANALOG, result.SubFormat));
    KSDATARANGE video = analog;
    // The major format is set to a PCM subtype GUID, not an audio major type, so nothing matches.
    video.MajorFormat = KSDATAFORMAT_SUBTYPE_PCM;
    EXPECT_EQ(STATUS_NO_MATCH, topology->Intersect(0, &video, &format));
}

TEST_F(PortClsTest, FailingMiniportInitFailsPortInit)
{
    fake::FailTopologyInit(true);
    int live = fake::LiveObjects().load();
    PUNKNOWN port = nullptr;
    EXPECT_EQ(STATUS_DEVICE_CONFIGURATION_ERROR, fake::InstallTopology(fake::Fdo(), u"Topo2", &port));
    EXPECT_EQ(1u, audioengine::Subdevices(KSCATEGORY_TOPOLOGY).size());
    // The live count is unchanged after the failed install, so the miniport created for it was
    // released. The topology category still holds only the original filter.
    EXPECT_EQ(live, fake::LiveObjects().load());

    PPORT uninitialised = nullptr;
    // A port made by PcNewPort but never initialised cannot be registered.
    ASSERT_EQ(STATUS_SUCCESS, PcNewPort(&uninitialised, CLSID_PortTopology));
    EXPECT_EQ(STATUS_INVALID_DEVICE_REQUEST, PcRegisterSubdevice(fake::Fdo(), u"Topo3", uninitialised));
    uninitialised->Release();
}

TEST_F(PortClsTest, RemovalUnregistersEverything)
{
    auto topology = Open(KSCATEGORY_TOPOLOGY);
    ASSERT_TRUE(topology);
    topology.reset();
    ASSERT_EQ(STATUS_SUCCESS, kmodel::RemoveDevice(pdo_));
    // pdo_ is cleared so that TearDown does not remove the device a second time.
    pdo_ = nullptr;
    EXPECT_TRUE(pcmodel::Subdevices().empty());
    EXPECT_EQ(0, fake::LiveObjects().load());
}

TEST_F(PortClsTest, PhysicalConnectionsCanBeUnregistered)
{
    PVOID queried = nullptr;
    ASSERT_EQ(STATUS_SUCCESS, fake::WavePort()->QueryInterface(IID_IUnregisterPhysicalConnection, &queried));
    auto unregister = static_cast<IUnregisterPhysicalConnection*>(queried);
    // Unregisters the link from wave pin 1 to topology pin 0, the one PinPhysicalConnection
    // reported earlier; a second call finds none.
    EXPECT_EQ(STATUS_SUCCESS,
              unregister->UnregisterPhysicalConnection(fake::Fdo(), fake::WavePort(), 1, fake::TopologyPort(), 0));
    EXPECT_EQ(STATUS_NOT_FOUND,
              unregister->UnregisterPhysicalConnection(fake::Fdo(), fake::WavePort(), 1, fake::TopologyPort(), 0));
    unregister->Release();
    auto wave = Open(KSCATEGORY_RENDER);
    ASSERT_TRUE(wave);
    std::u16string link;
    ULONG otherPin = 0;
    // After unregistering, the bridge pin reports no physical connection.
    EXPECT_EQ(STATUS_NOT_FOUND, wave->PinPhysicalConnection(1, &link, &otherPin));
}

TEST_F(PortClsTest, RegistryKeysAndDevicePropertiesReachTheDevice)
{
    PREGISTRYKEY key = nullptr;
    // Opens the driver key of the FDO's device. A value written under its Settings subkey must
    // appear under the device's driver key path in the model registry.
    ASSERT_EQ(STATUS_SUCCESS, PcNewRegistryKey(&key, nullptr, DriverRegistryKey, KEY_ALL_ACCESS, fake::Fdo(), nullptr,
                                               nullptr, 0, nullptr));
    UNICODE_STRING settings;
    RtlInitUnicodeString(&settings, u"Settings");
    PREGISTRYKEY subKey = nullptr;
    ASSERT_EQ(STATUS_SUCCESS, key->NewSubKey(&subKey, nullptr, KEY_ALL_ACCESS, &settings, 0, nullptr));
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"Volume");
    ULONG value = 42;
    EXPECT_EQ(STATUS_SUCCESS, subKey->SetValueKey(&name, REG_DWORD, &value, sizeof(value)));
    subKey->Release();
    key->Release();
    kmodel::RegistryValue stored;
    ASSERT_TRUE(kmodel::GetRegistryValue(kmodel::DeviceDriverKeyPath(pdo_) + u"\\Settings", u"Volume", &stored));
    EXPECT_EQ(ULONG(REG_DWORD), stored.type);

    WCHAR ids[128] = {};
    ULONG length = 0;
    ASSERT_EQ(STATUS_SUCCESS, PcGetDeviceProperty(fake::Fdo(), DevicePropertyHardwareID, sizeof(ids), ids, &length));
    // The hardware ID property is a multi-string, and building a u16string from ids stops at the
    // first terminator, so only the first ID is compared.
    EXPECT_EQ(std::u16string(u"USB\\VID_0D8C&PID_0014&REV_0100"), std::u16string(ids));
}

TEST_F(PortClsTest, DrmContentIsForwardedAndReachesOnlyStreamsThatTakeIt)
{
    DRMFORWARD forward = {DRMFORWARD_FLAGS_NONE, fake::Fdo(), nullptr, nullptr};
    // Content 7 forwarded to the FDO is recorded. A call with no DRMFORWARD is refused and not
    // recorded, so the list holds one entry.
    EXPECT_EQ(STATUS_SUCCESS, PcForwardContentToDeviceObject(7, nullptr, &forward));
    EXPECT_EQ(STATUS_INVALID_PARAMETER, PcForwardContentToDeviceObject(7, nullptr, nullptr));
    ASSERT_EQ(1u, pcmodel::ForwardedContents().size());
    EXPECT_EQ(7u, pcmodel::ForwardedContents()[0].contentId);

    auto wave = Open(KSCATEGORY_RENDER);
    ASSERT_TRUE(wave);
    auto pin = CreateRenderPin(wave.get());
    ASSERT_TRUE(pin);
    EXPECT_EQ(STATUS_NOT_SUPPORTED, pin->SetContentId(7, DRMRIGHTS{}));  // the fake stream has no IDrmAudioStream
    KSRTAUDIO_GETREADPACKET_INFO info;
    EXPECT_EQ(STATUS_NOT_SUPPORTED, pin->ReadPacket(&info));  // nor an input-packet interface
}

TEST_F(PortClsTest, VersionIsConfigurable)
{
    PPORT port = nullptr;
    ASSERT_EQ(STATUS_SUCCESS, PcNewPort(&port, CLSID_PortWaveCyclic));
    PVOID version = nullptr;
    ASSERT_EQ(STATUS_SUCCESS, port->QueryInterface(IID_IPortClsVersion, &version));
    // The default version is at least Server 2003.
    EXPECT_GE(static_cast<IPortClsVersion*>(version)->GetVersion(), DWORD(kVersionWinServer2003));
    // Changing the model's version also changes what an already obtained IPortClsVersion reports.
    pcmodel::SetPortClsVersion(kVersionWinXPSP1);
    EXPECT_EQ(DWORD(kVersionWinXPSP1), static_cast<IPortClsVersion*>(version)->GetVersion());
    static_cast<IPortClsVersion*>(version)->Release();
    port->Release();
}

}  // namespace
