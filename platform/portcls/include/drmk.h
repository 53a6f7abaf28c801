// Digital-rights interfaces the audio stack passes to a stream.
#pragma once
#include <wdm.h>

#include "ksguids.h"

struct DRMRIGHTS {
    BOOL CopyProtect;
    ULONG Reserved;
    BOOL DigitalOutputDisable;
};
typedef DRMRIGHTS* PDRMRIGHTS;
typedef const DRMRIGHTS* PCDRMRIGHTS;

#define DEFINE_DRMRIGHTS_DEFAULT(name) const DRMRIGHTS name = {FALSE, 0, FALSE}

#define DRMFORWARD_FLAGS_NONE 0

// Where PcForwardContentToDeviceObject sends a content id: a device object, with an optional
// file object and context.
struct DRMFORWARD {
    DWORD Flags;
    PDEVICE_OBJECT DeviceObject;
    PFILE_OBJECT FileObject;
    PVOID Context;
};
typedef DRMFORWARD* PDRMFORWARD;
typedef const DRMFORWARD* PCDRMFORWARD;

struct IDrmAudioStream : public IUnknown {
    virtual NTSTATUS SetContentId(ULONG ContentId, PCDRMRIGHTS DrmRights) = 0;
};
typedef IDrmAudioStream* PDRMAUDIOSTREAM;

static_assert(sizeof(DRMRIGHTS) == 12, "x64 layout");
static_assert(sizeof(DRMFORWARD) == 32, "x64 layout");
