#include "handlers/effects/VirtualHandler.h"

#include "shell/AppServices.h"
#include "device/DriverInstance.h"
#include "handlers/endpoint/HandlerDefaults.h"

namespace {

struct SpeakerKeys {
    const wchar_t* angle;
    const wchar_t* distance;
    int defaultAngle;  // degrees
};

// The speakers in the panel's index order.
const SpeakerKeys VirtualSpeakerTable[] = {
    {L"SS_C_ANGLE", L"SS_C_DIST", 0},     {L"SS_LF_ANGLE", L"SS_LF_DIST", -45},  {L"SS_LB_ANGLE", L"SS_LB_DIST", -135},
    {L"SS_LS_ANGLE", L"SS_LS_DIST", -90}, {L"SS_RF_ANGLE", L"SS_RF_DIST", 45},   {L"SS_RB_ANGLE", L"SS_RB_DIST", 135},
    {L"SS_RS_ANGLE", L"SS_RS_DIST", 90},  {L"SS_LFE_ANGLE", L"SS_LFE_DIST", 15},
};

}  // namespace

int GetSpeakerShiftDistance(int dB)
{
    IDriverInstance* driver = GetDriverInstance();
    INT32 distance = 0;
    INT32 parameter[2] = {28, dB};
    if (driver == nullptr ||
        driver->GetProperty(L"GetSpeakerShiftDistanceByDB", &distance, 0, 0, parameter, 4, 8, 1, 0) != 0) {
        return 0;
    }
    return distance;
}

void CVirtualHandler::ApplyDefaults(int endpointType)
{
    if (HasDeviceValue(endpointType, L"Enable_SS_LFX")) {
        return;
    }
    WriteDefault(endpointType, {L"Enable_SS_LFX", 0});
    const int distance = GetSpeakerShiftDistance(-4);
    for (const SpeakerKeys& speaker : VirtualSpeakerTable) {
        WriteDefault(endpointType, {speaker.angle, speaker.defaultAngle, 0});
        WriteDefault(endpointType, {speaker.distance, distance, 0});
    }
}
