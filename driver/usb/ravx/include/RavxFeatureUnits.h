// The RAVX feature units: Class 1.0 feature units whose volume values the chip counts in its own
// steps (a table for the output unit, fixed factors for the analog-mix and record units) and
// whose mutes act through the render stream or a codec register.
#pragma once
#include "RavxCodec.h"
#include "RavxLevels.h"
#include "Uac10FeatureUnit.h"

// What the RAVX hardware abstraction hands its units before their Init.
struct RavxUnitContext {
    IRavxCodec* Codec;  // not owned
};

// What the RAVX units share: the codec, and building their own sets of controls.
class CRavxFeatureUnit : public CUAC10FeatureUnit {
public:
    CRavxFeatureUnit(PUNKNOWN outerUnknown, ULONG id) : CUAC10FeatureUnit(outerUnknown, id), m_Context{} {}

    VOID SetContext(const RavxUnitContext& context) { m_Context = context; }

protected:
    // A 2-byte GET_MAX, GET_MIN or GET_RES on one channel number.
    NTSTATUS ReadRangeValue(UCHAR request, ULONG selector, UCHAR channelNumber, PSHORT value);
    // Creates a control of this unit, initialises it as a unit-bound control and attaches it.
    template <typename T>
    NTSTATUS AddControl(ULONG selector);
    // The first control must be a mute: a unit without one fails.
    NTSTATUS BeginControls();

    RavxUnitContext m_Context;
};

// Volume and other levels scaled by 3/2 (or 3/8) below 0 dB and by 3 above.
class CRavxScaledFeatureUnit : public CRavxFeatureUnit {
public:
    CRavxScaledFeatureUnit(PUNKNOWN outerUnknown, ULONG id, RavxScale scale = RavxScaleCoarse)
        : CRavxFeatureUnit(outerUnknown, id), m_Scale(scale)
    {}

    using CUAC10FeatureUnit::GetCur;
    using CUAC10FeatureUnit::SetCur;
    NTSTATUS GetCur(ULONG selector, ULONG channel, PLONG value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, LONG value) override;
    NTSTATUS GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution) override;

protected:
    RavxScale m_Scale;
};

class CRavxFineScaledFeatureUnit : public CRavxScaledFeatureUnit {
public:
    CRavxFineScaledFeatureUnit(PUNKNOWN outerUnknown, ULONG id)
        : CRavxScaledFeatureUnit(outerUnknown, id, RavxScaleFine)
    {}
};

// The output unit: levels through the chip's volume table, a mute that also silences the S/PDIF
// stream and drives the mute LED, and a volume applied again in software on the S/PDIF path.
class CRavxTableFeatureUnit : public CRavxFeatureUnit {
public:
    CRavxTableFeatureUnit(PUNKNOWN outerUnknown, ULONG id)
        : CRavxFeatureUnit(outerUnknown, id), m_NeedMuteLed(0), m_ReverseMuteLed(0)
    {}

    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
    NTSTATUS CreateControls(PUNKNOWN hal) override;
    using CUAC10FeatureUnit::GetCur;
    NTSTATUS SetCur(ULONG selector, ULONG channel, UCHAR value) override;
    NTSTATUS GetCur(ULONG selector, ULONG channel, PLONG value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, LONG value) override;
    NTSTATUS GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution) override;

private:
    // The wValue channel number of a control channel: the entry must carry the control itself.
    NTSTATUS TableChannel(ULONG selector, ULONG channel, PUCHAR channelNumber) const;

    UCHAR m_NeedMuteLed;
    UCHAR m_ReverseMuteLed;
};

// The S/PDIF record unit: only a mute, which silences the S/PDIF stream.
class CRavxMuteOnlyFeatureUnit : public CRavxFeatureUnit {
public:
    using CRavxFeatureUnit::CRavxFeatureUnit;
    NTSTATUS CreateControls(PUNKNOWN hal) override;
};

// A record unit of one device: its mute is applied in software only.
class CRavxSoftMuteFeatureUnit : public CRavxFineScaledFeatureUnit {
public:
    using CRavxFineScaledFeatureUnit::CRavxFineScaledFeatureUnit;
    NTSTATUS CreateControls(PUNKNOWN hal) override;
};

// A record unit of another device: the Class 1.0 controls plus a mute switch in codec register 1.
class CRavxRegisterMuteFeatureUnit : public CRavxFineScaledFeatureUnit {
public:
    using CRavxFineScaledFeatureUnit::CRavxFineScaledFeatureUnit;
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);
};

// The line analog-mix unit of the jack device: its mute byte is ORed with an override that the
// jack thread sets.
class CRavxOverrideMuteFeatureUnit : public CRavxScaledFeatureUnit {
public:
    CRavxOverrideMuteFeatureUnit(PUNKNOWN outerUnknown, ULONG id)
        : CRavxScaledFeatureUnit(outerUnknown, id), m_Override(0), m_LastMute(0)
    {}

    using CRavxScaledFeatureUnit::GetCur;
    using CRavxScaledFeatureUnit::SetCur;
    NTSTATUS GetCur(ULONG selector, ULONG channel, PUCHAR value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, UCHAR value) override;
    // From the jack thread: the override byte, sent at once with the last mute byte.
    NTSTATUS SetMuteOverride(UCHAR value);

private:
    UCHAR m_Override;
    UCHAR m_LastMute;
};
