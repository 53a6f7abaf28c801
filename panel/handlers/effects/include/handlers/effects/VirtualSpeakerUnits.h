#pragma once
// The room panel works in radians and fractions of its radius; the driver keeps whole
// degrees (0 ahead, negative to the left, -180..179) and whole distance units. The factors
// are the driver's own rounded ones, not 180/pi: a whole-degree angle survives the round
// trip.

constexpr double DegreesPerRadian = 57.3;
constexpr double RadiansPerDegree = 0.0175;
constexpr double PanelDistancePerUnit = 0.02;
constexpr float UnitsPerPanelDistance = 50.0f;
// The nearest a speaker may come to the listener, in driver units.
constexpr int MinSpeakerDistance = 19;

int RadiansToDriverDegrees(float radians);
float DriverDegreesToRadians(int degrees);
float DriverToPanelDistance(int distance);
int PanelToDriverDistance(float distance);

// The driver's level law, asked of the current device: the distance of a level in dB and
// the level of a distance. 0 when the query fails.
int GetSpeakerShiftDistance(int dB);
int GetSpeakerShiftLevel(int distance);
// The same distance query, telling a failed query apart from a distance of 0: layouts are
// never given a distance the driver did not answer.
bool QuerySpeakerShiftDistance(int dB, int& distance);
