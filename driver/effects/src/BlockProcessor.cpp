/*
 * Buffers a planar stream into blocks at the stream rate, converts each full block to the internal
 * rate, hands it to the derived class's ProcessBlock, and converts the results back. SetFormat
 * sizes and allocates every buffer and converter, and it must succeed before Process does
 * anything; ReleaseBuffers undoes it. Process copies incoming frames into the gather buffers and,
 * at the same positions, reads the previous block's results out of the output buffers, so output
 * lags input by one stream block. RunBlock runs only when a gather block is full.
 */
#include "effects/BlockProcessor.h"

#include <ipps.h>

#include "PoolTags.h"

namespace {

// Added to every input sample (times the gain) so that no value decays into denormals.
constexpr FLOAT kDenormalGuard = 1e-10f;

// The buffer is zero-filled so that, before the first block has run, Process reads silence from
// the output buffers. Returns null when the pool allocation fails.
FLOAT* AllocateBuffer(ULONG frames)
{
    const SIZE_T bytes = static_cast<SIZE_T>(frames) * sizeof(FLOAT);
    auto* buffer = static_cast<FLOAT*>(ExAllocatePoolWithTag(NonPagedPoolNx, bytes, kShaperTag));
    if (buffer != nullptr) {
        RtlZeroMemory(buffer, bytes);
    }
    return buffer;
}

void FreeBuffer(FLOAT*& buffer)
{
    if (buffer != nullptr) {
        ExFreePoolWithTag(buffer, kShaperTag);
        buffer = nullptr;
    }
}

// Keeps a channel count within 1..kMaxChannels, so 0 becomes 1 and anything above the limit
// becomes the limit.
ULONG Clamp(ULONG count)
{
    return count < 1 ? 1 : (count > CBlockProcessor::kMaxChannels ? CBlockProcessor::kMaxChannels : count);
}

}  // namespace

CBlockProcessor::CBlockProcessor()
    : m_StreamRate(kInternalRate),
      m_StreamBlock(kInternalBlock),
      m_InternalRate(kInternalRate),
      m_InternalBlock(kInternalBlock),
      m_InputCount(0),
      m_OutputCount(0),
      m_Gain(1.0f),
      m_FillPosition(0),
      m_Gather{},
      m_Output{},
      m_CoreInput{},
      m_CoreOutput{},
      m_RateRelation(0),
      m_Factor(1),
      m_Converters{},
      m_Configured(false)
{}

CBlockProcessor::~CBlockProcessor() { ReleaseBuffers(); }

void CBlockProcessor::ReleaseBuffers()
{
    // Cleared first so that Process returns at once while the buffers are gone. Pointers are set
    // to null, so a repeated call frees nothing twice.
    m_Configured = false;
    for (ULONG i = 0; i < kMaxChannels; ++i) {
        FreeBuffer(m_Gather[i]);
        FreeBuffer(m_Output[i]);
        FreeBuffer(m_CoreInput[i]);
        FreeBuffer(m_CoreOutput[i]);
        if (m_Converters[i] != nullptr) {
            m_Converters[i]->Free();
            delete m_Converters[i];
            m_Converters[i] = nullptr;
        }
    }
}

