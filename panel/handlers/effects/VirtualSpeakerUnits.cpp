/*
 * Converts between the room panel's units and the driver's. Angles go between radians and whole
 * degrees in -180..179, and distances go by a fixed scale. Levels and distances are looked up
 * through two driver queries that share one parameter record, and a failed query yields 0.
 */
#include "handlers/effects/VirtualSpeakerUnits.h"

#include "device/DriverInstance.h"
#include "shell/AppServices.h"

#include <climits>
#include <cmath>

namespace {

constexpr int WholeTurn = 360;
constexpr int HalfTurn = 180;
// The first word of the conversion queries' parameter record.
constexpr INT32 SpeakerShiftQueryTag = 28;

// answer is zeroed first, so callers that ignore the result get 0 when there is no driver or the
// query fails. The record is the tag followed by the value.
bool AskSpeakerShift(const wchar_t* query, int value, int& answer)
{
    answer = 0;
    IDriverInstance* driver = GetDriverInstance();
    INT32 read = 0;
    INT32 parameter[2] = {SpeakerShiftQueryTag, value};
    if (driver == nullptr || driver->GetProperty(query, &read, 0, 0, parameter, 4, sizeof parameter, 1, 0) != 0) {
        return false;
    }
    answer = read;
    return true;
}

}  // namespace

int RadiansToDriverDegrees(float radians)
{
    // Truncates toward zero, then wraps. Example: pi gives 180, and (180+180) mod 360 = 0, minus
    // 180 gives -180; -pi/2 gives -90 and stays -90. Infinite or NaN input gives 0.
    const double degrees = std::trunc(static_cast<double>(radians) * DegreesPerRadian);
    if (!std::isfinite(degrees)) return 0;
    // fmod keeps the sign of the dividend; one more turn brings it into 0..359.
    const double wrapped = std::fmod(std::fmod(degrees + HalfTurn, WholeTurn) + WholeTurn, WholeTurn);
    return static_cast<int>(wrapped) - HalfTurn;
}

float DriverDegreesToRadians(int degrees) { return static_cast<float>(degrees * RadiansPerDegree); }

float DriverToPanelDistance(int distance) { return static_cast<float>(distance * PanelDistancePerUnit); }

int PanelToDriverDistance(float distance)
{
    const float units = distance * UnitsPerPanelDistance;
    // Below the minimum, NaN included, the result clamps to MinSpeakerDistance and above int range
    // to INT_MAX; otherwise it truncates.
    if (!(units >= static_cast<float>(MinSpeakerDistance))) return MinSpeakerDistance;  // NaN too
    if (units >= static_cast<float>(INT_MAX)) return INT_MAX;
    return static_cast<int>(units);
}

bool QuerySpeakerShiftDistance(int dB, int& distance)
{
    return AskSpeakerShift(L"GetSpeakerShiftDistanceByDB", dB, distance);
}

int GetSpeakerShiftDistance(int dB)
{
    int distance;
    // The query sets distance even on failure, to 0.
    QuerySpeakerShiftDistance(dB, distance);
    return distance;
}

int GetSpeakerShiftLevel(int distance)
{
    int level;
    AskSpeakerShift(L"GetSpeakerShiftVolumeLevel", distance, level);
    return level;
}
