/*
 * A single table of control descriptors, one row per control key and group. Each row says which
 * endpoints the control applies to, its group, the switch row it depends on, its value kind and
 * how it is handled. The masks, kind aliases and flag combinations below only shorten the rows.
 * Lookup by key elsewhere returns the first matching row. Keys listed under several groups, such
 * as Enable_Channel_COPY_LFX or __Manual, are therefore looked up by their earliest row, while
 * code that walks the whole table sees every copy.
 */
#include "profiles/ControlDescriptorTable.h"

namespace {

// Masks of the table.
constexpr uint32_t AllButRca = 1791;   // every endpoint except SPDIFInRCA
// Used by most effect rows, such as EQ, room, virtual surround, pitch, vocal fading, smart volume,
// dynamic bass and voice clarity. It differs from AllButRca only in leaving out the input and
// stereo-mix endpoints.
constexpr uint32_t EffectOuts = 1543;  // Speaker, HeadPhone, SPDIFOut, SpeakerQuarter, Headset
// Used by channel count, ZTControl, the HWEQ tone rows, SpeakerShifterControl and the VESKOR and
// SURRSENS groups. These rows do not apply to the S/PDIF output, unlike EffectOuts.
constexpr uint32_t AnalogOuts = 1539;  // Speaker, HeadPhone, SpeakerQuarter, Headset
// Used by the __Balance row alone. The speaker balances use Speakers instead.
constexpr uint32_t Balanced = 1278;    // the stereo and capture endpoints
// Used by the four per-pair balances, the swap settings, the Wendral, DTSNeoPC and
// VirtualQeltSurroundHeadPhone groups, and the Pelvaro switch.
constexpr uint32_t Speakers = 513;     // Speaker, SpeakerQuarter
// Used by DeviceSpecificControl alone.
constexpr uint32_t Quarter = 512;      // SpeakerQuarter
// Used by the AA mute, volume and balance rows, the input-side counterparts of the AllButRca
// volume rows.
constexpr uint32_t AnalogIns = 176;    // MicIn, LineIn, DesktopMic
// Used by DTSInteractiveControl alone, so that row is reset or stored only for the S/PDIF output.
constexpr uint32_t SpdifOut = 4;

// Value-kind aliases for the sixth column. Most rows are Integer.
constexpr int32_t I = DescriptorKind::Integer;
// Float is used only by the two volume rows and the HWEQ bass and treble switches.
constexpr int32_t F = DescriptorKind::Float;
// Bytes is used only by SpeakerShifterControl, whose reset writes a whole block rather than a
// number.
constexpr int32_t B = DescriptorKind::Bytes;
// Small is used by the channel-count and bit-depth settings.
constexpr int32_t S = DescriptorKind::Small;

// Flag combinations: switches are reset, stored by name and compared; values are stored and
// compared; volumes are stored only; panel-local settings are kept under "UIName".
constexpr uint32_t Switch = 7;
// Value rows are the settings under a switch and the device settings; being stored and compared,
// they take part in profile comparison but are never reset.
constexpr uint32_t Value = 6;
// Stored is used only by the mute and volume rows, which are kept in a profile but not compared
// and not reset.
constexpr uint32_t Stored = 2;
// Local has no flag bits, so these rows, all with keys starting "__", are not compared and not
// reset.
constexpr uint32_t Local = 0;

}  // namespace

