/*
 * Builds a Class 1.0 feature unit on the shared feature-unit base, adding one vendor control row
 * whose node is created here. CreateRowControl sends that vendor row to CreateVendorSwitchNode and
 * every other row to the base. ReadRange fetches maximum, minimum and resolution in the selector's
 * value size and scales each through LevelFromDevice.
 */
#include "Uac10FeatureUnit.h"

#include "UsbNodes.h"

namespace {
// The vendor node takes its selector after the settings device.
NTSTATUS CreateVendorNode25(PAUDIOUNIT unit, ULONG id, ULONG selector, PDEVICE_OBJECT settings, ULONG tag,
                            PAUDIOUNIT* control)
{
    // *control is set even when allocation fails, so the caller sees null together with
    // STATUS_INSUFFICIENT_RESOURCES.
    CUsbVendorNode25* node = NewTaggedNode<CUsbVendorNode25>(tag, id);
    *control = node;
    return node ? node->Init(unit, settings, selector) : STATUS_INSUFFICIENT_RESOURCES;
}

// bmaControls as the Class 1.0 map reads them; the extension block must arrive whole.
const FeatureUnitLayout kFeatureLayout = {
    &kUac10FeatureMapLayout, kFeatureUnitMinLength, kFeatureExtensionHeader, TRUE,
    ParseExtensionBitmaps<FeatureExtension, ParseFeatureExtension, FeatureExtensionBitmaps>};

// After the standard controls; Class 1.0 status interrupts refresh nothing of a feature unit.
const FeatureControlRow kVendorControls[] = {
    {FeatureVendor25, UnitKindVendorNode25, CreateVendorNode25, FALSE},
};
}  // namespace

CUAC10FeatureUnit::CUAC10FeatureUnit(PUNKNOWN outerUnknown, ULONG id)
    : CFeatureUnitBase(outerUnknown, id, UacClass10, kFeatureLayout, kVendorControls, ARRAYSIZE(kVendorControls), FALSE)
{}

NTSTATUS CUAC10FeatureUnit::CreateRowControl(const FeatureControlRow& row, ULONG id, ULONG tag, PAUDIOUNIT* control)
{
    // Only the vendor row is built here, with this unit's settings device and pool tag; every
    // other row falls to the base.
    if (row.Selector == FeatureVendor25) {
        return CreateVendorSwitchNode(id, SettingsDevice(), control);
    }
    return CFeatureUnitBase::CreateRowControl(row, id, tag, control);
}

NTSTATUS CUAC10FeatureUnit::CreateVendorSwitchNode(ULONG id, PDEVICE_OBJECT settings, PAUDIOUNIT* control)
{
    return CreateVendorNode25(this, id, FeatureVendor25, settings, m_Layout.PoolTag, control);
}

NTSTATUS CUAC10FeatureUnit::ReadRange(ULONG selector, UCHAR channelNumber, PLONG maximum, PLONG minimum,
                                      PLONG resolution)
{
    UCHAR answers[3][2] = {};
    // One or two bytes per answer depending on the selector; the outputs are written only on
    // success, in the scale LevelToDevice writes back.
    NTSTATUS status = ReadLevelRange(selector, channelNumber, LevelValueSize(selector), answers);
    if (NT_SUCCESS(status)) {
        *maximum = LevelFromDevice(selector, answers[0]);
        *minimum = LevelFromDevice(selector, answers[1]);
        *resolution = LevelFromDevice(selector, answers[2]);
    }
    return status;
}
