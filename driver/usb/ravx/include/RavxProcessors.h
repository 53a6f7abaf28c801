// The stream processors that the RAVX hardware abstraction hangs on its render engines: the
// jack processor, which attenuates or silences playback as the jack thread decides, and the
// channel swap, which exchanges the chip's surround and centre/LFE pairs of 8-channel PCM.
#pragma once
#include "BlockProcessor.h"
#include "RavxJackMonitor.h"
#include "Unknown.h"

// A counted object whose only interface is IAudioProcessor.
class CRavxProcessorBase : public IBlockProcessor, public CUnknown {
public:
    CRavxProcessorBase() : CUnknown(nullptr) {}

    DECLARE_STD_UNKNOWN();
};

class CRavxJackProcessor : public CRavxProcessorBase {
public:
    CRavxJackProcessor() : m_Mode(RavxJackPass) {}

    // Written by the jack thread only; Process reads the 32-bit value without a lock.
    VOID SetMode(RavxJackMode mode) { InterlockedExchange(reinterpret_cast<volatile LONG*>(&m_Mode), mode); }
    RavxJackMode Mode() const { return static_cast<RavxJackMode>(m_Mode); }

    // PCM only: x0.25 while attenuating, zero while silent.
    NTSTATUS Process(const EngineFormat* format, PVOID data, ULONG frames) override;

private:
    volatile ULONG m_Mode;
};

class CRavxChannelSwapProcessor : public CRavxProcessorBase {
public:
    // 8-channel PCM only: the planes of channels 5, 6 and 7, 8 change places.
    NTSTATUS Process(const EngineFormat* format, PVOID data, ULONG frames) override;
};