// Columns are key, endpoint mask, group name, the key of the group's switch row (empty for
// switches and stand-alone rows), a column left at 0 in every row, value kind and flags.
const std::array<ControlDescriptor, ControlDescriptorCount> ControlDescriptorTable = {{
    {L"MuteControl", AllButRca, L"Vol", L"", 0, I, Stored},
    {L"AAMuteControl", AnalogIns, L"Vol", L"", 0, I, Stored},
    {L"VolumeControl", AllButRca, L"Vol", L"", 0, F, Stored},
    {L"AAVolumeControl", AnalogIns, L"Vol", L"", 0, F, Stored},
    {L"__FrontBalance", Speakers, L"Vol", L"", 0, I, Local},
    {L"__RearBalance", Speakers, L"Vol", L"", 0, I, Local},
    {L"__CWBalance", Speakers, L"Vol", L"", 0, I, Local},
    {L"__SideBalance", Speakers, L"Vol", L"", 0, I, Local},
    {L"__Balance", Balanced, L"Vol", L"", 0, I, Local},
    {L"__AABalance", AnalogIns, L"Vol", L"", 0, I, Local},
    {L"DevChannelNumControl", AnalogOuts, L"Setting", L"", 0, S, Value},
    {L"Enable_SwapSrBk_LFX", Speakers, L"Setting", L"", 0, I, Value},
    {L"Enable_SwapLfeCn_LFX", Speakers, L"Setting", L"", 0, I, Value},
    {L"Enable_SMART_VOLUME_GFX", EffectOuts, L"Vol", L"", 0, I, Switch},
    {L"DeviceSpecificControl", Quarter, L"Vol", L"", 0, I, Value},
    {L"ZTControl", AnalogOuts, L"Vol", L"", 0, I, Switch},
    {L"HWEQBassControl", AnalogOuts, L"HWEQ", L"", 0, F, Switch},
    {L"HWEQTrebleControl", AnalogOuts, L"HWEQ", L"", 0, F, Switch},
    {L"DevSampleRateControl", AllButRca, L"SamplingRate", L"", 0, I, Value},
    {L"DevBitDepthControl", AllButRca, L"SamplingRate", L"", 0, S, Value},
    {L"DTSInteractiveControl", SpdifOut, L"SamplingRate", L"", 0, I, Value},
    {L"Enable_EQ_GFX", EffectOuts, L"EQ", L"", 0, I, Switch},
    {L"EQ_Slider1", EffectOuts, L"EQ", L"Enable_EQ_GFX", 0, I, Value},
    {L"EQ_Slider2", EffectOuts, L"EQ", L"Enable_EQ_GFX", 0, I, Value},
    {L"EQ_Slider3", EffectOuts, L"EQ", L"Enable_EQ_GFX", 0, I, Value},
    {L"EQ_Slider4", EffectOuts, L"EQ", L"Enable_EQ_GFX", 0, I, Value},
    {L"EQ_Slider5", EffectOuts, L"EQ", L"Enable_EQ_GFX", 0, I, Value},
    {L"EQ_Slider6", EffectOuts, L"EQ", L"Enable_EQ_GFX", 0, I, Value},
    {L"EQ_Slider7", EffectOuts, L"EQ", L"Enable_EQ_GFX", 0, I, Value},
    {L"EQ_Slider8", EffectOuts, L"EQ", L"Enable_EQ_GFX", 0, I, Value},
    {L"EQ_Slider9", EffectOuts, L"EQ", L"Enable_EQ_GFX", 0, I, Value},
    {L"EQ_Slider10", EffectOuts, L"EQ", L"Enable_EQ_GFX", 0, I, Value},
    {L"Enable_RFX_GFX", EffectOuts, L"EM", L"", 0, I, Switch},
    {L"RFX_ENVIRONMENT", EffectOuts, L"EM", L"Enable_RFX_GFX", 0, I, Value},
    {L"RFX_ROOMSIZE", EffectOuts, L"EM", L"Enable_RFX_GFX", 0, I, Value},
    {L"Enable_SS_LFX", EffectOuts, L"Virtual", L"", 0, I, Switch},
    {L"SS_LF_ANGLE", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_RF_ANGLE", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_LB_ANGLE", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_RB_ANGLE", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_LS_ANGLE", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_RS_ANGLE", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_C_ANGLE", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_LFE_ANGLE", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_LF_DIST", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_RF_DIST", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_LB_DIST", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_RB_DIST", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_LS_DIST", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_RS_DIST", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_C_DIST", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"SS_LFE_DIST", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Value},
    {L"Enable_Channel_COPY_LFX", EffectOuts, L"Virtual", L"Enable_SS_LFX", 0, I, Switch},
    {L"__WiseArround", EffectOuts, L"Virtual", L"", 0, I, Local},
    {L"__CounterClockwise", EffectOuts, L"Virtual", L"", 0, I, Local},
    {L"__Clockwise", EffectOuts, L"Virtual", L"", 0, I, Local},
    {L"__Manual", EffectOuts, L"Virtual", L"", 0, I, Local},
    {L"SpeakerShifterControl", AnalogOuts, L"VirtualV2", L"", 0, B, Switch},
    {L"__WiseArround", EffectOuts, L"VirtualV2", L"", 0, I, Local},
    {L"__CounterClockwise", EffectOuts, L"VirtualV2", L"", 0, I, Local},
    {L"__Clockwise", EffectOuts, L"VirtualV2", L"", 0, I, Local},
    {L"__Manual", EffectOuts, L"VirtualV2", L"", 0, I, Local},
    {L"Enable_BM_GFX", Speakers, L"Wendral", L"", 0, I, Switch},
    {L"BM_Slider_Frequency", Speakers, L"Wendral", L"Enable_BM_GFX", 0, I, Value},
    {L"BM_Slider_BassLevel", Speakers, L"Wendral", L"Enable_BM_GFX", 0, I, Value},
    {L"BM_LargeSpeaker", Speakers, L"Wendral", L"Enable_BM_GFX", 0, I, Value},
    {L"Enable_KEYSHIFT_GFX", EffectOuts, L"PitchShifter", L"", 0, I, Switch},
    {L"KEYSHIFT_LEVEL", EffectOuts, L"PitchShifter", L"Enable_KEYSHIFT_GFX", 0, I, Value},
    {L"Enable_VOCALCANCEL_GFX", EffectOuts, L"VocalFading", L"", 0, I, Switch},
    {L"VOCALCANCEL_LEVEL", EffectOuts, L"VocalFading", L"Enable_VOCALCANCEL_GFX", 0, I, Value},
    {L"Enable_VESKOR_HPSPK_LFX", AnalogOuts, L"QeltSurroundHeadPhone", L"", 0, I, Switch},
    {L"VESKOR_HPSPK_USEHP", AnalogOuts, L"QeltSurroundHeadPhone", L"Enable_VESKOR_HPSPK_LFX", 0, I, Value},
    {L"VESKOR_HPSPK_ROOMSIZE", AnalogOuts, L"QeltSurroundHeadPhone", L"Enable_VESKOR_HPSPK_LFX", 0, I, Value},
    {L"Enable_Channel_COPY_LFX", EffectOuts, L"QeltSurroundHeadPhone", L"Enable_VESKOR_HPSPK_LFX", 0, I, Value},
    {L"VESKOR_HPSPK_MODE", AnalogOuts, L"QeltSurroundHeadPhone", L"Enable_VESKOR_HPSPK_LFX", 0, I, Value},
    {L"Enable_VESKOR_HPSPK_LFX", AnalogOuts, L"QeltSurroundSpeakers", L"", 0, I, Switch},
    {L"VESKOR_HPSPK_USEHP", AnalogOuts, L"QeltSurroundSpeakers", L"Enable_VESKOR_HPSPK_LFX", 0, I, Value},
    {L"VESKOR_HPSPK_SFX", AnalogOuts, L"QeltSurroundSpeakers", L"Enable_VESKOR_HPSPK_LFX", 0, I, Value},
    {L"VESKOR_HPSPK_SPKANGLE", AnalogOuts, L"QeltSurroundSpeakers", L"Enable_VESKOR_HPSPK_LFX", 0, I, Value},
    {L"Enable_Channel_COPY_LFX", EffectOuts, L"QeltSurroundSpeakers", L"Enable_VESKOR_HPSPK_LFX", 0, I, Value},
    {L"Enable_SURRSENS_LFX", AnalogOuts, L"DTSSS", L"", 0, I, Switch},
    {L"Enable_SURRSENS_USEHP", AnalogOuts, L"DTSSS", L"Enable_SURRSENS_LFX", 0, I, Value},
    {L"SURRSENS_CONTENTTYPE", AnalogOuts, L"DTSSS", L"Enable_SURRSENS_LFX", 0, I, Value},
    {L"SURRSENS_EXPFACTOR", AnalogOuts, L"DTSSS", L"Enable_SURRSENS_LFX", 0, I, Value},
    {L"SURRSENS_SPEAKERANGLE", AnalogOuts, L"DTSSS", L"Enable_SURRSENS_LFX", 0, I, Value},
    {L"SURRSENS_MIXLFE", AnalogOuts, L"DTSSS", L"Enable_SURRSENS_LFX", 0, I, Value},
    {L"ENABLE_SURRSENS_DIALOGCLARITY", AnalogOuts, L"DTSSS", L"Enable_SURRSENS_LFX", 0, I, Value},
    {L"SURRSENS_DIALOGCLARITY_GAIN", AnalogOuts, L"DTSSS", L"Enable_SURRSENS_LFX", 0, I, Value},
    {L"Enable_NEOPC_LFX", Speakers, L"DTSNeoPC", L"", 0, I, Switch},
    {L"NEOPC_MODE", Speakers, L"DTSNeoPC", L"Enable_NEOPC_LFX", 0, I, Value},
    {L"NEOPC_SLIDER_DIMENSION", Speakers, L"DTSNeoPC", L"Enable_NEOPC_LFX", 0, I, Value},
    {L"NEOPC_SLIDER_CENTERGAIN", Speakers, L"DTSNeoPC", L"Enable_NEOPC_LFX", 0, I, Value},
    {L"Enable_ADAPTIVEVOLUME_GFX", EffectOuts, L"QeltSmartVolume", L"", 0, I, Switch},
    {L"ADAPTIVEVOLUME_LEVEL", EffectOuts, L"QeltSmartVolume", L"Enable_ADAPTIVEVOLUME_GFX", 0, I, Value},
    {L"ADAPTIVEVOLUME_MODE", EffectOuts, L"QeltSmartVolume", L"Enable_ADAPTIVEVOLUME_GFX", 0, I, Value},
    {L"Enable_VIRTUALBASS_LFX", EffectOuts, L"QeltDynamicBass", L"", 0, I, Switch},
    {L"VIRTUALBASS_Mode", EffectOuts, L"QeltDynamicBass", L"Enable_VIRTUALBASS_LFX", 0, I, Value},
    {L"VIRTUALBASS_Level", EffectOuts, L"QeltDynamicBass", L"Enable_VIRTUALBASS_LFX", 0, I, Value},
    {L"VIRTUALBASS_CutOffFrequency", EffectOuts, L"QeltDynamicBass", L"Enable_VIRTUALBASS_LFX", 0, I, Value},
    {L"Enable_LUSTRANE_LFX", EffectOuts, L"QeltLustrane", L"", 0, I, Switch},
    {L"LUSTRANE_LEVEL", EffectOuts, L"QeltLustrane", L"Enable_LUSTRANE_LFX", 0, I, Value},
    {L"Enable_VOICECLARITY_LFX", EffectOuts, L"QeltVoiceClarity", L"", 0, I, Switch},
    {L"VOICECLARITY_LEVEL", EffectOuts, L"QeltVoiceClarity", L"Enable_VOICECLARITY_LFX", 0, I, Value},
    {L"VOICECLARITY_NOISESUPP_LEVEL", EffectOuts, L"QeltVoiceClarity", L"Enable_VOICECLARITY_LFX", 0, I, Value},
    {L"AGCControl", AllButRca, L"Vol", L"", 0, I, Switch},
    {L"EnableVirtualSurroundEffect", Speakers, L"VirtualQeltSurroundHeadPhone", L"", 0, I, Switch},
    {L"VirtualSurroundMode", Speakers, L"VirtualQeltSurroundHeadPhone", L"EnableVirtualSurroundEffect", 0, I, Value},
    {L"VirtualSurroundRoomSize", Speakers, L"VirtualQeltSurroundHeadPhone", L"EnableVirtualSurroundEffect", 0, I,
     Value},
    {L"Enable_Channel_COPY_LFX", Speakers, L"Pelvaro", L"", 0, I, Switch},
    // Rows 109 to 149 are empty.
}};
