// The kernels behind the fast conversions: scaling by a power of two that is exact in float
// (scale = 2^-scaleFactor), any length from 1, arguments already checked. The plain kernels are
// C++ loops; the AVX2 and AVX-512 kernels give the same results bit for bit and are used when
// the processor has those instructions.
#pragma once
#include <cstdint>

#include "ipps.h"

namespace qyx::dsp {

constexpr int kRoundModes = 3;  // indexed by IppRoundMode

struct ConvertKernels {
    void (*from16)(const Ipp16s* src, Ipp32f* dst, int len, float scale);
    void (*from24)(const Ipp8u* src, Ipp32f* dst, int len, float scale);
    void (*from32)(const Ipp32s* src, Ipp32f* dst, int len, float scale);
    void (*to16[kRoundModes])(const Ipp32f* src, Ipp16s* dst, int len, float scale);
    void (*to32[kRoundModes])(const Ipp32f* src, Ipp32s* dst, int len, float scale);
    // Nearest, ties to even, saturated to 24 bits; three bytes a sample, little-endian.
    void (*to24)(const Ipp32f* src, Ipp8u* dst, int len, float scale);
};

const ConvertKernels& PlainConvertKernels();
// Null when the AVX2 kernels are not built or the processor lacks AVX2.
const ConvertKernels* Avx2ConvertKernels();
// Null when the AVX-512 kernels are not built or the processor lacks what they use.
const ConvertKernels* Avx512ConvertKernels();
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
