#include "handlers/endpoint/MicInBoostHandler.h"

#include "shell/AppServices.h"
#include "device/DriverInstance.h"

void CMicInBoostHandler::ApplyDefaults(int endpointType)
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) {
        return;
    }
    const INT32 parameter = 0;
    if (AppServices().IsVistaOrLater()) {
        float gain = 0.0f;
        INT32 readParameter = 0;
        if (driver->GetPropertyByType(endpointType, L"BoostControl", &gain, 2, 4, &readParameter, 0, 4, 0, 0) != 0) {
            const float zero = 0.0f;
            driver->SetPropertyByType(endpointType, L"BoostControl", &zero, 2, 4, &parameter, 0, 4);
        }
        return;
    }
    INT32 state = 0;
    if (driver->GetPropertyByType(endpointType, L"BoostControl", &state, 1, 4, nullptr, 0, 0, 1, 0) != 0 ||
        (state != 0 && state != 1)) {
        const INT32 off = 0;
        driver->SetPropertyByType(endpointType, L"BoostControl", &off, 1, 4, nullptr, 0, 0);
    }
}