NTSTATUS CBlockProcessor::SetFormat(LONG rate, ULONG inputs, ULONG outputs, ULONG)
{
    ReleaseBuffers();
    m_StreamRate = rate;
    m_InternalRate = kInternalRate;
    m_InternalBlock = kInternalBlock;
    LONG relation = 0;
    LONG factor = 1;
    // An unsupported rate leaves the processor unconfigured, with every buffer already released.
    if (!CRateConverter::FactorOf(rate, kInternalRate, &relation, &factor)) {
        return STATUS_NOT_SUPPORTED;
    }
    m_RateRelation = relation;
    m_Factor = factor;
    // The stream block holds the frames that convert to one internal block. A stream at twice the
    // internal rate (relation 1, factor 2) gathers 2 x kInternalBlock frames, and one at half the
    // rate gathers kInternalBlock / 2.
    m_StreamBlock = relation > 0 ? kInternalBlock * factor : (relation < 0 ? kInternalBlock / factor : kInternalBlock);
    m_InputCount = Clamp(inputs);
    m_OutputCount = Clamp(outputs);

    bool ok = true;
    for (ULONG i = 0; i < m_InputCount; ++i) {
        m_Gather[i] = AllocateBuffer(m_StreamBlock);
        m_CoreInput[i] = AllocateBuffer(m_InternalBlock);
        ok = ok && m_Gather[i] != nullptr && m_CoreInput[i] != nullptr;
    }
    for (ULONG i = 0; i < m_OutputCount; ++i) {
        m_Output[i] = AllocateBuffer(m_StreamBlock);
        ok = ok && m_Output[i] != nullptr;
    }
    // The block operation always writes two ears, whatever the stream keeps of them.
    const ULONG coreOutputs = m_OutputCount > kBlockOutputs ? m_OutputCount : kBlockOutputs;
    for (ULONG i = 0; i < coreOutputs; ++i) {
        m_CoreOutput[i] = AllocateBuffer(m_InternalBlock);
        ok = ok && m_CoreOutput[i] != nullptr;
    }
    if (ok && relation != 0) {
        const ULONG converters = m_InputCount > m_OutputCount ? m_InputCount : m_OutputCount;
        // There is one converter per channel index up to the larger of the two counts, so RunBlock
        // can convert both inputs and outputs with the same index.
        for (ULONG i = 0; i < converters && ok; ++i) {
            m_Converters[i] = new (NonPagedPoolNx, kShaperTag) CRateConverter();
            ok = m_Converters[i] != nullptr && NT_SUCCESS(m_Converters[i]->Init(rate, kInternalRate));
        }
    }
    // Any failed allocation or failed converter Init releases everything, so no half-built format
    // is left.
    if (!ok) {
        ReleaseBuffers();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    m_FillPosition = 0;
    Clear();
    m_Configured = true;
    return STATUS_SUCCESS;
}

void CBlockProcessor::Process(FLOAT* const* out, ULONG m, FLOAT* const* in, ULONG n, ULONG frames)
{
    if (!m_Configured || out == nullptr || in == nullptr) {
        return;
    }
    const ULONG inputs = n < m_InputCount ? n : m_InputCount;
    const ULONG outputs = m < m_OutputCount ? m : m_OutputCount;
    const FLOAT guard = m_Gain * kDenormalGuard;
    ULONG offset = 0;
    while (offset < frames) {
        const ULONG room = m_StreamBlock - m_FillPosition;
        const ULONG chunk = frames - offset < room ? frames - offset : room;
        const int len = static_cast<int>(chunk);
        for (ULONG i = 0; i < inputs; ++i) {
            FLOAT* gather = m_Gather[i] + m_FillPosition;
            // Each gathered sample becomes input plus guard: the span is first filled with the
            // guard, then the input is added in place.
            ippsSet_32f(guard, gather, len);
            ippsAdd_32f_I(in[i] + offset, gather, len);
        }
        // Outputs after inputs: they may be the same buffers.
        for (ULONG i = 0; i < outputs; ++i) {
            // Reads the previous block's result at the same position the input is written to,
            // which gives a fixed delay of one stream block.
            ippsCopy_32f(m_Output[i] + m_FillPosition, out[i] + offset, len);
        }
        m_FillPosition += chunk;
        offset += chunk;
        if (m_FillPosition == m_StreamBlock) {
            RunBlock();
            m_FillPosition = 0;
        }
    }
}

void CBlockProcessor::RunBlock()
{
    const int internal = static_cast<int>(m_InternalBlock);
    for (ULONG i = 0; i < m_InputCount; ++i) {
        if (m_RateRelation == 0) {
            ippsCopy_32f(m_Gather[i], m_CoreInput[i], internal);
        } else if (m_RateRelation > 0) {
            m_Converters[i]->Down(m_Gather[i], m_StreamBlock, m_CoreInput[i]);
        } else {
            m_Converters[i]->Up(m_Gather[i], m_StreamBlock, m_CoreInput[i]);
        }
    }
    ProcessBlock(m_CoreInput, m_InputCount, m_CoreOutput,
                 m_OutputCount > kBlockOutputs ? m_OutputCount : kBlockOutputs);
    // Only the channels the block operation writes need converting back.
    const ULONG outputs = m_OutputCount < kBlockOutputs ? m_OutputCount : kBlockOutputs;
    for (ULONG i = 0; i < outputs; ++i) {
        if (m_RateRelation == 0) {
            ippsCopy_32f(m_CoreOutput[i], m_Output[i], internal);
        } else if (m_RateRelation > 0) {
            // Converts back the opposite way: a stream above the internal rate was brought down,
            // so its results go up again.
            m_Converters[i]->Up(m_CoreOutput[i], m_InternalBlock, m_Output[i]);
        } else {
            m_Converters[i]->Down(m_CoreOutput[i], m_InternalBlock, m_Output[i]);
        }
    }
}
