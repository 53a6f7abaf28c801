// CDspSwitchControl: a one-channel mute that silences a stream in software, as a processor of
// the stream engine's chain.
#pragma once
#include "BlockProcessor.h"
#include "SwitchControl.h"

class CDspSwitchControl : public IBlockProcessor, public CSwitchControl {
public:
    CDspSwitchControl(PUNKNOWN outerUnknown, ULONG id);

    DECLARE_STD_UNKNOWN();

    // IAudioProcessor
    NTSTATUS Process(const EngineFormat* format, PVOID data, ULONG frames) override;

    // ISwitchControl: only one channel.
    NTSTATUS Init(ULONG sourceId, ULONG channelCount) override;
};
