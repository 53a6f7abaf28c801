// Kernel streaming for audio: formats, ranges, audio/jack properties, WaveRT structures.
#pragma once
#include <mmreg.h>

#include "ks.h"

// --- Formats and ranges -----------------------------------------------------------------

struct KSDATARANGE_AUDIO {
    // Audio limits that a data range adds after the generic KSDATARANGE header: one channel
    // ceiling plus minimum and maximum bit depth and sample rate. The assert at the end of the
    // file fixes the whole structure at 88 bytes.
    KSDATARANGE DataRange;
    ULONG MaximumChannels;
    ULONG MinimumBitsPerSample;
    ULONG MaximumBitsPerSample;
    ULONG MinimumSampleFrequency;
    ULONG MaximumSampleFrequency;
};
typedef KSDATARANGE_AUDIO* PKSDATARANGE_AUDIO;

// The wave-format forms of KSDATAFORMAT are byte-packed: the audio stack sends them with
// FormatSize 82 (wave format at byte 64), 90 (DirectSound, wave format at byte 72) and 104.
#pragma pack(push, 1)
struct KSDATAFORMAT_WAVEFORMATEX {
    // Packing keeps the wave format directly behind the 64-byte KSDATAFORMAT header, so sizeof is
    // 64 + 18 = 82, the FormatSize the stack sends. Any padding would break the match with that
    // FormatSize, which the assert at the end of the file checks.
    KSDATAFORMAT DataFormat;
    WAVEFORMATEX WaveFormatEx;
};

// Two ULONGs come first, so the wave format sits 8 bytes into this descriptor. Inside
// KSDATAFORMAT_DSOUND that puts it at 64 + 8 = 72.
struct KSDSOUND_BUFFERDESC {
    ULONG Flags;
    ULONG Control;
    WAVEFORMATEX WaveFormatEx;
};

// Total size is 64 + 8 + 18 = 90, the DirectSound FormatSize. Both the 72 offset and the 90 size
// are asserted at the end of the file.
struct KSDATAFORMAT_DSOUND {
    KSDATAFORMAT DataFormat;
    KSDSOUND_BUFFERDESC BufferDesc;
};
#pragma pack(pop)

// Left outside the packed block. The 64-byte header plus the 40-byte packed WAVEFORMATEXTENSIBLE
// already comes to 104 bytes, the third FormatSize the stack sends.
struct KSDATAFORMAT_WAVEFORMATEXTENSIBLE {
    KSDATAFORMAT DataFormat;
    WAVEFORMATEXTENSIBLE WaveFormatExt;
};
typedef KSDATAFORMAT_WAVEFORMATEX* PKSDATAFORMAT_WAVEFORMATEX;
typedef KSDATAFORMAT_DSOUND* PKSDATAFORMAT_DSOUND;
typedef KSDATAFORMAT_WAVEFORMATEXTENSIBLE* PKSDATAFORMAT_WAVEFORMATEXTENSIBLE;

// The signal-processing-mode attribute of a data range or format.
struct KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE {
    // Asserted at 40 bytes, which leaves 24 for the KSATTRIBUTE header before the 16-byte mode
    // GUID.
    KSATTRIBUTE AttributeHeader;
    GUID SignalProcessingMode;
};
typedef KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE* PKSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE;

// --- KSPROPSETID_Audio ------------------------------------------------------------------

