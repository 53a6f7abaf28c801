// The request layouts of the two class versions, side by side.
#include "UacUnitLayout.h"

#include "UsbAudioClass.h"

namespace {
constexpr ULONG kClass10SelectorFixedLength = 6;  // iSelector
constexpr ULONG kClass20SelectorFixedLength = 7;  // bmControls, iSelector
constexpr USHORT kClass10SelectorValue = 0x0000;
// Mixer unit bytes besides the pins: channels, cluster, names, controls, iMixer.
constexpr ULONG kClass10MixerFixedLength = 10;
constexpr ULONG kClass20MixerMinimumLength = 6;  // up to bNrInPins and the first source
}  // namespace

const UacUnitLayout kUacUnitLayouts[] = {
    // tag, current-value read and write, memory read, selector wValue and fixed length, mixer
    // length, flags
    {kUac10UnitTag, Uac10GetCur, Uac10SetCur, Uac10GetMem, kClass10SelectorValue, kClass10SelectorFixedLength,
     kClass10MixerFixedLength, UacVendorSelectorsUseVendorFunction | UacConnectorIsVendor},
    {kUac20UnitTag, Uac20Cur, Uac20Cur, Uac20Mem, kSelectorControl, kClass20SelectorFixedLength,
     kClass20MixerMinimumLength, UacConnectorAnnounced},
};
static_assert(ARRAYSIZE(kUacUnitLayouts) == UacClassVersions, "one row per class version, in their order");
