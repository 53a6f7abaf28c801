// Uniformly partitioned overlap-save convolution of up to five sources with a set of ten
// 1024-tap speaker-to-ear responses (two partitions of 512 taps, real FFT of 1024 points),
// summed per ear, followed by a two-channel FIR stage (crossfeed or a plain delay).
#pragma once
#include <ipps.h>
#include <wdm.h>

class CPartitionedConvolver {
public:
    static constexpr ULONG kBlock = 512;
    static constexpr ULONG kFftSize = 1024;
    static constexpr int kFftOrder = 10;
    static constexpr ULONG kPartitions = 2;
    static constexpr ULONG kPaths = 10;
    static constexpr ULONG kSources = 5;  // L, R, C, left surround, right surround
    static constexpr ULONG kHalves = 6;   // L, R, C, LFE, left surround, right surround
    static constexpr ULONG kFirTaps = 256;
    static constexpr ULONG kFirDelay = 255;  // the FIR stage's delay without a filter

    CPartitionedConvolver();
    ~CPartitionedConvolver();
    CPartitionedConvolver(const CPartitionedConvolver&) = delete;
    CPartitionedConvolver& operator=(const CPartitionedConvolver&) = delete;

    // FFT setup and buffers; then filter mode 1, code 29 and no FIR filter.
    NTSTATUS Init();
    void Free();
    // Forgets the input history and the FIR stage's state.
    void Clear();

    // Type 0 -> filter mode 3, 2 -> 1, others -> 2; codes outside the table become 24.
    void SetFilterSet(LONG type, LONG code);
    // FIR codes 5, 10, 15, 20, 30 choose a crossfeed table; any other code (0 too) a delay.
    void SetFirType(LONG code);

    // One block of kBlock frames: `sources` holds `count` core input buffers in the 8-channel
    // order (L R C LFE BL BR SL SR); BL and BR are overwritten with the surround mixes when
    // count is 8. Writes the ears into left and right.
    void Process(FLOAT* const* sources, ULONG count, FLOAT* left, FLOAT* right);

    LONG FilterMode() const { return m_FilterMode; }
    LONG FilterCode() const { return m_FilterCode; }
    LONG FirCode() const { return m_FirCode; }
    LONG FirLength() const { return m_FirLength; }

private:
    void LoadSet();
    void FreeFir();
    void FirStage(FLOAT* left, FLOAT* right);
    FLOAT* PathSpectrum(ULONG path, ULONG partition) const;
    FLOAT* SourceSpectrum(ULONG source, ULONG slot) const;

    LONG m_FilterMode;
    LONG m_FilterCode;
    FLOAT* m_Memory;         // every buffer below, carved from one kit block
    FLOAT* m_PathSpectra;    // kPaths x kPartitions x kFftSize
    FLOAT* m_SourceSpectra;  // kSources x 2 slots x kFftSize
    FLOAT* m_Previous[kHalves];
    LONG m_RingPosition;
    FLOAT* m_Accumulators[2];  // left, right ear
    FLOAT* m_Surround;
    LONG m_FirCode;
    LONG m_FirLength;
    FLOAT* m_SumTaps;
    FLOAT* m_DifferenceTaps;
    IppsFIRState_32f* m_FirSum;
    IppsFIRState_32f* m_FirDifference;
    FLOAT* m_Mid;
    FLOAT* m_Side;
    FLOAT* m_Delay[2];  // kFirDelay history + kBlock per ear
    IppsFFTSpec_R_32f* m_Fft;
};
