/*
 * Static tables tie the virtual speaker rows and rotation modes to skin control names and setting
 * keys. A row's index is the speaker index used by the room panel and the level bars. Its shifter
 * pair picks its slot in the driver's block, so the rows need not follow the block's order.
 */
#include "handlers/effects/VirtualSpeakerTables.h"

#include "device/SpeakerShifterBlock.h"

#include <cwchar>

// Rows run centre, the three left speakers, the three right ones, then LFE. Angles are degrees,
// left negative and right positive. The last number is the angle the V2 handler resets to, for
// example -30 for front left.
const VirtualSpeakerRow VirtualSpeakerTable[VirtualSpeakerCount] = {
    {L"SS_C_ANGLE", L"SS_C_DIST", L"C_dB_Bar", L"C_dB", 0, ShifterPair::Centre, 0},
    {L"SS_LF_ANGLE", L"SS_LF_DIST", L"LF_dB_Bar", L"LF_dB", -45, ShifterPair::FrontLeft, -30},
    {L"SS_LB_ANGLE", L"SS_LB_DIST", L"LB_dB_Bar", L"LB_dB", -135, ShifterPair::BackLeft, -150},
    {L"SS_LS_ANGLE", L"SS_LS_DIST", L"LS_dB_Bar", L"LS_dB", -90, ShifterPair::SideLeft, -100},
    {L"SS_RF_ANGLE", L"SS_RF_DIST", L"RF_dB_Bar", L"RF_dB", 45, ShifterPair::FrontRight, 30},
    {L"SS_RB_ANGLE", L"SS_RB_DIST", L"RB_dB_Bar", L"RB_dB", 135, ShifterPair::BackRight, 150},
    {L"SS_RS_ANGLE", L"SS_RS_DIST", L"RS_dB_Bar", L"RS_dB", 90, ShifterPair::SideRight, 100},
    {L"SS_LFE_ANGLE", L"SS_LFE_DIST", L"W_dB_Bar", L"W_dB", 15, ShifterPair::Subwoofer, 15},
};

// Every control that the effect switch enables or disables, and that IsControlEnabled answers with
// the switch state.
const wchar_t* const VirtualSpeakerPanelIds[VirtualSpeakerPanelIdCount] = {
    L"Clockwise",   L"CounterClockwise",
    L"WiseArround", L"Manual",
    L"Reset",       L"BtnSubdB",
    L"BtnAdddB",    L"IMG_VOLUME",
    L"ChannelCopy", L"ChannelCopyTB",
    L"PanelVSRoom",  //
    L"LF_title",    L"LF_dB",
    L"LF_dB_text",  L"LF_dB_Bar",
    L"RF_title",    L"RF_dB",
    L"RF_dB_text",  L"RF_dB_Bar",  //
    L"C_title",     L"C_dB",
    L"C_dB_text",   L"C_dB_Bar",
    L"W_title",     L"W_dB",
    L"W_dB_text",   L"W_dB_Bar",  //
    L"LB_title",    L"LB_dB",
    L"LB_dB_text",  L"LB_dB_Bar",
    L"RB_title",    L"RB_dB",
    L"RB_dB_text",  L"RB_dB_Bar",  //
    L"LS_title",    L"LS_dB",
    L"LS_dB_text",  L"LS_dB_Bar",
    L"RS_title",    L"RS_dB",
    L"RS_dB_text",  L"RS_dB_Bar",  //
    L"VSS_Logo",
};

bool IsVirtualSpeakerPanelId(const wchar_t* name)
{
    // Linear scan with wcscmp, so name must not be null.
    for (const wchar_t* id : VirtualSpeakerPanelIds) {
        if (wcscmp(id, name) == 0) return true;
    }
    return false;
}

// Callers index this table by the kSpeakerMode constants, so the order must follow them. The
// unprefixed names are the radio buttons, also listed among the panel ids; the prefixed ones are
// the stored flags.
const RotationModeRow RotationModeTable[RotationModeCount] = {
    {L"Manual", L"__Manual"},
    {L"Clockwise", L"__Clockwise"},
    {L"CounterClockwise", L"__CounterClockwise"},
    {L"WiseArround", L"__WiseArround"},
};
