#include "Uac20MixerUnit.h"

namespace {
constexpr ULONG kMixerPinsOffset = 4;
constexpr ULONG kExtensionPinsOffset = 6;
constexpr ULONG kMinimumUnitLength = 6;
}  // namespace

NTSTATUS CUAC20MixerUnit::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    return Build(descriptor, device, hal, AcMixerUnit, kMinimumUnitLength, kMixerPinsOffset);
}

NTSTATUS CUAC20MixerUnit::InitExtension(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    return Build(descriptor, device, hal, Ac20ExtensionUnit, kMinimumUnitLength, kExtensionPinsOffset);
}
