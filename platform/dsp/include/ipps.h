// Signal-processing kit: vector operations on one-dimensional signals.
//
// Conventions shared by every operation:
//  - len (or numIters) is the number of elements and must be at least 1, else ippStsSizeErr;
//    a null pointer gives ippStsNullPtrErr. Nothing is written when the status is an error.
//  - _I suffix: in place on the last operand. _Sfs suffix: the result is scaled by
//    2^-scaleFactor (a positive factor divides, a negative one multiplies).
//  - Rounding and saturation of every conversion are listed in platform/dsp/README.md.
#pragma once
#include "ippcore.h"

// ---- Aligned allocation (64-byte aligned, through the memory hooks) ----

// null when len < 1 or the hook fails.
Ipp32f* ippsMalloc_32f(int len);
// Releases a block of ippsMalloc_32f; null is ignored.
void ippsFree(void* ptr);

// ---- Fill, copy, arithmetic ----

IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len);
IppStatus ippsZero_32f(Ipp32f* pDst, int len);
// Overlapping source and destination are allowed.
IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
// Reverses the order of the elements.
IppStatus ippsFlip_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsFlip_32f_I(Ipp32f* pSrcDst, int len);

// pDst = pSrc1 + pSrc2
IppStatus ippsAdd_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
// pSrcDst += pSrc
IppStatus ippsAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
// pDst = pSrc2 - pSrc1 (the first operand is the subtrahend)
IppStatus ippsSub_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
// pSrcDst -= pSrc
IppStatus ippsSub_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
// pDst = pSrc1 * pSrc2
IppStatus ippsMul_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
// pSrcDst *= pSrc
IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
// pDst = pSrc * val
IppStatus ippsMulC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
// pSrcDst *= val
IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
// pSrcDst += pSrc * val
IppStatus ippsAddProductC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pSrcDst, int len);
// pSrcDst += pSrc1 * pSrc2
IppStatus ippsAddProduct_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pSrcDst, int len);
// pDst[i] = offset + slope * i, computed in double for each element.
IppStatus ippsVectorSlope_32f(Ipp32f* pDst, int len, Ipp64f offset, Ipp64f slope);

// ---- Statistics and absolute value ----

IppStatus ippsMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax);
IppStatus ippsMin_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin);
IppStatus ippsAbs_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsAbs_32f_I(Ipp32f* pSrcDst, int len);

// ---- Scaled conversions ----
// Integer to float: dst = src x 2^-scaleFactor, rounded to the nearest float.
// Float to integer: src x 2^-scaleFactor, rounded as asked, saturated to the type's range;
// NaN becomes 0. Packed 24-bit samples are 3 bytes each, little-endian, two's complement.

IppStatus ippsConvert_16s32f_Sfs(const Ipp16s* pSrc, Ipp32f* pDst, int len, int scaleFactor);
IppStatus ippsConvert_24s32f_Sfs(const Ipp8u* pSrc, Ipp32f* pDst, int len, int scaleFactor);
IppStatus ippsConvert_32s32f_Sfs(const Ipp32s* pSrc, Ipp32f* pDst, int len, int scaleFactor);
IppStatus ippsConvert_32f16s_Sfs(const Ipp32f* pSrc, Ipp16s* pDst, int len, IppRoundMode rndMode, int scaleFactor);
// Rounds to nearest, ties to even.
IppStatus ippsConvert_32f24s_Sfs(const Ipp32f* pSrc, Ipp8u* pDst, int len, int scaleFactor);
IppStatus ippsConvert_32f32s_Sfs(const Ipp32f* pSrc, Ipp32s* pDst, int len, IppRoundMode rndMode, int scaleFactor);

// ---- Interleave and deinterleave (ch channels of len frames each) ----

// pDst[i * ch + c] = pSrc[c][i]
IppStatus ippsInterleave_32f(const Ipp32f* const pSrc[], int ch, int len, Ipp32f* pDst);
// pDst[c][i] = pSrc[i * ch + c]
IppStatus ippsDeinterleave_32f(const Ipp32f* pSrc, int ch, int len, Ipp32f* const pDst[]);

