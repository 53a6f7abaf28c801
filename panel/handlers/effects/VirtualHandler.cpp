/*
 * Handles the virtual speaker effect: its switch, plus an eight-row speaker table where each row
 * has an angle key, a distance key and a default angle. It also drives the room panel that shows
 * those speakers. Driver values are converted to panel units and back through the Radians, Degrees
 * and Distance helpers, and distances also map to shift levels. OnSpeakerAnglesChanged and
 * StepLevel hold m_layoutLock while they write the layout, because angle changes can arrive from
 * the panel's worker thread.
 */
#include "handlers/effects/VirtualHandler.h"

#include "base/Helpers.h"
#include "device/DriverInstance.h"
#include "handlers/effects/VirtualSpeakerTables.h"
#include "handlers/effects/VirtualSpeakerUnits.h"
#include "handlers/endpoint/HandlerDefaults.h"
#include "shell/AppServices.h"

#include <algorithm>

namespace {

constexpr const wchar_t* EnableKey = L"Enable_SS_LFX";
constexpr const wchar_t* ChannelCopyKey = L"Enable_Channel_COPY_LFX";
constexpr const wchar_t* SurroundHeadphoneKey = L"Enable_VESKOR_HPSPK_LFX";
constexpr const wchar_t* ChannelCountKey = L"DevChannelNumControl";
constexpr int StereoChannels = 2;

}  // namespace

// --- layout in the driver --------------------------------------------------------------------------

int CVirtualHandler::GetEnable()
{
    // A failed read counts as off.
    int on = 0;
    ReadInt(EnableKey, on);
    return on;
}

void CVirtualHandler::SetEnable(bool bOn) { WriteInt(EnableKey, bOn ? 1 : 0); }

void CVirtualHandler::ReadLayout(VirtualSpeakerPlace (&places)[8], bool withAngles)
{
    for (int row = 0; row < VirtualSpeakerCount; ++row) {
        const VirtualSpeakerRow& speaker = VirtualSpeakerTable[row];
        // A distance that cannot be read gets VirtualSpeakerUnreadDistance. Angles always start at
        // the row's default, so without withAngles they are never read.
        if (ReadInt(speaker.distanceKey, places[row].distance, kValueInt) != 0) {
            places[row].distance = VirtualSpeakerUnreadDistance;
        }
        places[row].angle = speaker.defaultAngle;
    }
    if (!withAngles) return;
    for (int row = 0; row < VirtualSpeakerCount; ++row) {
        const VirtualSpeakerRow& speaker = VirtualSpeakerTable[row];
        // An unreadable angle falls back to the row's default.
        if (ReadInt(speaker.angleKey, places[row].angle, kValueInt) != 0) places[row].angle = speaker.defaultAngle;
    }
}

const wchar_t* CVirtualHandler::MovedSpeakerKey(int nIndex) const { return VirtualSpeakerTable[nIndex].distanceKey; }

// --- IHandler --------------------------------------------------------------------------------------

BOOL CVirtualHandler::IsModified()
{
    int enable;
    const bool switchDiffers = DiffersFromCache(EnableKey, kValueSwitch, &enable);
    // While the live switch is off, only a change of the switch itself counts.
    if (enable == 0) return switchDiffers;
    CPanelVirtualSpeaker* panel = RoomPanel();
    const bool turning = panel != nullptr && IsTurningMode(panel->GetMode());
    if (switchDiffers) return TRUE;
    // In turning mode the panel owns the angles, so their driver values are not compared.
    if (!turning) {
        for (const VirtualSpeakerRow& speaker : VirtualSpeakerTable) {
            if (DiffersFromCache(speaker.angleKey, kValueInt)) return TRUE;
        }
    }
    for (int row = 0; row < VirtualSpeakerCount; ++row) {
        int distance;
        if (!DiffersFromCache(VirtualSpeakerTable[row].distanceKey, kValueInt, &distance)) continue;
        // The turning panel keeps its angles; it takes the new distance now.
        if (turning) panel->SetSpeakerDistance(row, DriverToPanelDistance(distance));
        return TRUE;
    }
    // Channel copy is compared last, only when no speaker value differs.
    return DiffersFromCache(ChannelCopyKey);
}

int CVirtualHandler::OnSpeakerAnglesChanged(const float* pPositions, int nRedraw)
{
    // The panel's worker while it turns, the UI thread when a drag turns every speaker.
    if (pPositions == nullptr) return 1;
    IDriverInstance* driver = GetDriverInstance();
    LockEnter(&m_layoutLock);
    // Without a driver instance the loop does not run and nothing is written. Each angle is
    // written straight through the driver, and only a successful write is notified.
    for (int row = 0; row < VirtualSpeakerCount && driver != nullptr; ++row) {
        const INT32 angle = RadiansToDriverDegrees(pPositions[row]);
        const wchar_t* key = VirtualSpeakerTable[row].angleKey;
        if (driver->SetPropertyByType(GetEndpointType(), key, &angle, 0, 0, nullptr, 0, 0) == 0) Notify(key, 0);
    }
    LockLeave(&m_layoutLock);
    if (nRedraw) InvalidateWindow();
    return 1;
}

