// CDspSwitchControl: a one-channel mute that silences a stream in software, as a processor of
// the stream engine's chain.
#pragma once
#include "AudioProcessor.h"
#include "SwitchControl.h"

class CDspSwitchControl : public IAudioProcessor, public CSwitchControl {
public:
    CDspSwitchControl(PUNKNOWN outerUnknown, ULONG id);

    DECLARE_STD_UNKNOWN();

    // IAudioProcessor
    NTSTATUS ReservedOne() override { return NotImplemented(); }
    NTSTATUS ReservedTwo() override { return NotImplemented(); }
    NTSTATUS Start(const EngineFormat*) override { return NoOperation(); }
    NTSTATUS Reset() override { return NoOperation(); }
    NTSTATUS Process(const EngineFormat* format, PVOID data, ULONG frames) override;
    NTSTATUS Stop() override { return NoOperation(); }

    // ISwitchControl: only one channel.
    NTSTATUS Init(ULONG sourceId, ULONG channelCount) override;
};
