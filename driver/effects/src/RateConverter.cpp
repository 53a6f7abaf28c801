/*
 * Converts between the stream rate and the internal rate by an integer factor of 1 or 2. Down
 * low-pass filters with stage A and then decimates. Up inserts zeros, filters with stage B and
 * restores the gain. Init must succeed before Down or Up return anything, and the decimation and
 * insertion phases carry over between calls.
 */
#include "effects/RateConverter.h"

#include <ipps.h>

CRateConverter::CRateConverter()
    : m_InternalRate(0), m_StreamRate(0), m_Direction(0), m_Factor(1), m_DownPhase(0), m_UpPhase(0), m_Work(nullptr)
{}

CRateConverter::~CRateConverter() { Free(); }

// Direction is 1 when the stream is faster and -1 when it is slower. For example, 96000 against
// 48000 gives direction 1 and factor 2, and 192000 gives factor 4, which is rejected.
bool CRateConverter::FactorOf(LONG streamRate, LONG internalRate, LONG* direction, LONG* factor)
{
    if (streamRate <= 0 || internalRate <= 0) {
        return false;
    }
    if (streamRate > internalRate) {
        *direction = 1;
        *factor = streamRate / internalRate;
    } else if (streamRate < internalRate) {
        *direction = -1;
        *factor = internalRate / streamRate;
    } else {
        *direction = 0;
        *factor = 1;
    }
    // Only factors 1 and 2 have a filter; larger ones would also overrun the block buffers.
    return *factor == 1 || *factor == 2;
}

NTSTATUS CRateConverter::Init(LONG streamRate, LONG internalRate)
{
    Free();
    LONG direction = 0;
    LONG factor = 1;
    if (!FactorOf(streamRate, internalRate, &direction, &factor)) {
        return STATUS_NOT_SUPPORTED;
    }
    m_StreamRate = streamRate;
    m_InternalRate = internalRate;
    m_Direction = direction;
    m_Factor = factor;
    m_DownPhase = 0;
    m_UpPhase = 0;
    m_Work = ippsMalloc_32f(kWorkFloats);
    if (m_Work == nullptr) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ippsZero_32f(m_Work, kWorkFloats);
    // Both stages get the coefficients for the same factor.
    NTSTATUS status = m_StageA.Init(factor);
    if (NT_SUCCESS(status)) {
        status = m_StageB.Init(factor);
    }
    if (!NT_SUCCESS(status)) {
        Free();
    }
    return status;
}

void CRateConverter::Free()
{
    m_StageA.Free();
    m_StageB.Free();
    ippsFree(m_Work);
    m_Work = nullptr;
}

ULONG CRateConverter::Down(const FLOAT* in, ULONG n, FLOAT* out)
{
    if (m_Work == nullptr || n == 0 || n > CIirStage::kMaxBlock) {
        return 0;
    }
    if (m_Factor == 1) {
        // Keeping every sample is a copy: filter straight into the output.
        m_StageA.Process(in, out, n);
        return n;
    }
    m_StageA.Process(in, m_Work, n);
    int written = 0;
    // The decimation phase persists between calls, so for factor 2 an odd n yields one output more
    // or fewer depending on where the previous block ended.
    ippsSampleDown_32f(m_Work, static_cast<int>(n), out, &written, m_Factor, &m_DownPhase);
    return static_cast<ULONG>(written);
}

ULONG CRateConverter::Up(const FLOAT* in, ULONG n, FLOAT* out)
{
    // The output is factor times longer than the input, so its total length is what must fit
    // kMaxBlock.
    const ULONG total = n * static_cast<ULONG>(m_Factor);
    if (m_Work == nullptr || n == 0 || total > CIirStage::kMaxBlock) {
        return 0;
    }
    if (m_Factor == 1) {
        // No zeros to insert and a gain of one: filter straight into the output.
        m_StageB.Process(in, out, n);
        return n;
    }
    int written = 0;
    // The work buffer is cleared first so the inserted samples are zeros.
    ippsZero_32f(m_Work, static_cast<int>(total));
    ippsSampleUp_32f(in, static_cast<int>(n), m_Work, &written, m_Factor, &m_UpPhase);
    m_StageB.Process(m_Work, out, total);
    // Scaling by the factor restores the level lost to the inserted zeros; with factor 2 half of
    // the samples are zero.
    ippsMulC_32f_I(static_cast<FLOAT>(m_Factor), out, static_cast<int>(total));
    return total;
}
