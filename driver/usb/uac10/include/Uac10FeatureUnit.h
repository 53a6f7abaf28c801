// CUAC10FeatureUnit: a Class 1.0 feature unit. Its controls (mute, volume, tone, AGC, loudness
// and the vendor 0x8C node) call back through IUnitSwitchControl and IUnitLevelControl, which
// turn a control's channel index into the device's channel number and send the request.
#pragma once
#include "FeatureUnitBase.h"
#include "Uac10FeatureMap.h"

class CUAC10FeatureUnit : public CFeatureUnitBase {
public:
    CUAC10FeatureUnit(PUNKNOWN outerUnknown, ULONG id);

    NTSTATUS OnStatusInterrupt(ULONG, ULONG, PULONG) override { return STATUS_SUCCESS; }

protected:
    // Chip-family units reach the same requests with their own value rules.
    CFeatureControlMap Map() const { return CFeatureControlMap(View(), ExtensionBitmaps()); }
    // request: a Class 1.0 code, whose bit 7 tells reading from writing.
    NTSTATUS Transfer(UCHAR request, ULONG selector, UCHAR channelNumber, PUCHAR bytes, ULONG length)
    {
        return ControlTransfer((request & 0x80) != 0, request, selector, channelNumber, bytes, length);
    }
    // The node of vendor control 0x8C; a chip family puts its effect unit there. *control holds
    // the creation reference even when its Init fails.
    virtual NTSTATUS CreateVendorSwitchNode(ULONG id, PDEVICE_OBJECT settings, PAUDIOUNIT* control);
    NTSTATUS CreateRowControl(const FeatureControlRow& row, ULONG id, ULONG tag, PAUDIOUNIT* control) override;
    // GET_MAX, GET_MIN and GET_RES, in that order.
    NTSTATUS ReadRange(ULONG selector, UCHAR channelNumber, PLONG maximum, PLONG minimum, PLONG resolution) override;
};
