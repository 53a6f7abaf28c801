// The RAVX feature switches: which inputs, mixing paths and output channel counts a RAVX device
// shows. Read from the settings store at probe time, then adjusted by device rules.
#pragma once
#include <wdm.h>

enum RavxSwitch : ULONG {
    RavxDisableMicInTerminal,
    RavxDisableLineInTerminal,
    RavxDisableSpdifInTerminal,
    RavxDisableMicInAAUnit,
    RavxDisableLineInAAUnit,
    RavxDisableMicInRecUnit,
    RavxDisableLineInRecUnit,
    RavxDisableStereoMixRecUnit,
    RavxSupportHPOut,
    RavxSupportSpdifOut,
    RavxDisable2ChOutSupported,
    RavxDisable4ChOutSupported,
    RavxDisable6ChOutSupported,
    RavxDisable8ChOutSupported,
    RavxSwitchCount
};

constexpr ULONG RavxSwitchBit(RavxSwitch which) { return 1u << which; }

// One byte per switch, non-zero = on.
struct RavxSwitches {
    UCHAR Value[RavxSwitchCount];

    BOOLEAN Is(RavxSwitch which) const { return Value[which] != 0; }
    VOID Set(RavxSwitch which, BOOLEAN on) { Value[which] = on ? 1 : 0; }
    // TRUE when any switch of the mask is on.
    BOOLEAN Any(ULONG mask) const;
    // TRUE when every switch of the (non-empty) mask is on.
    BOOLEAN All(ULONG mask) const;
    // The defaults that apply when the settings store has no value.
    VOID SetDefaults();
};

// The value name in the settings store and the default of each switch, in enum order.
struct RavxSwitchSetting {
    PCWSTR Name;
    UCHAR Default;
};
extern const RavxSwitchSetting kRavxSwitchSettings[RavxSwitchCount];

// The implications between switches: a disabled input takes its mixing and recording paths with
// it, and a disabled analog-mix path takes the stereo mix.
VOID ApplyRavxSwitchImplications(RavxSwitches* switches);
