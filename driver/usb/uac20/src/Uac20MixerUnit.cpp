/*
 * Builds an extension unit through the mixer code, reading its input pin count at byte 6.
 */
#include "Uac20MixerUnit.h"

namespace {
constexpr ULONG kExtensionPinCountOffset = 6;
}  // namespace

NTSTATUS CUAC20MixerUnit::InitExtension(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    return Build(descriptor, device, hal, Ac20ExtensionUnit, kExtensionPinCountOffset);
}
