// Integer-factor rate conversion of one channel between a stream rate and the shaper's
// internal rate: decimation after a forward-backward low-pass (down), zero insertion followed
// by the low-pass and a gain of the factor (up). Only factors 1 and 2 have filters, so only
// those are accepted.
#pragma once
#include <DriverAlloc.h>
#include <wdm.h>

#include "effects/IirStage.h"

class CRateConverter : public CPoolObject {
public:
    static constexpr ULONG kWorkFloats = 4096;

    CRateConverter();
    ~CRateConverter();
    CRateConverter(const CRateConverter&) = delete;
    CRateConverter& operator=(const CRateConverter&) = delete;

    // Direction 1: the stream rate is above the internal rate, -1 below, 0 equal. Fails with
    // STATUS_NOT_SUPPORTED for factors other than 1 and 2.
    NTSTATUS Init(LONG streamRate, LONG internalRate);
    void Free();

    LONG Direction() const { return m_Direction; }
    LONG Factor() const { return m_Factor; }

    // Filters n samples with stage A and keeps every factor-th: writes about n / factor.
    ULONG Down(const FLOAT* in, ULONG n, FLOAT* out);
    // Inserts factor - 1 zeros after each of n samples, filters with stage B and scales by
    // the factor: writes n x factor samples.
    ULONG Up(const FLOAT* in, ULONG n, FLOAT* out);

    // Direction and integer factor between two rates; false when the factor has no filter.
    static bool FactorOf(LONG streamRate, LONG internalRate, LONG* direction, LONG* factor);

private:
    LONG m_InternalRate;
    LONG m_StreamRate;
    LONG m_Direction;
    LONG m_Factor;
    int m_DownPhase;
    int m_UpPhase;
    CIirStage m_StageA;
    CIirStage m_StageB;
    FLOAT* m_Work;
};
