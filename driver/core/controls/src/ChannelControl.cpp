/*
 * Caps a control's reported channel count at two, except on stream, speaker, HDMI and line
 * endpoints.
 */
#include "ChannelControl.h"

ULONG ReportedChannelCount(ULONG channelCount, ULONG endpointType)
{
    switch (endpointType) {
        case EndpointStream:
        case EndpointSpeaker:
        case EndpointHdmi:
        case EndpointLine:
            return channelCount;
        default:
            return channelCount < 2 ? channelCount : 2;
    }
}
