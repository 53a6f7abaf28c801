#include "GadeFeatureUnit.h"

NTSTATUS CGADEFeatureUnit::CreateControls(PUNKNOWN hal)
{
    ULONG muteChannels = 0;
    if (!NT_SUCCESS(GetChannelCount(FeatureMute, &muteChannels)) || muteChannels == 0) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return CUAC10FeatureUnit::CreateControls(hal);
}
