#pragma once
// Endpoint type codes of the configuration library's DeviceKey, and its data-flow values.

namespace Endpoint {

enum Type : int {
    Speaker = 1,
    MicIn = 2,
    LineIn = 3,
    SpdifOut = 4,
    AuxIn = 5,  // has no endpoint name
    HeadPhone = 7,
    StereoMix = 8,
    Hdmi = 9,
    DesktopMic = 10,
    SpdifInRca = 11,
    SpeakerQuarter = 12,
    Headset = 13,
    LedLight = 14,  // recognised from the name only
    SpdifIn = 104,  // what a capture S/PDIF endpoint is listed as
};

enum Flow : int {
    Render = 0,
    Capture = 1,
};

// The two kinds of microphone endpoint.
constexpr bool IsMicrophone(int type) { return type == MicIn || type == DesktopMic; }
// Loudspeaker outputs.
constexpr bool IsSpeaker(int type) { return type == Speaker || type == SpeakerQuarter; }

}  // namespace Endpoint