enum KSPROPERTY_AUDIO {
    // Ids start at 1 and each later entry is one more, so inserting or reordering entries would
    // shift wire ids. The assert below pins a sample of them.
    KSPROPERTY_AUDIO_LATENCY = 1,
    KSPROPERTY_AUDIO_COPY_PROTECTION,
    KSPROPERTY_AUDIO_CHANNEL_CONFIG,
    KSPROPERTY_AUDIO_VOLUMELEVEL,
    KSPROPERTY_AUDIO_POSITION,
    KSPROPERTY_AUDIO_DYNAMIC_RANGE,
    KSPROPERTY_AUDIO_QUALITY,
    KSPROPERTY_AUDIO_SAMPLING_RATE,
    KSPROPERTY_AUDIO_DYNAMIC_SAMPLING_RATE,
    KSPROPERTY_AUDIO_MIX_LEVEL_TABLE,
    KSPROPERTY_AUDIO_MIX_LEVEL_CAPS,
    KSPROPERTY_AUDIO_MUX_SOURCE,
    KSPROPERTY_AUDIO_MUTE,
    KSPROPERTY_AUDIO_BASS,
    KSPROPERTY_AUDIO_MID,
    KSPROPERTY_AUDIO_TREBLE,
    KSPROPERTY_AUDIO_BASS_BOOST,
    KSPROPERTY_AUDIO_EQ_LEVEL,
    KSPROPERTY_AUDIO_NUM_EQ_BANDS,
    KSPROPERTY_AUDIO_EQ_BANDS,
    KSPROPERTY_AUDIO_AGC,
    KSPROPERTY_AUDIO_DELAY,
    KSPROPERTY_AUDIO_LOUDNESS,
    KSPROPERTY_AUDIO_WIDE_MODE,
    KSPROPERTY_AUDIO_WIDENESS,
    KSPROPERTY_AUDIO_REVERB_LEVEL,
    KSPROPERTY_AUDIO_CHORUS_LEVEL,
    KSPROPERTY_AUDIO_DEV_SPECIFIC,
};
static_assert(KSPROPERTY_AUDIO_VOLUMELEVEL == 4 && KSPROPERTY_AUDIO_MUX_SOURCE == 12 && KSPROPERTY_AUDIO_MUTE == 13 &&
                  KSPROPERTY_AUDIO_TREBLE == 16 && KSPROPERTY_AUDIO_AGC == 21 && KSPROPERTY_AUDIO_LOUDNESS == 23 &&
                  KSPROPERTY_AUDIO_DEV_SPECIFIC == 28,
              "documented property ids");

// A node property with a channel: the channel is the first word after KSNODEPROPERTY.
struct KSNODEPROPERTY_AUDIO_CHANNEL {
    // Asserted at 40 bytes; with 8 bytes for Channel and Reserved, the KSNODEPROPERTY header takes
    // 32. Channel therefore sits at byte 32 and is a signed value.
    KSNODEPROPERTY NodeProperty;
    LONG Channel;
    ULONG Reserved;
};
typedef KSNODEPROPERTY_AUDIO_CHANNEL* PKSNODEPROPERTY_AUDIO_CHANNEL;

struct KSAUDIO_POSITION {
    // Filled by IMiniportWaveRTStream::GetPosition: two 64-bit offsets, 16 bytes as asserted.
    ULONGLONG PlayOffset;
    ULONGLONG WriteOffset;
};
typedef KSAUDIO_POSITION* PKSAUDIO_POSITION;

struct KSAUDIO_PRESENTATION_POSITION {
    // Filled by IMiniportWaveRTOutputStream::GetOutputStreamPresentationPosition: a position
    // counted in blocks paired with a performance-counter value.
    UINT64 u64PositionInBlocks;
    UINT64 u64QPCPosition;
};
typedef KSAUDIO_PRESENTATION_POSITION* PKSAUDIO_PRESENTATION_POSITION;

// --- KSEVENTSETID_AudioControlChange ----------------------------------------------------

enum KSEVENT_AUDIO_CONTROL_CHANGE {
    // Unlike the property sets in this file, this enum has no explicit start, so the
    // control-change event id is 0.
    KSEVENT_CONTROL_CHANGE,
};

// --- KSPROPSETID_Jack -------------------------------------------------------------------

enum KSPROPERTY_JACK {
    // Jack property ids start at 1, like KSPROPSETID_Audio.
    KSPROPERTY_JACK_DESCRIPTION = 1,
    KSPROPERTY_JACK_DESCRIPTION2,
    KSPROPERTY_JACK_SINK_INFO,
    KSPROPERTY_JACK_CONTAINERID,
};

