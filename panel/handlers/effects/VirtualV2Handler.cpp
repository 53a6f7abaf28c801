/*
 * Implements the virtual speaker hooks over one raw block property that holds the switch and each
 * speaker's distance and angle pair. Each change reads the whole block, edits it and writes it
 * back. Angle changes from the panel's worker and level steps from the UI thread both hold the
 * page's m_layoutLock. A failed read yields a zeroed block, and the edits are then shown but not
 * written. Channel copy is saved in the driver when the effect goes off and restored when it comes
 * back on, and ApplyDefaults seeds endpoints that have no block yet.
 */
#include "handlers/effects/VirtualV2Handler.h"

#include "base/Helpers.h"
#include "device/DriverInstance.h"
#include "handlers/effects/VirtualSpeakerTables.h"
#include "handlers/effects/VirtualSpeakerUnits.h"
#include "shell/AppServices.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const wchar_t* ChannelCopyKey = L"Enable_Channel_COPY_LFX";
// Passed as the value kind of every block read and write.
constexpr int BlockKind = 4;  // raw bytes

SpeakerShifterBlock::Pair& PairOf(SpeakerShifterBlock& block, int row)
{
    // Maps a table row to its slot in the block through the row's shifter pair.
    return block.pairs[VirtualSpeakerTable[row].shifterPair];
}

}  // namespace

// --- the block in the driver -----------------------------------------------------------------------

bool CVirtualV2Handler::ReadBlock(SpeakerShifterBlock& block)
{
    // The block is zeroed before and after, so a failed read never leaves partial data.
    block = {};
    IDriverInstance* driver = GetDriverInstance();
    if (driver != nullptr &&
        driver->GetProperty(SpeakerShifterProperty, &block, BlockKind, sizeof block, nullptr, 0, 0, 1, 0) == 0) {
        return true;
    }
    block = {};
    return false;
}

void CVirtualV2Handler::WriteBlock(const SpeakerShifterBlock& block)
{
    if (IDriverInstance* driver = GetDriverInstance()) {
        // The write's result is not reported.
        driver->SetProperty(SpeakerShifterProperty, &block, BlockKind, sizeof block, nullptr, 0, 0);
    }
}

int CVirtualV2Handler::GetEnable()
{
    SpeakerShifterBlock block;
    // An unreadable block reads as off.
    return ReadBlock(block) ? block.enable : 0;
}

void CVirtualV2Handler::SetEnable(bool bOn)
{
    SpeakerShifterBlock block;
    // Read-modify-write keeps the other fields as stored; nothing is written when the read fails.
    if (!ReadBlock(block)) return;
    block.enable = bOn ? 1 : 0;
    WriteBlock(block);
}

// The angles flag is unused here: the block always supplies both values, and the page decides
// whether to place the angles.
void CVirtualV2Handler::ReadLayout(VirtualSpeakerPlace (&places)[8], bool)
{
    // An unreadable block leaves every speaker at the centre.
    SpeakerShifterBlock block;
    ReadBlock(block);
    for (int row = 0; row < VirtualSpeakerCount; ++row) {
        places[row] = {PairOf(block, row).distance, PairOf(block, row).angle};
    }
}

// All speakers share the one block property, so its name is the changed key for any index.
const wchar_t* CVirtualV2Handler::MovedSpeakerKey(int) const { return SpeakerShifterProperty; }

// --- IHandler --------------------------------------------------------------------------------------

BOOL CVirtualV2Handler::IsModified()
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return FALSE;
    SpeakerShifterBlock live = {}, cached = {};
    // The block is read twice, into live and cached, differing only in the last argument. Any byte
    // difference, or a differing channel-copy key, counts as modified.
    driver->GetProperty(SpeakerShifterProperty, &live, BlockKind, sizeof live, nullptr, 0, 0, 0, 0);
    driver->GetProperty(SpeakerShifterProperty, &cached, BlockKind, sizeof cached, nullptr, 0, 0, 0, 1);
    if (memcmp(&live, &cached, sizeof live) != 0) return TRUE;
    return DiffersFromCache(ChannelCopyKey);
}

int CVirtualV2Handler::OnSpeakerAnglesChanged(const float* pPositions, int nRedraw)
{
    // The panel's worker while it turns, the UI thread when a drag turns every speaker.
    if (pPositions == nullptr) return 0;
    // The lock spans the read and the write, so a turn and a level step cannot overwrite each
    // other's edits; the failed-read path releases it too.
    LockEnter(&m_layoutLock);
    SpeakerShifterBlock block;
    if (!ReadBlock(block)) {
        LockLeave(&m_layoutLock);
        return 0;
    }
    for (int row = 0; row < VirtualSpeakerCount; ++row) {
        // Each angle comes from the panel's radians, for example 1.5708 gives 90, and the block is
        // written once, after the last row.
        PairOf(block, row).angle = RadiansToDriverDegrees(pPositions[row]);
        if (row == VirtualSpeakerCount - 1) WriteBlock(block);
        Notify(SpeakerShifterProperty, 0);
    }
    LockLeave(&m_layoutLock);
    // The repaint happens after the lock is released.
    if (nRedraw) InvalidateWindow();
    return 1;
}

// --- IVirtualHandler -------------------------------------------------------------------------------

