/*
 * Class 2.0 feature unit. The base class creates the standard controls, and this file adds a table
 * of extra controls, their status interrupt handling, and the RANGE read that scales device
 * values. Tone selectors use one-byte values and all other selectors use two-byte values.
 */
#include "Uac20FeatureUnit.h"

#include "UsbLevelControls.h"
#include "UsbSwitchControls.h"

namespace {
constexpr ULONG kToneShift = 14;
constexpr ULONG kVolumeShift = 8;
constexpr ULONG kToneRangeLength = 5;
constexpr ULONG kVolumeRangeLength = 8;

// The extension block is taken as far as it arrived.
const FeatureUnitLayout kFeatureLayout = {
    &kUac20FeatureMapLayout, kFeatureUnit20MinLength, kFeature20ExtensionHeader, FALSE,
    ParseExtensionBitmaps<Feature20Extension, ParseFeature20Extension, Feature20ExtensionBitmaps>};

// After the standard controls, in creation order. A status interrupt that names a selector of a
// reported row refreshes the first control of the row's node kind.
const FeatureControlRow kOwnControls[] = {
    {FeatureInputGainPad, UnitKindVendorLevel, CreateFeatureControl<CUsbVendorLevel8>, FALSE},
    {FeatureVendorSwitch18, UnitKindVendorSwitch18, CreateFeatureControl<CUsbVendorSwitch18>, FALSE},
    {FeatureVendorSoftwareVolume, UnitKindVolume, CreateFeatureControl<CSoftwareVolumeControl>, TRUE},
    {FeatureVendorSwitch23, UnitKindVendorSwitch23, CreateFeatureControl<CUsbVendorSwitch23>, TRUE},
    {FeatureVendorSwitch24, UnitKindVendorSwitch24, CreateFeatureControl<CUsbVendorSwitch24>, TRUE},
};
}  // namespace

CUAC20FeatureUnit::CUAC20FeatureUnit(PUNKNOWN outerUnknown, ULONG id)
    : CFeatureUnitBase(outerUnknown, id, UacClass20, kFeatureLayout, kOwnControls, ARRAYSIZE(kOwnControls), TRUE)
{}

// Fails for selectors outside the table, rows not marked as reported, or controls the channel map
// lacks. Otherwise it refreshes and reports success even when no node id comes back, writing
// nodeId only when the refresh gives one.
NTSTATUS CUAC20FeatureUnit::OnStatusInterrupt(ULONG selector, ULONG, PULONG nodeId)
{
    const FeatureControlRow* row = FindFeatureRow(selector, kOwnControls, ARRAYSIZE(kOwnControls));
    if (!row || !row->Reported || !ChannelMap().HasControl(selector)) {
        return STATUS_UNSUCCESSFUL;
    }
    ULONG id = 0;
    if (RefreshNodes(row->NodeKind, TRUE, &id) && nodeId) {
        *nodeId = id;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CUAC20FeatureUnit::ReadRange(ULONG selector, UCHAR channelNumber, PLONG maximum, PLONG minimum,
                                      PLONG resolution)
{
    const BOOLEAN tone = IsToneSelector(selector);
    const ULONG length = tone ? kToneRangeLength : kVolumeRangeLength;
    UCHAR bytes[kVolumeRangeLength] = {};
    ULONG received = 0;
    // The selector goes in the high byte and the channel in the low byte: selector 2 on channel 1
    // gives 0x0201.
    USHORT value = static_cast<USHORT>((selector & 0xFF) << 8 | channelNumber);
    NTSTATUS status = Request(Make(FALSE, TRUE, Uac20Range, value), bytes, length, &received);
    LONG low = 0, high = 0, step = 0;
    if (NT_SUCCESS(status)) {
        status = ParseFeatureRange(bytes, received, tone ? 1 : 2, &low, &high, &step);
    }
    if (!NT_SUCCESS(status)) {
        return status;
    }
    // Values are scaled by 2^14 for tone and by 2^8 otherwise. A volume minimum of -256 becomes
    // -65536, and a tone step of 2 becomes 32768.
    const ULONG shift = tone ? kToneShift : kVolumeShift;
    *maximum = static_cast<LONG>(static_cast<ULONG>(high) << shift);
    *minimum = static_cast<LONG>(static_cast<ULONG>(low) << shift);
    *resolution = static_cast<LONG>(static_cast<ULONG>(step) << shift);
    return STATUS_SUCCESS;
}