enum EPcxConnectionType {
    eConnTypeUnknown,
    eConnType3Point5mm,
    eConnTypeQuarter,
    eConnTypeAtapiInternal,
    eConnTypeRCA,
    eConnTypeOptical,
    eConnTypeOtherDigital,
    eConnTypeOtherAnalog,
    eConnTypeMultichannelAnalogDIN,
    eConnTypeXlrProfessional,
    eConnTypeRJ11Modem,
    eConnTypeCombination,
};

enum EPcxGeoLocation {
    // Locations start at 1, so a zero-filled jack description names no location.
    eGeoLocRear = 0x1,
    eGeoLocFront,
    eGeoLocLeft,
    eGeoLocRight,
    eGeoLocTop,
    eGeoLocBottom,
    eGeoLocRearPanel,
    eGeoLocRiser,
    eGeoLocInsideMobileLid,
    eGeoLocDrivebay,
    eGeoLocHDMI,
    eGeoLocOutsideMobileLid,
    eGeoLocATAPI,
    eGeoLocNotApplicable,
    eGeoLocReserved6,
};

enum EPcxGenLocation {
    eGenLocPrimaryBox = 0,
    eGenLocInternal,
    eGenLocSeparate,
    eGenLocOther,
};

enum EPxcPortConnection {
    // Unlike EPcxConnectionType, whose unknown value is 0, here 0 means a jack and
    // ePortConnUnknown is 3.
    ePortConnJack = 0,
    ePortConnIntegratedDevice,
    ePortConnBothIntegratedAndJack,
    ePortConnUnknown,
};

struct KSJACK_DESCRIPTION {
    // Seven 4-byte fields, 28 bytes as asserted, which needs each of the four enums to be stored
    // in 4 bytes.
    DWORD ChannelMapping;
    DWORD Color;  // 0x00RRGGBB
    EPcxConnectionType ConnectionType;
    EPcxGeoLocation GeoLocation;
    EPcxGenLocation GenLocation;
    EPxcPortConnection PortConnection;
    BOOL IsConnected;
};
typedef KSJACK_DESCRIPTION* PKSJACK_DESCRIPTION;

// Separate bits of KSJACK_DESCRIPTION2.JackCapabilities, so they can be tested and combined
// independently.
#define JACKDESC2_PRESENCE_DETECT_CAPABILITY 0x00000001
#define JACKDESC2_DYNAMIC_FORMAT_CHANGE_CAPABILITY 0x00000002

struct KSJACK_DESCRIPTION2 {
    DWORD DeviceStateInfo;
    DWORD JackCapabilities;
};
typedef KSJACK_DESCRIPTION2* PKSJACK_DESCRIPTION2;

// --- WaveRT (KSPROPSETID_RtAudio) -------------------------------------------------------

enum KSPROPERTY_RTAUDIO {
    // This set's ids start at 0, unlike KSPROPSETID_Audio and KSPROPSETID_Jack.
    // GETPOSITIONFUNCTION is therefore 0 and SETWRITEPACKET is 12.
    KSPROPERTY_RTAUDIO_GETPOSITIONFUNCTION,
    KSPROPERTY_RTAUDIO_BUFFER,
    KSPROPERTY_RTAUDIO_HWLATENCY,
    KSPROPERTY_RTAUDIO_POSITIONREGISTER,
    KSPROPERTY_RTAUDIO_CLOCKREGISTER,
    KSPROPERTY_RTAUDIO_BUFFER_WITH_NOTIFICATION,
    KSPROPERTY_RTAUDIO_REGISTER_NOTIFICATION_EVENT,
    KSPROPERTY_RTAUDIO_UNREGISTER_NOTIFICATION_EVENT,
    KSPROPERTY_RTAUDIO_QUERY_NOTIFICATION_SUPPORT,
    KSPROPERTY_RTAUDIO_PACKETCOUNT,
    KSPROPERTY_RTAUDIO_PRESENTATION_POSITION,
    KSPROPERTY_RTAUDIO_GETREADPACKET,
    KSPROPERTY_RTAUDIO_SETWRITEPACKET,
};

