/*
 * Filters a block forward and then backward with a third-order IIR low-pass section chosen by
 * factor. Section A filters the block forward and appends it after kHistory earlier forward
 * outputs. That run is then reversed, filtered by section B and reversed back. Init must succeed
 * with factor 1 or 2 before Process has any effect; any other factor leaves both sections null.
 */
#include "effects/IirStage.h"

namespace {

constexpr ULONG kBufferFloats = CIirStage::kHistory + CIirStage::kMaxBlock;

// Third-order Butterworth low-pass sections: b0..b3, a0..a3.
constexpr FLOAT kQuarterRate[8] = {1.0f / 6, 1.0f / 2, 1.0f / 2, 1.0f / 6, 1.0f, 0.0f, 1.0f / 3, 0.0f};
constexpr FLOAT kSixthRate[8] = {0.0638559f, 0.1915678f,  0.1915678f, 0.0638559f,
                                 1.0f,       -0.9657797f, 0.5826442f, -0.1060171f};

}  // namespace

CIirStage::CIirStage() : m_SectionA(nullptr), m_SectionB(nullptr), m_Forward(nullptr), m_Reversed(nullptr) {}

CIirStage::~CIirStage() { Free(); }

// Factor 1 selects kQuarterRate and factor 2 selects kSixthRate; any other factor gets no
// coefficients.
const FLOAT* CIirStage::Coefficients(LONG factor)
{
    switch (factor) {
        case 1:
            return kQuarterRate;
        case 2:
            return kSixthRate;
        default:
            return nullptr;
    }
}

NTSTATUS CIirStage::Init(LONG factor)
{
    Free();
    m_Forward = ippsMalloc_32f(kBufferFloats);
    m_Reversed = ippsMalloc_32f(kBufferFloats);
    if (m_Forward == nullptr || m_Reversed == nullptr) {
        Free();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ippsZero_32f(m_Forward, kBufferFloats);
    ippsZero_32f(m_Reversed, kBufferFloats);
    const FLOAT* taps = Coefficients(factor);
    // An unknown factor still succeeds, but Process then returns without writing out.
    if (taps == nullptr) {
        return STATUS_SUCCESS;
    }
    if (ippsIIRInitAlloc_32f(&m_SectionA, taps, kOrder, nullptr) != ippStsNoErr ||
        ippsIIRInitAlloc_32f(&m_SectionB, taps, kOrder, nullptr) != ippStsNoErr) {
        Free();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}

void CIirStage::Free()
{
    if (m_SectionA != nullptr) {
        ippsIIRFree_32f(m_SectionA);
        m_SectionA = nullptr;
    }
    if (m_SectionB != nullptr) {
        ippsIIRFree_32f(m_SectionB);
        m_SectionB = nullptr;
    }
    ippsFree(m_Forward);
    ippsFree(m_Reversed);
    m_Forward = nullptr;
    m_Reversed = nullptr;
}

void CIirStage::Process(const FLOAT* in, FLOAT* out, ULONG n)
{
    if (m_SectionA == nullptr || m_SectionB == nullptr || n == 0 || n > kMaxBlock) {
        return;
    }
    const int len = static_cast<int>(n);
    // The backward pass covers the retained history plus the new block.
    const int run = static_cast<int>(kHistory + n);
    ippsIIR_32f(in, m_Forward + kHistory, len, m_SectionA);
    ippsFlip_32f(m_Forward, m_Reversed, run);
    // The backward pass in place: the reversed run is not needed again.
    ippsIIR_32f_I(m_Reversed, run, m_SectionB);
    // Output sample i corresponds to position i of the run, which is kHistory samples before the
    // block, so the stage delays its output by kHistory.
    ippsFlip_32f(m_Reversed + kHistory, out, len);
    // Retains the newest kHistory forward outputs as history for the next call.
    ippsCopy_32f(m_Forward + n, m_Forward, static_cast<int>(kHistory));
}
