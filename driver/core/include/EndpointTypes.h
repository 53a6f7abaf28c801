// Endpoint types: what a stream engine's terminal is (speaker, headphone, microphone, ...). The
// type numbers are shared with the control panel through the endpoint-type node.
#pragma once
#include <wdm.h>

enum EndpointType : ULONG {
    EndpointTypeStream = 0,
    EndpointTypeSpeaker = 1,
    EndpointTypeHeadphone = 2,
    EndpointTypeSpdif = 3,
    EndpointTypeHdmi = 4,
    EndpointTypeDisplayPort = 5,
    EndpointTypeLine = 6,
    EndpointTypeMic = 7,
    EndpointTypeAux = 8,
    EndpointTypeCd = 9,
    EndpointTypeVideo = 10,
    EndpointTypeFrontMic = 11,
    EndpointTypeTelephone = 12,
    EndpointTypeHandset = 13,
    EndpointTypeHeadset = 14,
    EndpointTypeSpeakerphone = 15,
    EndpointTypeStereoMix = 16,
    EndpointTypeFrontHeadphone = 17,
    EndpointTypeEchoSuppressingSpeakerphone = 18,
    EndpointTypeRecord = 19,
};

// Endpoint types that have a name; higher numbers are named as a plain stream.
constexpr ULONG kEndpointTypeNameCount = EndpointTypeRecord + 1;
// Room for every endpoint type in the device's per-type instance counters.
constexpr ULONG kEndpointTypeCount = 23;

// The subdevice name of an engine: "%sOut%02d" or "%sIn%02d" of its endpoint type's name; a type
// outside the table names a plain stream.
PCWSTR EndpointTypeName(ULONG endpointType);