// KSPROPERTY takes 24 bytes (the 32-byte event property below minus its 8-byte handle). The
// pointer ends at 32 and RequestedBufferSize at 36, and padding to pointer alignment gives the
// asserted 40.
struct KSRTAUDIO_BUFFER_PROPERTY {
    KSPROPERTY Property;
    PVOID BaseAddress;
    ULONG RequestedBufferSize;
};
typedef KSRTAUDIO_BUFFER_PROPERTY* PKSRTAUDIO_BUFFER_PROPERTY;

// NotificationCount fills the 4 bytes that are padding in KSRTAUDIO_BUFFER_PROPERTY. Both
// structures are therefore 40 bytes and share the offsets of their first three fields.
struct KSRTAUDIO_BUFFER_PROPERTY_WITH_NOTIFICATION {
    KSPROPERTY Property;
    PVOID BaseAddress;
    ULONG RequestedBufferSize;
    ULONG NotificationCount;
};
typedef KSRTAUDIO_BUFFER_PROPERTY_WITH_NOTIFICATION* PKSRTAUDIO_BUFFER_PROPERTY_WITH_NOTIFICATION;

// An 8-byte address plus two 4-byte fields, 16 bytes. ActualBufferSize need not equal the
// requested size, since AllocateAudioBuffer reports requested and actual sizes separately.
struct KSRTAUDIO_BUFFER {
    PVOID BufferAddress;
    ULONG ActualBufferSize;
    BOOL CallMemoryBarrier;
};
typedef KSRTAUDIO_BUFFER* PKSRTAUDIO_BUFFER;

// KSPROPERTY plus an 8-byte handle, 32 bytes as asserted.
struct KSRTAUDIO_NOTIFICATION_EVENT_PROPERTY {
    KSPROPERTY Property;
    HANDLE NotificationEvent;
};
typedef KSRTAUDIO_NOTIFICATION_EVENT_PROPERTY* PKSRTAUDIO_NOTIFICATION_EVENT_PROPERTY;

// Matches the out parameter of IMiniportWaveRTStream::GetHWLatency: three ULONGs, 12 bytes.
struct KSRTAUDIO_HWLATENCY {
    ULONG FifoSize;
    ULONG ChipsetDelay;
    ULONG CodecDelay;
};
typedef KSRTAUDIO_HWLATENCY* PKSRTAUDIO_HWLATENCY;

struct KSRTAUDIO_HWREGISTER_PROPERTY {
    KSPROPERTY Property;
    PVOID BaseAddress;
};
typedef KSRTAUDIO_HWREGISTER_PROPERTY* PKSRTAUDIO_HWREGISTER_PROPERTY;

// Filled by GetPositionRegister or GetClockRegister. The two 64-bit fields are 8-aligned, so there
// is padding after Width and after Accuracy, making 40 bytes on x64, though no assert checks it.
struct KSRTAUDIO_HWREGISTER {
    PVOID Register;
    ULONG Width;
    ULONGLONG Numerator;
    ULONGLONG Denominator;
    ULONG Accuracy;
};
typedef KSRTAUDIO_HWREGISTER* PKSRTAUDIO_HWREGISTER;

// Fields follow the four out parameters of IMiniportWaveRTInputStream::GetReadPacket in order. The
// 64-bit counter forces 8-byte alignment, so MoreData at byte 16 is followed by 4 bytes of
// padding, giving the asserted 24.
struct KSRTAUDIO_GETREADPACKET_INFO {
    ULONG PacketNumber;
    DWORD Flags;
    ULONG64 PerformanceCounterValue;
    BOOL MoreData;
};
typedef KSRTAUDIO_GETREADPACKET_INFO* PKSRTAUDIO_GETREADPACKET_INFO;

