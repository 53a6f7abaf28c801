// Forward-backward third-order IIR low-pass: the block is filtered forwards with section A,
// then backwards with section B over the block and 64 samples of history, which approaches
// zero-phase filtering at a fixed delay of 64 samples. The rate converter's anti-aliasing and
// anti-imaging filter.
#pragma once
#include <ipps.h>
#include <wdm.h>

class CIirStage {
public:
    static constexpr ULONG kHistory = 64;
    static constexpr ULONG kMaxBlock = 1024;
    static constexpr ULONG kOrder = 3;

    CIirStage();
    ~CIirStage();
    CIirStage(const CIirStage&) = delete;
    CIirStage& operator=(const CIirStage&) = delete;

    // Buffers, and both sections for rate factors 1 and 2 (low-pass at a quarter and a sixth
    // of the rate); any other factor has no filter and Process leaves its output alone.
    NTSTATUS Init(LONG factor);
    void Free();
    bool HasFilter() const { return m_SectionA != nullptr; }

    // n <= kMaxBlock samples; in and out may be the same buffer.
    void Process(const FLOAT* in, FLOAT* out, ULONG n);

    // The coefficients b0..b3, a0..a3 for a factor, or null.
    static const FLOAT* Coefficients(LONG factor);

private:
    IppsIIRState_32f* m_SectionA;
    IppsIIRState_32f* m_SectionB;
    FLOAT* m_Forward;   // history + block, filtered forwards
    FLOAT* m_Reversed;  // the same, reversed, then filtered again in place
};
