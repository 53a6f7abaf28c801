// Block gathering and rate conversion around a block operation at the internal rate of
// 44100 Hz: the stream's channels are gathered into stream blocks, brought to 512 internal
// frames, handed to the block operation, and its two outputs brought back. The output lags
// the input by one stream block plus the filters' delays.
#pragma once
#include <wdm.h>

#include "effects/RateConverter.h"

class CBlockProcessor {
public:
    static constexpr ULONG kMaxChannels = 8;
    static constexpr LONG kInternalRate = 44100;
    static constexpr ULONG kInternalBlock = 512;
    static constexpr ULONG kBlockOutputs = 2;  // the block operation writes two channels

    CBlockProcessor();
    virtual ~CBlockProcessor();
    CBlockProcessor(const CBlockProcessor&) = delete;
    CBlockProcessor& operator=(const CBlockProcessor&) = delete;

    // The block operation on the core buffers (kInternalBlock frames each).
    virtual void ProcessBlock(FLOAT* const* coreInputs, ULONG inputs, FLOAT* const* coreOutputs, ULONG outputs) = 0;
    virtual void Clear() = 0;

    // Configures the stream rate and channel counts (1..8 each; the fourth value is unused).
    // STATUS_NOT_SUPPORTED for rates whose integer factor to 44100 Hz is not 1 or 2 (below
    // 14701 Hz or from 132300 Hz up): the caller then folds instead. Other failures leave the
    // processor unconfigured as well.
    NTSTATUS SetFormat(LONG rate, ULONG inputs, ULONG outputs, ULONG unused = 0);
    bool IsConfigured() const { return m_Configured; }

    // Planar channels: m outputs and n inputs (up to the configured counts are used), any
    // number of frames. The outputs may be the input buffers.
    void Process(FLOAT* const* out, ULONG m, FLOAT* const* in, ULONG n, ULONG frames);

    LONG StreamRate() const { return m_StreamRate; }
    ULONG StreamBlock() const { return m_StreamBlock; }
    LONG RateRelation() const { return m_RateRelation; }
    LONG Factor() const { return m_Factor; }

protected:
    void ReleaseBuffers();

private:
    void RunBlock();

    LONG m_StreamRate;
    ULONG m_StreamBlock;
    LONG m_InternalRate;
    ULONG m_InternalBlock;
    ULONG m_InputCount;
    ULONG m_OutputCount;
    FLOAT m_Gain;
    ULONG m_FillPosition;
    FLOAT* m_Gather[kMaxChannels];
    FLOAT* m_Output[kMaxChannels];
    FLOAT* m_CoreInput[kMaxChannels];
    FLOAT* m_CoreOutput[kMaxChannels];
    LONG m_RateRelation;
    LONG m_Factor;
    CRateConverter* m_Converters[kMaxChannels];
    bool m_Configured;
};
