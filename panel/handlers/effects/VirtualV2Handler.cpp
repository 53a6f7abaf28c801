#include "handlers/effects/VirtualV2Handler.h"

#include "shell/AppServices.h"
#include "device/DriverInstance.h"
#include "handlers/effects/VirtualHandler.h"

SpeakerShifterBlock::Pair CVirtualV2Handler::s_ResetLayout[8] = {};

void CVirtualV2Handler::ApplyDefaults(int endpointType)
{
    // Front left, front right, back left, back right, centre, side left, side right, subwoofer.
    static const int32_t DefaultAngles[8] = {-30, 30, -150, 150, 0, -100, 100, 15};
    const int32_t distance = GetSpeakerShiftDistance(-4);
    SpeakerShifterBlock block = {};
    for (int i = 0; i < 8; ++i) {
        block.pairs[i] = {distance, DefaultAngles[i]};
        s_ResetLayout[i] = block.pairs[i];
    }
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) {
        return;
    }
    SpeakerShifterBlock current = {};
    if (driver->GetPropertyByType(endpointType, L"SpeakerShifterControl", &current, 4, sizeof(current), nullptr, 0, 0,
                                  1, 0) != 0) {
        driver->SetPropertyByType(endpointType, L"SpeakerShifterControl", &block, 4, sizeof(block), nullptr, 0, 0);
    }
}
