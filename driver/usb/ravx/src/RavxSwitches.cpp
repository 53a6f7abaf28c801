/*
 * Mask tests over the switch array, defaults taken from kRavxSwitchSettings, and the rule that
 * switching off an input terminal also sets the switches of its units and of the stereo-mix unit.
 */
#include "RavxSwitches.h"

BOOLEAN RavxSwitches::Any(ULONG mask) const
{
    for (ULONG i = 0; i < RavxSwitchCount; ++i) {
        if ((mask & (1u << i)) && Value[i]) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOLEAN RavxSwitches::All(ULONG mask) const
{
    // An empty mask is FALSE rather than vacuously TRUE; bits at or above RavxSwitchCount are
    // ignored here and in Any.
    if (mask == 0) {
        return FALSE;
    }
    for (ULONG i = 0; i < RavxSwitchCount; ++i) {
        if ((mask & (1u << i)) && !Value[i]) {
            return FALSE;
        }
    }
    return TRUE;
}

VOID RavxSwitches::SetDefaults()
{
    for (ULONG i = 0; i < RavxSwitchCount; ++i) {
        Value[i] = kRavxSwitchSettings[i].Default;
    }
}

VOID ApplyRavxSwitchImplications(RavxSwitches* s)
{
    if (s->Is(RavxDisableMicInTerminal)) {
        s->Set(RavxDisableStereoMixRecUnit, TRUE);
        s->Set(RavxDisableMicInAAUnit, TRUE);
        s->Set(RavxDisableMicInRecUnit, TRUE);
    }
    if (s->Is(RavxDisableLineInTerminal)) {
        s->Set(RavxDisableStereoMixRecUnit, TRUE);
        s->Set(RavxDisableLineInRecUnit, TRUE);
        s->Set(RavxDisableLineInAAUnit, TRUE);
    }
    // The terminal checks above run first, so an AA switch they set is seen here; switches are
    // only ever set, never cleared.
    if (s->Is(RavxDisableMicInAAUnit) || s->Is(RavxDisableLineInAAUnit)) {
        s->Set(RavxDisableStereoMixRecUnit, TRUE);
    }
}
