#pragma once
// What the two virtual-speaker pages know of their speakers and controls, as data.

// One speaker of the room panel, in the panel's sprite order (row).
struct VirtualSpeakerRow {
    const wchar_t* angleKey;     // the per-speaker keys of the first page
    const wchar_t* distanceKey;  //
    const wchar_t* levelBar;     // slider that shows the level
    const wchar_t* levelLabel;   // its "%d" text
    int defaultAngle;            // degrees, first page
    int shifterPair;             // pair of the speaker-shifter block, second page
    int defaultAngleV2;          // degrees, second page
};

constexpr int VirtualSpeakerCount = 8;
extern const VirtualSpeakerRow VirtualSpeakerTable[VirtualSpeakerCount];

// The ids whose enabled state follows the effect switch.
constexpr int VirtualSpeakerPanelIdCount = 44;
extern const wchar_t* const VirtualSpeakerPanelIds[VirtualSpeakerPanelIdCount];
bool IsVirtualSpeakerPanelId(const wchar_t* name);

// Rotation modes of the room panel with their radio buttons and local keys, by mode number.
struct RotationModeRow {
    const wchar_t* button;
    const wchar_t* localKey;
};
constexpr int RotationModeCount = 4;
extern const RotationModeRow RotationModeTable[RotationModeCount];

// Levels a speaker can be given with the step buttons, in dB.
constexpr int VirtualSpeakerMinLevel = -13;
constexpr int VirtualSpeakerMaxLevel = 4;
// The level that a reset gives every speaker.
constexpr int VirtualSpeakerResetLevel = -4;
// What a distance that cannot be read counts as when the first page fills.
constexpr int VirtualSpeakerUnreadDistance = 30;
