// The kernels behind the fast conversions: scaling by a power of two that is exact in float
// (scale = 2^-scaleFactor), any length from 1, arguments already checked. The plain kernels are
// C++ loops; the AVX2 and AVX-512 kernels give the same results bit for bit and are used when
// the processor has those instructions.
#pragma once
#include <cstdint>
#include <type_traits>

#include "ipps.h"
#include "vector_clones.h"

namespace qyx::dsp {

constexpr int kRoundModes = 3;  // indexed by IppRoundMode

using From16Kernel = void (*)(const Ipp16s* src, Ipp32f* dst, int len, float scale);
using From24Kernel = void (*)(const Ipp8u* src, Ipp32f* dst, int len, float scale);
using From32Kernel = void (*)(const Ipp32s* src, Ipp32f* dst, int len, float scale);
using To16Kernel = void (*)(const Ipp32f* src, Ipp16s* dst, int len, float scale);
using To32Kernel = void (*)(const Ipp32f* src, Ipp32s* dst, int len, float scale);
using To24Kernel = void (*)(const Ipp32f* src, Ipp8u* dst, int len, float scale);

struct ConvertKernels {
    From16Kernel from16;
    From24Kernel from24;
    From32Kernel from32;
    To16Kernel to16[kRoundModes];
    To32Kernel to32[kRoundModes];
    // Nearest, ties to even, saturated to 24 bits; three bytes a sample, little-endian.
    To24Kernel to24;
};

// The two kernels of one rounding mode.
struct RoundingKernels {
    To16Kernel to16;
    To32Kernel to32;
};

template <IppRoundMode Mode>
using RoundMode = std::integral_constant<IppRoundMode, Mode>;

// The table of one instruction set's kernels. Its rounding kernels are templates over the mode:
// roundingKernels(RoundMode<m>{}) instantiates those of mode m, here for every mode in index order.
template <class RoundingKernelsOf>
constexpr ConvertKernels MakeConvertKernels(From16Kernel from16, From24Kernel from24, From32Kernel from32,
                                            To24Kernel to24, RoundingKernelsOf roundingKernels)
{
    const RoundingKernels zero = roundingKernels(RoundMode<ippRndZero>{});
    const RoundingKernels nearest = roundingKernels(RoundMode<ippRndNear>{});
    const RoundingKernels financial = roundingKernels(RoundMode<ippRndFinancial>{});
    return {
        from16, from24, from32, {zero.to16, nearest.to16, financial.to16}, {zero.to32, nearest.to32, financial.to32},
        to24};
}

const ConvertKernels& PlainConvertKernels();
#if QYX_KIT_MULTIVERSION
// Null when the processor lacks AVX2.
const ConvertKernels* Avx2ConvertKernels();
// Null when the processor lacks what the AVX-512 kernels use.
const ConvertKernels* Avx512ConvertKernels();
#else
// The vector kernels are not built.
inline const ConvertKernels* Avx2ConvertKernels() { return nullptr; }
inline const ConvertKernels* Avx512ConvertKernels() { return nullptr; }
#endif
// The kernels the conversions use: AVX-512, else AVX2, else the plain ones.
const ConvertKernels& ActiveConvertKernels();

// Conversions between two 4-byte types run from the end of the block when the destination lies
// less than 2 KB ahead of the source modulo 4 KB: going forward, each store would meet the loads
// just behind it at the same address modulo 4 KB, which the processor holds up as a possible
// dependence (memmove makes the same choice). The samples are independent: the order changes no
// value.
inline bool RunBackward(const void* src, const void* dst)
{
    constexpr uintptr_t kPage = 4096;
    const uintptr_t ahead = (reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src)) & (kPage - 1);
    return ahead != 0 && ahead < kPage / 2;
}

}  // namespace qyx::dsp