// --- IVirtualHandler -------------------------------------------------------------------------------

int CVirtualHandler::ToggleEnable()
{
    // A failed enable read counts as off, so the toggle turns the effect on.
    const bool on = GetEnable() == 0;
    SetEnable(on);
    INT16 channels = 0;
    int surroundHeadphone = 0;
    if (IDriverInstance* driver = GetDriverInstance()) {
        // Failed reads leave 0 channels and surround headphone off.
        driver->GetProperty(ChannelCountKey, &channels, 1, sizeof channels, nullptr, 0, 0, 1, 0);
        INT32 value = 0;
        if (driver->GetProperty(SurroundHeadphoneKey, &value, 1, 0, nullptr, 0, 0, 0, 0) == 0) {
            surroundHeadphone = value;
        }
    }
    // A stereo device copies channels only for this effect or the surround headphone.
    if (!on && surroundHeadphone == 0 && channels == StereoChannels) SwitchChannelCopy(0);
    return FinishToggle(EnableKey);
}

int CVirtualHandler::MoveSpeaker(int nIndex, float fAngle, float fDistance, int nRedraw)
{
    // An index outside the table is ignored and still returns 1. The two writes' results are not
    // checked.
    if (nIndex < 0 || nIndex >= VirtualSpeakerCount) return 1;
    const VirtualSpeakerRow& speaker = VirtualSpeakerTable[nIndex];
    WriteInt(speaker.angleKey, RadiansToDriverDegrees(fAngle), kValueInt);
    const int distance = PanelToDriverDistance(fDistance);
    WriteInt(speaker.distanceKey, distance, kValueInt);
    ShowMovedLevel(nIndex, distance, nRedraw);
    return 1;
}

// Moves every speaker by nStep shift levels, clamped to the level range. A speaker already at the
// limit in that direction keeps its distance.
void CVirtualHandler::StepLevel(int nStep)
{
    CPanelVirtualSpeaker* panel = RoomPanel();
    LockEnter(&m_layoutLock);
    for (int row = 0; row < VirtualSpeakerCount; ++row) {
        const VirtualSpeakerRow& speaker = VirtualSpeakerTable[row];
        int distance = 0;
        // A failed read leaves distance 0, and the level is taken from that.
        ReadInt(speaker.distanceKey, distance, kValueInt);
        const int level = GetSpeakerShiftLevel(distance);
        const int next = std::clamp(level + nStep, VirtualSpeakerMinLevel, VirtualSpeakerMaxLevel);
        if (next == level) continue;  // a speaker at a limit stays; the others still move
        int moved;
        if (!QuerySpeakerShiftDistance(next, moved)) continue;  // never a made-up distance
        ShowLevel(row, next, FALSE);
        // The panel gets the new distance even when the driver write failed.
        if (WriteInt(speaker.distanceKey, moved, kValueInt) == 0) Notify(speaker.distanceKey, 0);
        if (panel != nullptr) panel->SetSpeakerDistance(row, DriverToPanelDistance(moved));
    }
    LockLeave(&m_layoutLock);
}

// Puts each speaker back to its default angle and the reset level. This runs without m_layoutLock.
void CVirtualHandler::ResetSpeakers()
{
    CPanelVirtualSpeaker* panel = RoomPanel();
    for (int row = 0; row < VirtualSpeakerCount; ++row) {
        const VirtualSpeakerRow& speaker = VirtualSpeakerTable[row];
        if (WriteInt(speaker.angleKey, speaker.defaultAngle, kValueInt) == 0) Notify(speaker.angleKey, 0);
        int distance;
        // When the reset level's distance is unknown, the driver's current distance is kept and
        // shown on the panel instead.
        if (QuerySpeakerShiftDistance(VirtualSpeakerResetLevel, distance)) {
            if (WriteInt(speaker.distanceKey, distance, kValueInt) == 0) Notify(speaker.distanceKey, 0);
            ShowLevel(row, VirtualSpeakerResetLevel, FALSE);
        } else if (ReadInt(speaker.distanceKey, distance, kValueInt) != 0) {
            distance = VirtualSpeakerUnreadDistance;  // the driver cannot say; keep what it has
        }
        if (panel != nullptr) {
            panel->SetSpeakerPosition(row, DriverDegreesToRadians(speaker.defaultAngle),
                                      DriverToPanelDistance(distance));
        }
    }
}

// --- factory values --------------------------------------------------------------------------------

void CVirtualHandler::ApplyDefaults(int endpointType)
{
    // Nothing is written when the device already has an enable value for that endpoint type.
    if (HasDeviceValue(endpointType, EnableKey)) return;
    WriteDefault(endpointType, {EnableKey, 0});
    int distance;
    const bool known = QuerySpeakerShiftDistance(VirtualSpeakerResetLevel, distance);
    for (const VirtualSpeakerRow& speaker : VirtualSpeakerTable) {
        WriteDefault(endpointType, {speaker.angleKey, speaker.defaultAngle, 0});
        // Distances are written only when the reset level's distance is known; angles always are.
        if (known) WriteDefault(endpointType, {speaker.distanceKey, distance, 0});
    }
}
