/*
 * Constant tables for the status page. The rows pair a driver key with a feature word and a
 * feature name, followed by display names for the endpoint rows, the feature groups with their
 * panel names, and labels for channel counts and sample rates. Row order matters, because the
 * endpoint display names line up with the first twelve feature rows.
 */
#include "profiles/StatusTables.h"

// The first twelve rows are endpoints, keyed by render or capture method with an empty name. The
// rest are effect switches. A key such as Enable_VESKOR_HPSPK_LFX or a name such as "Karaoke" can
// occur on more than one row.
const std::array<FeatureKeyRow, StatusRowCount> FeatureKeyTable = {{
    {L"Speaker", L"Render_Method", L""},
    {L"SpeakerQuarter", L"Render_Method", L""},
    {L"HeadPhone", L"Render_Method", L""},
    {L"Headset", L"Render_Method", L""},
    {L"SPDIFOut", L"Render_Method", L""},
    {L"HDMI", L"Render_Method", L""},
    {L"MicIn", L"Capture_Method", L""},
    {L"SPDIFIn", L"Capture_Method", L""},
    {L"SPDIFInRCA", L"Capture_Method", L""},
    {L"LineIn", L"Capture_Method", L""},
    {L"StereoMix", L"Capture_Method", L""},
    {L"DesktopMic", L"Capture_Method", L""},
    {L"Enable_MICECHO", L"CV", L"Karaoke"},
    {L"Enable_ORLINDE", L"OL", L"QeltOrlinde"},
    {L"Enable_MICARRAY_LFX", L"BF", L"BeamForming"},
    {L"Enable_ENC_LFX", L"ENC", L"ENC"},
    {L"Enable_AEC_LFX", L"AEC", L"AEC"},
    {L"Enable_NOISEREDUCTION_LFX", L"NR", L"NoiseReduction"},
    {L"Enable_EQ_GFX", L"EQ", L"EQ"},
    {L"Enable_RFX_GFX", L"EM", L"EM"},
    {L"Enable_SS_LFX", L"VSS", L"Virtual"},
    {L"SpeakerShifterControl", L"VSS", L"VirtualV2"},
    {L"Enable_KEYSHIFT_GFX", L"KS", L"Karaoke"},
    {L"Enable_VOCALCANCEL_GFX", L"VF", L"Karaoke"},
    {L"Enable_BM_GFX", L"WD", L"Wendral"},
    {L"Enable_VESKOR_HPSPK_LFX", L"QSS", L"QeltSurroundSpeakers"},
    {L"Enable_VESKOR_HPSPK_LFX", L"QSH", L"QeltSurroundHeadPhone"},
    {L"EnableVirtualSurroundEffect", L"VirtualQeltSurroundHP", L"VirtualQeltSurroundHeadPhone"},
    {L"Enable_Channel_COPY_LFX", L"PVR", L"Pelvaro"},
    {L"Enable_LUSTRANE_LFX", L"LU", L"QeltLustrane"},
    {L"Enable_VIRTUALBASS_LFX", L"DB", L"QeltDynamicBass"},
    {L"Enable_ADAPTIVEVOLUME_GFX", L"SVN", L"QeltSmartVolume"},
    {L"Enable_VOICECLARITY_LFX", L"VC", L"QeltVoiceClarity"},
    {L"Enable_SURRSENS_LFX", L"SS", L"DTSSS"},
    {L"Enable_NEOPC_LFX", L"Neo:PC", L"DTSNeoPC"},
    {L"DTSInteractiveControl", L"Interactive", L"IsSupportDTSInteractive"},
}};

// Follows the first twelve rows of FeatureKeyTable, which is why SpeakerQuarter repeats "Speakers
// Out" and both SPDIF inputs share "SPDIF In".
const std::array<const wchar_t*, StatusEndpointRows> EndpointDisplayNames = {
    L"Speakers Out", L"Speakers Out", L"HeadPhone", L"Headset", L"SPDIF Out",  L"HDMI",
    L"Mic In",       L"SPDIF In",     L"SPDIF In",  L"Line in", L"Stereo Mix", L"Desktop Mic",
};

// Each middle column is a "|"-separated list of feature words, and every one of them appears in
// FeatureKeyTable's second column.
const std::array<FeatureGroupRow, 3> FeatureGroupTable = {{
    {L"Out", L"EQ|EM|VSS|WD|KS|VF|QSS|QSH|VirtualQeltSurroundHP|LU|DB|SVN|VC|PVR", L"OutWrapPanel"},
    {L"In", L"CV|ENC|AEC|BF|NR", L"InWrapPanel"},
    {L"dts", L"SS|Neo:PC|Interactive", L"DTSWrapPanel"},
}};

// Pairs a raw channel count with its label: 6 shows as "5.1" and 8 as "7.1".
const std::array<CountLabel, 4> ChannelCountItems = {{{L"2", L"2"}, {L"4", L"4"}, {L"6", L"5.1"}, {L"8", L"7.1"}}};
const std::array<const wchar_t*, 4> ChannelSeparatorItems = {L"", L"2/", L"4/", L"5.1/"};
// Each raw rate text is paired with one of three unit label keys.
const std::array<CountLabel, 6> SampleRateUnitItems = {{
    {L"441", L"KHz2"},
    {L"480", L"KHz3"},
    {L"882", L"KHz2"},
    {L"960", L"KHz3"},
    {L"1764", L"KHz"},
    {L"1920", L"KHz2"},
}};