// Mirrors the three arguments of IMiniportWaveRTOutputStream::SetWritePacket: all 4-byte fields,
// 12 bytes with no padding.
struct KSRTAUDIO_SETWRITEPACKET_INFO {
    ULONG PacketNumber;
    DWORD Flags;
    ULONG EosPacketLength;
};
typedef KSRTAUDIO_SETWRITEPACKET_INFO* PKSRTAUDIO_SETWRITEPACKET_INFO;

// --- Signal-processing modes and DRM (KSPROPSETID_AudioSignalProcessing, _DrmAudioStream) ---

enum KSPROPERTY_AUDIOSIGNALPROCESSING {
    KSPROPERTY_AUDIOSIGNALPROCESSING_MODES,  // KSP_PIN -> KSMULTIPLE_ITEM of mode GUIDs
};

enum KSPROPERTY_DRMAUDIOSTREAM {
    // The only id of this set, 0.
    KSPROPERTY_DRMAUDIOSTREAM_CONTENTID,
};

// --- USB audio component ids --------------------------------------------------------------

// GUIDs a USB audio function derives from its vendor and product ids: the id is added to
// the first field of a fixed base.
#define INIT_USBAUDIO_MID(guid, id)                                           \
    do {                                                                      \
        *(guid) = KSCOMPONENTID_USBAUDIO_MID_BASE;                            \
        (guid)->Data1 = KSCOMPONENTID_USBAUDIO_MID_BASE.Data1 + (USHORT)(id); \
    } while (0)
// Works like INIT_USBAUDIO_MID but uses the PID base. The whole base GUID is copied, then the id,
// cut to 16 bits, is added to Data1 in unsigned arithmetic, so id 0x10005 adds 5. The do/while(0)
// lets the macro stand as a single statement, e.g. before an else.
#define INIT_USBAUDIO_PID(guid, id)                                           \
    do {                                                                      \
        *(guid) = KSCOMPONENTID_USBAUDIO_PID_BASE;                            \
        (guid)->Data1 = KSCOMPONENTID_USBAUDIO_PID_BASE.Data1 + (USHORT)(id); \
    } while (0)

// These sizes and offsets must match the bytes the audio stack exchanges, so a layout change here
// stops the build rather than silently shifting fields.
static_assert(sizeof(KSDATARANGE_AUDIO) == 88, "x64 layout");
static_assert(sizeof(KSDATAFORMAT_WAVEFORMATEX) == 82, "packed format");
static_assert(offsetof(KSDATAFORMAT_DSOUND, BufferDesc.WaveFormatEx) == 72, "packed format");
static_assert(sizeof(KSDATAFORMAT_DSOUND) == 90, "packed format");
static_assert(sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE) == 104, "x64 layout");
static_assert(sizeof(KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE) == 40, "x64 layout");
static_assert(sizeof(KSNODEPROPERTY_AUDIO_CHANNEL) == 40, "x64 layout");
static_assert(sizeof(KSJACK_DESCRIPTION) == 28, "x64 layout");
static_assert(sizeof(KSJACK_DESCRIPTION2) == 8, "x64 layout");
static_assert(sizeof(KSAUDIO_POSITION) == 16, "x64 layout");
static_assert(sizeof(KSAUDIO_PRESENTATION_POSITION) == 16, "x64 layout");
static_assert(sizeof(KSRTAUDIO_HWLATENCY) == 12, "x64 layout");
static_assert(sizeof(KSRTAUDIO_BUFFER_PROPERTY) == 40, "x64 layout");
static_assert(sizeof(KSRTAUDIO_BUFFER_PROPERTY_WITH_NOTIFICATION) == 40, "x64 layout");
static_assert(sizeof(KSRTAUDIO_BUFFER) == 16, "x64 layout");
static_assert(sizeof(KSRTAUDIO_NOTIFICATION_EVENT_PROPERTY) == 32, "x64 layout");
static_assert(sizeof(KSRTAUDIO_GETREADPACKET_INFO) == 24, "x64 layout");
static_assert(sizeof(KSRTAUDIO_SETWRITEPACKET_INFO) == 12, "x64 layout");
