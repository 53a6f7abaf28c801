/*
 * Converts between endpoint names and type codes through two tables. One table serves exact
 * matches and the reverse lookup. The other is ordered so that a prefix test finds the right
 * endpoint. The exact lookup also accepts "LEDLight", which has no table entry and so maps back
 * only to "Unknown". An unmatched name yields -1.
 */
#include "device/EndpointNames.h"

#include "device/EndpointTypes.h"

namespace {

struct NamedType {
    const wchar_t* name;
    int type;
};

const NamedType EndpointTypeTable[] = {
    {L"Speaker", Endpoint::Speaker},
    {L"MicIn", Endpoint::MicIn},
    {L"LineIn", Endpoint::LineIn},
    {L"SPDIFOut", Endpoint::SpdifOut},
    {L"HeadPhone", Endpoint::HeadPhone},
    {L"StereoMix", Endpoint::StereoMix},
    {L"HDMI", Endpoint::Hdmi},
    {L"DesktopMic", Endpoint::DesktopMic},
    {L"SPDIFInRCA", Endpoint::SpdifInRca},
    {L"SpeakerQuarter", Endpoint::SpeakerQuarter},
    {L"Headset", Endpoint::Headset},
    {L"SPDIFIn", Endpoint::SpdifIn},
};

// Longer names first where one begins another ("SpeakerQuarter", "SPDIFInRCA").
const NamedType PrefixOrder[] = {
    {L"SpeakerQuarter", Endpoint::SpeakerQuarter},
    {L"Speaker", Endpoint::Speaker},
    {L"HeadPhone", Endpoint::HeadPhone},
    {L"Headset", Endpoint::Headset},
    {L"SPDIFOut", Endpoint::SpdifOut},
    {L"MicIn", Endpoint::MicIn},
    {L"DesktopMic", Endpoint::DesktopMic},
    {L"LineIn", Endpoint::LineIn},
    {L"SPDIFInRCA", Endpoint::SpdifInRca},
    {L"SPDIFIn", Endpoint::SpdifIn},
    {L"StereoMix", Endpoint::StereoMix},
    {L"HDMI", Endpoint::Hdmi},
};

}  // namespace

int EndpointTypeFromNameText(const std::wstring& name)
{
    for (const NamedType& t : EndpointTypeTable) {
        if (name == t.name) {
            return t.type;
        }
    }
    // Any other name, the empty one included, gives -1.
    return name == L"LEDLight" ? Endpoint::LedLight : -1;
}

int EndpointTypeFromPrefixText(const std::wstring& name)
{
    for (const NamedType& t : PrefixOrder) {
        // A prefix test, where the first row that matches wins. For example, "SpeakerQuarterEQ"
        // meets SpeakerQuarter before Speaker, and "SPDIFInRCAVol" meets SPDIFInRCA before
        // SPDIFIn.
        if (name.rfind(t.name, 0) == 0) {
            return t.type;
        }
    }
    return -1;
}

std::wstring EndpointNameFromTypeCode(int endpointType)
{
    // The first row holding the code supplies its name. Codes with no row, LedLight among them,
    // give "Unknown".
    for (const NamedType& t : EndpointTypeTable) {
        if (t.type == endpointType) {
            return t.name;
        }
    }
    return L"Unknown";
}
