/*
 * Renders up to eight channels into two ears by partitioned FFT convolution with selected response
 * sets, followed by either a mid/side FIR stage or a plain delay. Init creates the FFT, splits one
 * kit allocation into every buffer, and loads the default set and FIR code 0. Each Process call
 * consumes exactly kB samples per source. It FFTs [previous half | current block] into a two-slot
 * ring, multiplies each slot by a response partition, inverse-transforms, and keeps the second
 * half (overlap-save). SetFilterSet and SetFirType only store their codes until Init has allocated
 * memory.
 */
#include "effects/PartitionedConvolver.h"

#include "effects/ChannelPositions.h"
#include "tables/ShaperTables.h"

namespace {

constexpr ULONG kN = CPartitionedConvolver::kFftSize;
constexpr ULONG kB = CPartitionedConvolver::kBlock;

// This must equal the sum of the carve calls in Init, in the same order; change both together.
constexpr ULONG kMemoryFloats = CPartitionedConvolver::kPaths * CPartitionedConvolver::kPartitions * kN +
                                CPartitionedConvolver::kSources * 2 * kN + CPartitionedConvolver::kHalves * kB +
                                2 * kN + kB + 2 * CPartitionedConvolver::kFirTaps + 2 * kB +
                                2 * (CPartitionedConvolver::kFirDelay + kB);

using namespace ChannelPosition;

// Previous-half slots.
constexpr ULONG kHalfLfe = 3;

// Surround mixes of 7.1: each side takes its back channel, a share of the other back channel
// and its side channel.
constexpr FLOAT kBackOwn = 0.95f;
constexpr FLOAT kBackOther = 0.312f;
constexpr FLOAT kOutputGain = 2.0f;

constexpr LONG kDefaultMode = 1;
constexpr LONG kDefaultCode = 29;
constexpr LONG kFallbackCode = 24;

// Maps a type to a mode: 0 gives 3, 2 gives 1, and anything else gives 2. LoadSet indexes the
// response sets by mode - 1.
LONG ModeOfType(LONG type)
{
    switch (type) {
        case 0:
            return 3;
        case 2:
            return 1;
        default:
            return 2;
    }
}

// Position of code in kShaperCodeList, or -1 when the code is absent.
LONG CodeIndex(LONG code)
{
    for (ULONG i = 0; i < kShaperCodes; ++i) {
        if (kShaperCodeList[i] == code) {
            return static_cast<LONG>(i);
        }
    }
    return -1;
}

// Null means the code has no FIR table, so SetFirType falls back to the delay.
const ShaperFirTable* FirTable(LONG code)
{
    for (const ShaperFirTable& table : kShaperFirTables) {
        if (table.Code == code) {
            return &table;
        }
    }
    return nullptr;
}

}  // namespace

CPartitionedConvolver::CPartitionedConvolver()
    : m_FilterMode(kDefaultMode),
      m_FilterCode(kDefaultCode),
      m_Memory(nullptr),
      m_PathSpectra(nullptr),
      m_SourceSpectra(nullptr),
      m_Previous{},
      m_RingPosition(0),
      m_Accumulators{},
      m_Surround(nullptr),
      m_FirCode(-1),
      m_FirLength(1),
      m_SumTaps(nullptr),
      m_DifferenceTaps(nullptr),
      m_FirSum(nullptr),
      m_FirDifference(nullptr),
      m_Mid(nullptr),
      m_Side(nullptr),
      m_Delay{},
      m_Fft(nullptr)
{}

CPartitionedConvolver::~CPartitionedConvolver() { Free(); }

