/*
 * Shapes speaker output either by convolving with a response set and FIR type or, when that is not
 * possible, by folding the surround channels into the front pair in place. Two filter choices are
 * kept, and m_Mode decides which one the convolver runs. m_Mode also decides whether the stored
 * FIR code is sent or FIR type 0. SetFormat should come before Process, because both Process and
 * Fold read the channel count it stores. Until then the channel count is the default of 8.
 */
#include "effects/SpeakerShaper.h"

#include "PoolTags.h"

namespace {

// These defaults hold for both filter choices, the FIR code and the channel count until the
// matching setters replace them.
constexpr LONG kDefaultType = 1;
constexpr LONG kDefaultCode = 40;
constexpr LONG kDefaultFirCode = 20;
constexpr LONG kDefaultChannels = 8;
// This is passed to the convolver's SetFormat as a fixed input count, whatever the stream's
// channel count.
constexpr ULONG kConvolverInputs = 8;

constexpr FLOAT kCenterShare = 0.707f;
constexpr FLOAT kFoldScale = 0.5f;

// Wave-channel-mask positions.
constexpr ULONG kLeft = 0, kRight = 1, kCenter = 2, kLfe = 3, kBackLeft = 4, kBackRight = 5, kSideLeft = 6,
                kSideRight = 7;

// Holds one short code with its two full forms. MapFilterCode accepts the short or the WithFlag
// form and returns one of the two full forms, chosen by the flag.
struct CodePair {
    LONG Index;     // the short code
    LONG WithFlag;  // also accepted as input
    LONG WithoutFlag;
};
constexpr CodePair kCodeMap[] = {{0, 25, 24}, {1, 30, 29}, {2, 35, 34}, {3, 40, 39}};
constexpr LONG kSoleCode = 31;

// Indexed by FIR types 0..4 in MapFirType.
constexpr LONG kFirTypeMap[] = {5, 10, 15, 20, 30};

}  // namespace

CSpeakerShaper::CSpeakerShaper()
    : m_Convolver(nullptr),
      m_Mode(0),
      m_Enable(0),
      m_Primary{kDefaultType, 0, kDefaultCode},
      m_Secondary{kDefaultType, 0, kDefaultCode},
      m_FirCode(kDefaultFirCode),
      m_ChannelCount(kDefaultChannels)
{
    // A failed allocation or Init leaves m_Convolver null. Every method checks for that, and
    // Process then folds instead of convolving.
    m_Convolver = new (NonPagedPoolNx, kShaperTag) CShapingConvolver();
    if (m_Convolver != nullptr && !NT_SUCCESS(m_Convolver->Init())) {
        delete m_Convolver;
        m_Convolver = nullptr;
    }
}

CSpeakerShaper::~CSpeakerShaper() { delete m_Convolver; }

// Worked: code 2 with flag 0 gives 34, and code 35 with flag 1 gives 35. kSoleCode passes whatever
// the flag is. Any other code gives -1, including a WithoutFlag value such as 24.
LONG CSpeakerShaper::MapFilterCode(LONG flag, LONG code)
{
    for (const CodePair& pair : kCodeMap) {
        if (code == pair.Index || code == pair.WithFlag) {
            return flag ? pair.WithFlag : pair.WithoutFlag;
        }
    }
    return code == kSoleCode ? kSoleCode : -1;
}

LONG CSpeakerShaper::MapFirType(LONG value)
{
    const LONG count = static_cast<LONG>(sizeof(kFirTypeMap) / sizeof(kFirTypeMap[0]));
    // Types 0..4 map through the table, so 3 gives 20. Any other value passes unchanged, negatives
    // included, so 7 stays 7.
    return value >= 0 && value < count ? kFirTypeMap[value] : value;
}

bool CSpeakerShaper::Convolving() const { return m_Convolver != nullptr && m_Convolver->IsConfigured(); }

void CSpeakerShaper::SetMode(LONG value)
{
    m_Mode = value;
    if (m_Convolver != nullptr) {
        // Mode 0 sends FIR type 0 and any other mode sends the stored code. SetFirType applies the
        // same rule.
        m_Convolver->SetFirType(value != 0 ? m_FirCode : 0);
    }
}