// ---- Real FFT ----
// A transform of order k has n = 2^k points (1 <= k <= 16). Spectra are in the packed Perm
// layout of n floats: Re X0, Re X(n/2), Re X1, Im X1, ..., Re X(n/2-1), Im X(n/2-1).
// Flags choose the normalisation: IPP_FFT_DIV_FWD_BY_N, IPP_FFT_DIV_INV_BY_N,
// IPP_FFT_DIV_BY_SQRTN (both ways) or IPP_FFT_NODIV_BY_ANY.

struct IppsFFTSpec_R_32f;

IppStatus ippsFFTInitAlloc_R_32f(IppsFFTSpec_R_32f** ppFFTSpec, int order, int flag, IppHintAlgorithm hint);
IppStatus ippsFFTFree_R_32f(IppsFFTSpec_R_32f* pFFTSpec);
// The transforms need no work buffer: the size is 0 and pBuffer may be null.
IppStatus ippsFFTGetBufSize_R_32f(const IppsFFTSpec_R_32f* pFFTSpec, int* pBufferSize);
IppStatus ippsFFTFwd_RToPerm_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTFwd_RToPerm_32f_I(Ipp32f* pSrcDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTInv_PermToR_32f(const Ipp32f* pSrc, Ipp32f* pDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);
IppStatus ippsFFTInv_PermToR_32f_I(Ipp32f* pSrcDst, const IppsFFTSpec_R_32f* pFFTSpec, Ipp8u* pBuffer);

// Product of two spectra in Perm layout; len is the transform size n and must be even.
IppStatus ippsMulPerm_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pDst, int len);
IppStatus ippsMulPerm_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
// pSrcDst += pSrc1 x pSrc2, spectra in Perm layout (the multiply-accumulate of a frequency-
// domain convolution); len is the transform size n and must be even.
IppStatus ippsAddProductPerm_32f(const Ipp32f* pSrc1, const Ipp32f* pSrc2, Ipp32f* pSrcDst, int len);

// ---- FIR filter with kept state ----
// y[n] = sum over k < tapsLen of pTaps[k] x x[n - k]. pDlyLine, when not null, holds
// tapsLen - 1 past inputs, oldest first (x[-(tapsLen-1)] ... x[-1]); null starts from silence.
// The state carries the history from one call to the next; source and destination may be
// the same buffer.

struct IppsFIRState_32f;

IppStatus ippsFIRInitAlloc_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int tapsLen, const Ipp32f* pDlyLine);
IppStatus ippsFIRFree_32f(IppsFIRState_32f* pState);
IppStatus ippsFIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int numIters, IppsFIRState_32f* pState);
IppStatus ippsFIR_32f_I(Ipp32f* pSrcDst, int numIters, IppsFIRState_32f* pState);

// ---- IIR filter with kept state ----
// pTaps holds 2 x (order + 1) coefficients b0..bN, a0..aN of
//   a0 y[n] = sum b[k] x[n - k] - sum over k >= 1 of a[k] y[n - k];
// a0 = 0 gives ippStsDivByZeroErr. pDlyLine, when not null, holds the order values of the
// transposed direct form II state; null starts from silence. Computed in double.

struct IppsIIRState_32f;

IppStatus ippsIIRInitAlloc_32f(IppsIIRState_32f** ppState, const Ipp32f* pTaps, int order, const Ipp32f* pDlyLine);
IppStatus ippsIIRFree_32f(IppsIIRState_32f* pState);
IppStatus ippsIIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len, IppsIIRState_32f* pState);
IppStatus ippsIIR_32f_I(Ipp32f* pSrcDst, int len, IppsIIRState_32f* pState);

// ---- Up- and down-sampling by an integer factor ----
// SampleUp writes srcLen x factor samples: each source sample at offset *pPhase of its group
// of factor, zeros elsewhere; the phase stays. SampleDown keeps the samples at index
// *pPhase, *pPhase + factor, ... and sets *pPhase to the index of the next kept sample in the
// following call, so consecutive blocks decimate as one stream. 0 <= *pPhase < factor.

IppStatus ippsSampleUp_32f(const Ipp32f* pSrc, int srcLen, Ipp32f* pDst, int* pDstLen, int factor, int* pPhase);
IppStatus ippsSampleDown_32f(const Ipp32f* pSrc, int srcLen, Ipp32f* pDst, int* pDstLen, int factor, int* pPhase);
