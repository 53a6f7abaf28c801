#include "Uac10MixerUnit.h"

namespace {
constexpr ULONG kPinCountOffset = 4;
constexpr ULONG kMixerFixedLength = 10;  // besides the pins: channels, cluster, names, controls, iMixer
}  // namespace

NTSTATUS CUAC10MixerUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    return Build(descriptor, device, hal, AcMixerUnit, kMixerFixedLength, kPinCountOffset);
}