LONG CSpeakerShaper::SetFormat(const WAVEFORMATEX* format)
{
    if (format != nullptr) {
        // The channel count is stored even without a convolver, because Fold depends on it.
        m_ChannelCount = format->nChannels;
    }
    if (m_Convolver == nullptr || format == nullptr) {
        return -1;
    }
    const NTSTATUS status = m_Convolver->SetFormat(static_cast<LONG>(format->nSamplesPerSec), kConvolverInputs,
                                                   static_cast<ULONG>(m_ChannelCount));
    return NT_SUCCESS(status) ? 0 : -1;
}

void CSpeakerShaper::Choose(FilterChoice& choice, LONG FilterChoice::*field, LONG value)
{
    // field is a pointer to member, so this one method sets Type, Flag or Code of either choice.
    choice.*field = value;
    // Mode 0 runs the primary response set, any other mode the secondary.
    const FilterChoice& running = m_Mode == 0 ? m_Primary : m_Secondary;
    // Editing the choice that is not running only stores it. A choice reaches the convolver only
    // when it is edited while it is the running one.
    if (m_Convolver != nullptr && &choice == &running) {
        m_Convolver->SetFilterSet(choice.Type, MapFilterCode(choice.Flag, choice.Code));
    }
}

void CSpeakerShaper::SetFirType(LONG value)
{
    m_FirCode = MapFirType(value);
    if (m_Convolver != nullptr) {
        m_Convolver->SetFirType(m_Mode != 0 ? m_FirCode : 0);
    }
}

void CSpeakerShaper::Process(FLOAT* const* channels, ULONG frames)
{
    const LONG n = m_ChannelCount;
    // Blocks the engine never makes pass as they came.
    if (channels == nullptr || frames == 0 || frames > kMaxBlockFrames || n < 1 ||
        n > static_cast<LONG>(kMaxChannels)) {
        return;
    }
    // Convolution needs m_Enable set, a convolver that reports itself configured, and at least two
    // channels. Otherwise the block is folded.
    if (m_Enable && Convolving() && n >= 2) {
        m_Convolver->Process(channels, 2, channels, static_cast<ULONG>(n), frames);
        return;
    }
    Fold(channels, frames);
}

void CSpeakerShaper::Fold(FLOAT* const* channels, ULONG frames) const
{
    const ULONG n = static_cast<ULONG>(m_ChannelCount);
    // Mono and stereo are left as they are.
    if (n <= 2) {
        return;
    }
    // A channel the format lacks counts as silent: never read past the caller's array.
    auto at = [channels, n](ULONG position) -> const FLOAT* { return position < n ? channels[position] : nullptr; };
    const FLOAT* center = at(kCenter);
    const FLOAT* lfe = at(kLfe);
    const FLOAT* backLeft = at(kBackLeft);
    const FLOAT* backRight = at(kBackRight);
    // The side pair is read only when there are exactly 8 channels; with 7 channels, position 6 is
    // ignored.
    const FLOAT* sideLeft = n == 8 ? channels[kSideLeft] : nullptr;
    const FLOAT* sideRight = n == 8 ? channels[kSideRight] : nullptr;
    FLOAT* left = channels[kLeft];
    FLOAT* right = channels[kRight];
    for (ULONG i = 0; i < frames; ++i) {
        // Worked with every input 1.0 at 8 channels: common = 0.707 + 1 = 1.707, and l = (1 +
        // 1.707 + 1) x 0.5 = 1.8535. Adding half the side channel gives 2.3535. Only left and
        // right are written.
        const FLOAT common = (center != nullptr ? kCenterShare * center[i] : 0.0f) + (lfe != nullptr ? lfe[i] : 0.0f);
        FLOAT l = left[i] + common + (backLeft != nullptr ? backLeft[i] : 0.0f);
        FLOAT r = right[i] + common + (backRight != nullptr ? backRight[i] : 0.0f);
        l *= kFoldScale;
        r *= kFoldScale;
        if (sideLeft != nullptr) {
            l += sideLeft[i] * kFoldScale;
            r += sideRight[i] * kFoldScale;
        }
        left[i] = l;
        right[i] = r;
    }
}
