/*
 * Maps an endpoint type code to a display name. The static_assert ties the table length to
 * kEndpointTypeNameCount, and any code out of range falls back to the first entry.
 */
#include "EndpointTypes.h"

namespace {

// Indexed by EndpointTypeCode.
const PCWSTR kEndpointTypeNames[] = {
    u"Stream",
    u"SPK",
    u"HP",
    u"SPDIF",
    u"HDMI",
    u"DisplayPort",
    u"Line",
    u"Mic",
    u"Aux",
    u"CD",
    u"Video",
    u"FMic",
    u"Telephone",
    u"HandSet",
    u"HeadSet",
    u"Speakerphone",
    u"StereoMix",
    u"FHP",
    u"EchoSuppressingSpeakerphone",
    u"Rec",
};
static_assert(sizeof(kEndpointTypeNames) / sizeof(kEndpointTypeNames[0]) == kEndpointTypeNameCount,
              "one name per endpoint type");

}  // namespace

PCWSTR EndpointTypeName(ULONG endpointType)
{
    return endpointType < kEndpointTypeNameCount ? kEndpointTypeNames[endpointType] : kEndpointTypeNames[0];
}
