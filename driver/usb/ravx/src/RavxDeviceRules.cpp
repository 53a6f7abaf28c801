/*
 * Adjusts the switches and builds a probe outcome for one device, from the rule that
 * FindRavxDeviceRule returns for its vendor and product ids. A rule marked NeedsProbeMatch applies
 * only when the probe matched; otherwise the outcome keeps its defaults.
 */
#include "RavxDeviceRules.h"

#include "RavxTables.h"

BOOLEAN RavxProbeMatches(UCHAR registerA, UCHAR registerB)
{
    // Register A must match exactly, while only the masked bits of register B are compared.
    return registerA == kRavxProbeValueA && (registerB & kRavxProbeMaskB) == kRavxProbeValueB;
}

VOID ApplyRavxDeviceRules(USHORT vendorId, USHORT productId, BOOLEAN probeMatch, RavxSwitches* switches,
                          RavxProbeOutcome* outcome)
{
    *outcome = {kRavxDefaultCapabilityMask, FALSE, 0, FALSE};
    const RavxDeviceRule& rule = FindRavxDeviceRule(vendorId, productId);
    if (!rule.NeedsProbeMatch || probeMatch) {
        for (ULONG i = 0; i < RavxSwitchCount; ++i) {
            if (rule.SetSwitches & (1u << i)) {
                switches->Set(static_cast<RavxSwitch>(i), TRUE);
            }
            // A bit in both masks ends up cleared, because the clear runs after the set.
            if (rule.ClearSwitches & (1u << i)) {
                switches->Set(static_cast<RavxSwitch>(i), FALSE);
            }
        }
        if (rule.SetsCapabilityMask) {
            outcome->CapabilityMask = rule.CapabilityMask;
        }
        outcome->SetsCodecRegister1 = rule.SetsCodecRegister1;
        outcome->CodecRegister1 = rule.CodecRegister1;
        outcome->JackThread = rule.JackThread;
    }
    // This runs whether or not a rule applied: with two-channel output off, headphone and S/PDIF
    // output support are turned off too.
    if (switches->Is(RavxDisable2ChOutSupported)) {
        switches->Set(RavxSupportHPOut, FALSE);
        switches->Set(RavxSupportSpdifOut, FALSE);
    }
}
