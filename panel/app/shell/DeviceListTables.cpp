/*
 * Holds four names for each endpoint the panel knows: the endpoint name, then its side-panel,
 * menu-icon and default-mark names. Rows follow the endpoint order, so one index finds every name
 * of an endpoint. The LED-light names also stand alone below, for code that wants them without
 * indexing the table.
 */
#include "shell/DeviceListTables.h"

// The stereo-mix controls are spelled "StereoMixer" while the endpoint is "StereoMix".
const std::array<EndpointElementNames, kEndpointElementCount> kEndpointElementNames = {{
    {L"Speaker", L"PanelSpeaker", L"MenuSpeakers", L"DefaultSpeakers"},
    {L"SpeakerQuarter", L"PanelSpeakerQuarter", L"MenuSpeakersQuarter", L"DefaultSpeakersQuarter"},
    {L"HeadPhone", L"PanelHeadPhone", L"MenuHeadPhone", L"DefaultHeadPhone"},
    {L"Headset", L"PanelHeadset", L"MenuHeadset", L"DefaultHeadset"},
    {L"HDMI", L"PanelHDMI", L"MenuHDMI", L"DefaultHDMI"},
    {L"SPDIFOut", L"PanelSPDIFOut", L"MenuSPDIFOut", L"DefaultSPDIFOut"},
    {L"MicIn", L"PanelMicIn", L"MenuMicIn", L"DefaultMicIn"},
    {L"DesktopMic", L"PanelDesktopMic", L"MenuDesktopMic", L"DefaultDesktopMic"},
    {L"LineIn", L"PanelLineIn", L"MenuLineIn", L"DefaultLineIn"},
    {L"SPDIFIn", L"PanelSPDIFIn", L"MenuSPDIFIn", L"DefaultSPDIFIn"},
    {L"SPDIFInRCA", L"PanelSPDIFInRCA", L"MenuSPDIFInRCA", L"DefaultSPDIFInRCA"},
    {L"StereoMix", L"PanelStereoMixer", L"MenuStereoMixer", L"DefaultStereoMixer"},
    {L"LEDLight", L"PanelLEDLight", L"MenuLEDLight", L"DefaultLEDLight"},
}};

// These four strings are the same as the LEDLight row's entries: its menu icon, endpoint, default
// mark and panel, in that order.
const wchar_t kLedLightIcon[] = L"MenuLEDLight";
const wchar_t kLedLightEndpoint[] = L"LEDLight";
const wchar_t kLedLightMark[] = L"DefaultLEDLight";
const wchar_t kLedLightPanel[] = L"PanelLEDLight";
