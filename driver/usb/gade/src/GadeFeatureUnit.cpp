#include "GadeFeatureUnit.h"

#include "GadeEffectUnit.h"

NTSTATUS CGADEFeatureUnit::CreateControls(PUNKNOWN hal)
{
    ULONG muteChannels = 0;
    if (!NT_SUCCESS(GetChannelCount(FeatureMute, &muteChannels)) || muteChannels == 0) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return CUAC10FeatureUnit::CreateControls(hal);
}

// The speaker shaper sits on the vendor switch: the switch turns it on and off.
NTSTATUS CGADEFeatureUnit::CreateVendorSwitchNode(ULONG id, PDEVICE_OBJECT settings, PAUDIOUNIT* control)
{
    auto* effect = new (NonPagedPoolNx, PoolTag("GADE")) CGADEEffectUnit(nullptr, id);
    if (!effect) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    effect->AddRef();
    *control = effect;
    return effect->Init(this, FeatureVendor25, settings);
}
