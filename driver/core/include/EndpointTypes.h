// Endpoint types: what a stream engine's terminal is (speaker, headphone, microphone, ...). The
// type numbers are shared with the control panel through the endpoint-type node.
#pragma once
#include <wdm.h>

enum EndpointTypeCode : ULONG {
    EndpointStream = 0,
    EndpointSpeaker = 1,
    EndpointHeadphones = 2,
    EndpointSpdif = 3,
    EndpointHdmi = 4,
    EndpointDisplayPort = 5,
    EndpointLine = 6,
    EndpointMic = 7,
    EndpointAux = 8,
    EndpointCd = 9,
    EndpointVideo = 10,
    EndpointFrontMic = 11,
    EndpointTelephone = 12,
    EndpointHandSet = 13,
    EndpointHeadSet = 14,
    EndpointSpeakerphone = 15,
    EndpointStereoMix = 16,
    EndpointFrontHeadphones = 17,
    EndpointEchoSuppressingSpeakerphone = 18,
    EndpointRecord = 19,
};

// Endpoint types that have a name; higher numbers are named as a plain stream.
constexpr ULONG kEndpointTypeNameCount = EndpointRecord + 1;
// Room for every endpoint type in the device's per-type instance counters.
constexpr ULONG kEndpointTypeCount = 23;

// The subdevice name of an engine: "%sOut%02d" or "%sIn%02d" of its endpoint type's name; a type
// outside the table names a plain stream.
PCWSTR EndpointTypeName(ULONG endpointType);
