// What the feature units of both class versions share: the extension block, the control table
// walk and the current-value requests of IUnitSwitchControl and IUnitLevelControl. The class
// version's layout gives request codes, bitmaps and channel numbering; the class gives its
// control table and its range request.
#pragma once
#include "Uac10Unit.h"
#include "UnitControlInterfaces.h"

class CFeatureUnitBase : public IUnitSwitchControl, public IUnitLevelControl, public CUac10Unit {
public:
    ~CFeatureUnitBase() override;

    DECLARE_STD_UNKNOWN();

    using CUsbUnitBase::Init;
    // Copies the descriptor, reads the extension block, creates and chains the controls.
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal);

    // IUnitSwitchControl
    NTSTATUS GetCur(ULONG selector, ULONG channel, PUCHAR value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, UCHAR value) override;
    NTSTATUS GetChannelCount(ULONG selector, PULONG count) override;
    // hal: must be given; the controls go to the HAL given to Init.
    NTSTATUS CreateControls(PUNKNOWN hal) override;

    // IUnitLevelControl
    NTSTATUS GetCur(ULONG selector, ULONG channel, PLONG value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, LONG value) override;
    NTSTATUS GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution) override;

    BOOLEAN HasExtension() const { return m_ExtensionBytes != nullptr; }

protected:
    // controls: the class version's own controls, after the standard ones; muteRequired: a unit
    // without a mute control is refused.
    CFeatureUnitBase(PUNKNOWN outerUnknown, ULONG id, UacClassVersion version, const FeatureUnitLayout& layout,
                     const FeatureControlRow* controls, ULONG controlCount, BOOLEAN muteRequired);

    CFeatureChannelMap ChannelMap() const;
    const ControlBitmaps* ExtensionBitmaps() const { return m_ExtensionBytes ? &m_Extension : nullptr; }
    // The range of a level control on the channel that stands for it, as the class version asks
    // for it.
    virtual NTSTATUS ReadRange(ULONG selector, UCHAR channelNumber, PLONG maximum, PLONG minimum, PLONG resolution) = 0;

private:
    VOID ReadExtensionBlock();
    // Reads (in) or writes the current value of control channel `channel`, sent to the channel
    // number that allows the access.
    NTSTATUS CurrentValue(BOOLEAN in, ULONG selector, ULONG channel, PUCHAR bytes, ULONG length);

    const FeatureUnitLayout& m_Feature;
    const FeatureControlRow* m_Controls;
    ULONG m_ControlCount;
    BOOLEAN m_MuteRequired;
    PUCHAR m_ExtensionBytes;  // the feature extension block, null when the device has none
    ControlBitmaps m_Extension;
};