int CVirtualV2Handler::ToggleEnable()
{
    IDriverInstance* driver = GetDriverInstance();
    // The new state is the opposite of the live one; a failed read counts as off, so the click
    // switches the effect on.
    const bool on = GetEnable() == 0;
    SetEnable(on);
    // Channel copy belongs to this effect: off with it, and back on with it when it was on.
    if (!on) {
        int copy = 0;
        // Turning off stores the current channel-copy state (a failed read stores 0) and then
        // switches copy off. Turning on switches copy back on only when the saved state is
        // nonzero.
        ReadInt(ChannelCopyKey, copy);
        if (driver != nullptr) driver->SetSavedChannelCopy(ChannelCopyKey, copy);
        SwitchChannelCopy(0);
    } else if (driver != nullptr && driver->GetSavedChannelCopy(ChannelCopyKey) != 0) {
        SwitchChannelCopy(1);
    }
    return FinishToggle(SpeakerShifterProperty);
}

int CVirtualV2Handler::MoveSpeaker(int nIndex, float fAngle, float fDistance, int nRedraw)
{
    if (nIndex < 0 || nIndex >= VirtualSpeakerCount) return 1;
    // The level is shown from the new distance whether or not the block could be read and written.
    const int distance = PanelToDriverDistance(fDistance);
    SpeakerShifterBlock block;
    if (ReadBlock(block)) {
        PairOf(block, nIndex) = {distance, RadiansToDriverDegrees(fAngle)};
        WriteBlock(block);
    }
    ShowMovedLevel(nIndex, distance, nRedraw);
    return 1;
}

void CVirtualV2Handler::StepLevel(int nStep)
{
    CPanelVirtualSpeaker* panel = RoomPanel();
    LockEnter(&m_layoutLock);
    SpeakerShifterBlock block;
    const bool valid = ReadBlock(block);
    // The new distance of each row that moves; a row at a limit, or whose distance the
    // driver cannot tell, stays.
    int level[VirtualSpeakerCount];
    int moved[VirtualSpeakerCount];
    bool moves[VirtualSpeakerCount];
    int last = -1;
    for (int row = 0; row < VirtualSpeakerCount; ++row) {
        // Example: a level at VirtualSpeakerMaxLevel stepped by +1 clamps to itself and stays. So
        // does a row whose new level the driver cannot turn into a distance.
        const int current = GetSpeakerShiftLevel(PairOf(block, row).distance);
        level[row] = std::clamp(current + nStep, VirtualSpeakerMinLevel, VirtualSpeakerMaxLevel);
        moves[row] = level[row] != current && QuerySpeakerShiftDistance(level[row], moved[row]);
        if (moves[row]) last = row;
    }
    // Rows after last are skipped. The block is written at the last moving row, when all earlier
    // changes are in it, and only when the read succeeded.
    for (int row = 0; row <= last; ++row) {
        if (!moves[row]) continue;
        ShowLevel(row, level[row], FALSE);
        PairOf(block, row).distance = moved[row];
        if (row == last && valid) WriteBlock(block);
        Notify(SpeakerShifterProperty, 0);
        // The panel receives each new distance in its own units and keeps its angle.
        if (panel != nullptr) panel->SetSpeakerDistance(row, DriverToPanelDistance(moved[row]));
    }
    LockLeave(&m_layoutLock);
}

void CVirtualV2Handler::ResetSpeakers()
{
    CPanelVirtualSpeaker* panel = RoomPanel();
    SpeakerShifterBlock block;
    const bool valid = ReadBlock(block);
    for (int row = 0; row < VirtualSpeakerCount; ++row) {
        SpeakerShifterBlock::Pair& pair = PairOf(block, row);
        pair.angle = VirtualSpeakerTable[row].defaultAngleV2;
        Notify(SpeakerShifterProperty, 0);
        int distance;
        // Every row returns to the same reset level and its V2 default angle. When the driver
        // cannot give that level's distance, the old distance and level display stay.
        const bool known = QuerySpeakerShiftDistance(VirtualSpeakerResetLevel, distance);
        if (known) pair.distance = distance;  // else the speaker keeps its distance
        // The block is written once, at the last row, and only when it was read.
        if (row == VirtualSpeakerCount - 1 && valid) WriteBlock(block);
        Notify(SpeakerShifterProperty, 0);
        if (known) ShowLevel(row, VirtualSpeakerResetLevel, FALSE);
        if (panel != nullptr) {
            // The panel shows the reset angle and whatever distance the pair ends with.
            panel->SetSpeakerPosition(row, DriverDegreesToRadians(pair.angle), DriverToPanelDistance(pair.distance));
        }
    }
}

// --- factory values --------------------------------------------------------------------------------

SpeakerShifterBlock CVirtualV2Handler::DefaultBlock(int distance)
{
    // Every speaker gets the same distance and its table angle; the other fields, enable included,
    // stay 0.
    SpeakerShifterBlock block = {};
    for (int row = 0; row < VirtualSpeakerCount; ++row) {
        PairOf(block, row) = {distance, VirtualSpeakerTable[row].defaultAngleV2};
    }
    return block;
}

void CVirtualV2Handler::ApplyDefaults(int endpointType)
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return;
    SpeakerShifterBlock current = {};
    // A readable block for the endpoint type means it is already set up, and nothing is written.
    if (driver->GetPropertyByType(endpointType, SpeakerShifterProperty, &current, BlockKind, sizeof current, nullptr, 0,
                                  0, 1, 0) == 0) {
        return;
    }
    int distance;
    // Without the driver's answer the profile code's standard layout serves, never distance 0.
    const SpeakerShifterBlock block =
        QuerySpeakerShiftDistance(VirtualSpeakerResetLevel, distance) ? DefaultBlock(distance) : DefaultShifterBlock;
    driver->SetPropertyByType(endpointType, SpeakerShifterProperty, &block, BlockKind, sizeof block, nullptr, 0, 0);
}