NTSTATUS CPartitionedConvolver::Init()
{
    Free();
    // IPP_FFT_DIV_INV_BY_N scales the inverse transform by 1/N, so a forward/inverse round trip
    // has unit gain.
    if (ippsFFTInitAlloc_R_32f(&m_Fft, kFftOrder, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast) != ippStsNoErr) {
        m_Fft = nullptr;
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    m_Memory = ippsMalloc_32f(static_cast<int>(kMemoryFloats));
    if (m_Memory == nullptr) {
        Free();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ippsZero_32f(m_Memory, static_cast<int>(kMemoryFloats));
    FLOAT* p = m_Memory;
    // Hands out consecutive blocks from m_Memory.
    auto carve = [&p](ULONG floats) {
        FLOAT* block = p;
        p += floats;
        return block;
    };
    m_PathSpectra = carve(kPaths * kPartitions * kN);
    m_SourceSpectra = carve(kSources * 2 * kN);
    for (FLOAT*& half : m_Previous) {
        half = carve(kB);
    }
    m_Accumulators[0] = carve(kN);
    m_Accumulators[1] = carve(kN);
    m_Surround = carve(kB);
    m_SumTaps = carve(kFirTaps);
    m_DifferenceTaps = carve(kFirTaps);
    m_Mid = carve(kB);
    m_Side = carve(kB);
    m_Delay[0] = carve(kFirDelay + kB);
    m_Delay[1] = carve(kFirDelay + kB);

    // At this point m_FirCode equals -1, so Clear's call to SetFirType returns early.
    Clear();
    m_FilterMode = kDefaultMode;
    m_FilterCode = kDefaultCode;
    LoadSet();
    // Forces the next line to build the filters, even if code 0 was loaded before.
    m_FirCode = -1;
    SetFirType(0);
    return STATUS_SUCCESS;
}

void CPartitionedConvolver::FreeFir()
{
    if (m_FirSum != nullptr) {
        ippsFIRFree_32f(m_FirSum);
        m_FirSum = nullptr;
    }
    if (m_FirDifference != nullptr) {
        ippsFIRFree_32f(m_FirDifference);
        m_FirDifference = nullptr;
    }
}

void CPartitionedConvolver::Free()
{
    FreeFir();
    if (m_Fft != nullptr) {
        ippsFFTFree_R_32f(m_Fft);
        m_Fft = nullptr;
    }
    ippsFree(m_Memory);
    m_Memory = nullptr;
}

FLOAT* CPartitionedConvolver::PathSpectrum(ULONG path, ULONG partition) const
{
    // Spectra are stored path-major, kPartitions spectra of kN floats for each path.
    return m_PathSpectra + (path * kPartitions + partition) * kN;
}

FLOAT* CPartitionedConvolver::SourceSpectrum(ULONG source, ULONG slot) const
{
    return m_SourceSpectra + (source * 2 + slot) * kN;
}

void CPartitionedConvolver::Clear()
{
    if (m_Memory == nullptr) {
        return;
    }
    ippsZero_32f(m_SourceSpectra, static_cast<int>(kSources * 2 * kN));
    for (FLOAT* half : m_Previous) {
        ippsZero_32f(half, static_cast<int>(kB));
    }
    m_RingPosition = 0;
    ippsZero_32f(m_Delay[0], static_cast<int>(kFirDelay + kB));
    ippsZero_32f(m_Delay[1], static_cast<int>(kFirDelay + kB));
    // Restart the FIR filters from silence.
    const LONG code = m_FirCode;
    m_FirCode = -1;
    SetFirType(code);
}

void CPartitionedConvolver::SetFilterSet(LONG type, LONG code)
{
    m_FilterMode = ModeOfType(type);
    // An unknown code falls back to kFallbackCode, so LoadSet always looks up a stored code.
    m_FilterCode = CodeIndex(code) < 0 ? kFallbackCode : code;
    LoadSet();
}

void CPartitionedConvolver::LoadSet()
{
    // Before Init only the mode and code are stored; Init loads them.
    if (m_Memory == nullptr) {
        return;
    }
    const auto& set = kShaperResponseSets[m_FilterMode - 1][CodeIndex(m_FilterCode)];
    for (ULONG path = 0; path < kPaths; ++path) {
        for (ULONG part = 0; part < kPartitions; ++part) {
            FLOAT* spectrum = PathSpectrum(path, part);
            // Partition p takes taps p*kB to (p+1)*kB-1 of the path's response, zero-padded to kN
            // before the transform.
            ippsCopy_32f(set[path] + part * kB, spectrum, static_cast<int>(kB));
            ippsZero_32f(spectrum + kB, static_cast<int>(kB));
            ippsFFTFwd_RToPerm_32f_I(spectrum, m_Fft, nullptr);
        }
    }
}

void CPartitionedConvolver::SetFirType(LONG code)
{
    // The same code again is a no-op, so the filter state is kept.
    if (m_Memory == nullptr || code == m_FirCode) {
        return;
    }
    m_FirCode = code;
    FreeFir();
    const ShaperFirTable* table = FirTable(code);
    if (table != nullptr) {
        // Builds Direct+Cross and Direct-Cross taps. After FirStage's mid/side round trip, left =
        // Direct*L + Cross*R and right = Cross*L + Direct*R, using two filters instead of four.
        ippsAdd_32f(table->Direct, table->Cross, m_SumTaps, static_cast<int>(kFirTaps));
        ippsSub_32f(table->Cross, table->Direct, m_DifferenceTaps, static_cast<int>(kFirTaps));  // t1 - t2
        if (ippsFIRInitAlloc_32f(&m_FirSum, m_SumTaps, static_cast<int>(kFirTaps), nullptr) == ippStsNoErr &&
            ippsFIRInitAlloc_32f(&m_FirDifference, m_DifferenceTaps, static_cast<int>(kFirTaps), nullptr) ==
                ippStsNoErr) {
            m_FirLength = static_cast<LONG>(kFirTaps);
        } else {
            // Out of pool: the stage keeps its delay so the timing stays.
            FreeFir();
            m_FirLength = 1;
        }
    } else {
        m_FirLength = 1;
    }
    // Clears mid, side and the delay lines, so either stage starts from silence.
    ippsZero_32f(m_Mid, static_cast<int>(kB));
    ippsZero_32f(m_Side, static_cast<int>(kB));
    ippsZero_32f(m_Delay[0], static_cast<int>(kFirDelay + kB));
    ippsZero_32f(m_Delay[1], static_cast<int>(kFirDelay + kB));
}

void CPartitionedConvolver::Process(FLOAT* const* sources, ULONG count, FLOAT* left, FLOAT* right)
{
    if (m_Memory == nullptr || sources == nullptr || count == 0) {
        return;
    }
    const int b = static_cast<int>(kB);
    // Six or more channels use the five-source surround path, and eight or more first fold the
    // side channels into the backs.
    const bool surround = count >= 6;
    if (count >= 8) {
        // Left surround into a scratch first: BL is still needed for the right surround.
        ippsMulC_32f(sources[kBackLeft], kBackOwn, m_Surround, b);
        ippsAddProductC_32f(sources[kBackRight], kBackOther, m_Surround, b);
        ippsAdd_32f_I(sources[kSideLeft], m_Surround, b);
        // From here BR, and then BL, are overwritten in the caller's buffers: BR' = 0.95 BR +
        // 0.312 BL + SR.
        ippsMulC_32f_I(kBackOwn, sources[kBackRight], b);
        ippsAddProductC_32f(sources[kBackLeft], kBackOther, sources[kBackRight], b);
        ippsAdd_32f_I(sources[kSideRight], sources[kBackRight], b);
        ippsCopy_32f(m_Surround, sources[kBackLeft], b);
    }

    // Source s, its input channel and its previous-half slot.
    const ULONG channelOf[kSources] = {kLeft, kRight, kCenter, kBackLeft, kBackRight};
    const ULONG halfOf[kSources] = {0, 1, 2, 4, 5};
    // One channel gives 1 source and two to five channels give 2; from six channels all kSources
    // sources are used.
    const ULONG sourceCount = surround ? kSources : (count >= 2 ? 2 : 1);
    for (ULONG s = 0; s < sourceCount; ++s) {
        const FLOAT* current = sources[channelOf[s]];
        FLOAT* frame = SourceSpectrum(s, static_cast<ULONG>(m_RingPosition));
        ippsCopy_32f(m_Previous[halfOf[s]], frame, b);
        ippsCopy_32f(current, frame + kB, b);
        // The LFE is added to both halves of the left and right sources before the transform.
        if (surround && s <= 1) {
            ippsAdd_32f_I(m_Previous[kHalfLfe], frame, b);
            ippsAdd_32f_I(sources[kLfe], frame + kB, b);
        }
        ippsFFTFwd_RToPerm_32f_I(frame, m_Fft, nullptr);
        // The current block is saved only after it has been used, so it becomes the previous half
        // of the next call.
        ippsCopy_32f(current, m_Previous[halfOf[s]], b);
    }
    if (surround) {
        ippsCopy_32f(sources[kLfe], m_Previous[kHalfLfe], b);
    }

    const int n = static_cast<int>(kN);
    for (ULONG ear = 0; ear < 2; ++ear) {
        FLOAT* acc = m_Accumulators[ear];
        ippsZero_32f(acc, n);
        for (ULONG part = 0; part < kPartitions; ++part) {
            // Partition 0 pairs with the frame just written and partition 1 with the frame from
            // the call before, so each partition convolves the input delayed by part blocks.
            const ULONG slot = (static_cast<ULONG>(m_RingPosition) + part) % 2;
            for (ULONG s = 0; s < sourceCount; ++s) {
                // Path 2s+ear holds source s's response to that ear.
                ippsAddProductPerm_32f(PathSpectrum(2 * s + ear, part), SourceSpectrum(s, slot), acc, n);
            }
        }
        ippsFFTInv_PermToR_32f_I(acc, m_Fft, nullptr);
    }
    // The first kB samples of the inverse contain circular wrap and are discarded; the second half
    // is the block's output.
    ippsMulC_32f(m_Accumulators[0] + kB, kOutputGain, left, b);
    ippsMulC_32f(m_Accumulators[1] + kB, kOutputGain, right, b);
    m_RingPosition = (m_RingPosition + 1) % 2;  // the next frame replaces the older slot

    FirStage(left, right);
}

void CPartitionedConvolver::FirStage(FLOAT* left, FLOAT* right)
{
    const int b = static_cast<int>(kB);
    // The full FIR stage runs only when both filters were built; otherwise the ears are only
    // delayed.
    if (m_FirLength == static_cast<LONG>(kFirTaps)) {
        ippsAdd_32f(left, right, m_Mid, b);
        ippsSub_32f(right, left, m_Side, b);  // left - right
        ippsFIR_32f_I(m_Mid, b, m_FirSum);
        ippsFIR_32f_I(m_Side, b, m_FirDifference);
        ippsAdd_32f(m_Mid, m_Side, left, b);
        ippsSub_32f(m_Side, m_Mid, right, b);  // mid - side
        ippsMulC_32f_I(0.5f, left, b);
        ippsMulC_32f_I(0.5f, right, b);
        return;
    }
    FLOAT* ears[2] = {left, right};
    for (ULONG e = 0; e < 2; ++e) {
        FLOAT* line = m_Delay[e];
        // Each line holds kFirDelay old samples followed by the new block. Reading the first kB
        // samples delays each ear by kFirDelay, and the shift keeps the newest kFirDelay samples
        // for the next call.
        ippsCopy_32f(ears[e], line + kFirDelay, b);
        ippsCopy_32f(line, ears[e], b);
        ippsCopy_32f(line + kB, line, static_cast<int>(kFirDelay));
    }
}
