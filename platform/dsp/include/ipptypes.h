// Basic types, status codes and modes of the signal-processing kit.
#pragma once
#include <cstddef>
#include <cstdint>

typedef uint8_t Ipp8u;
typedef uint16_t Ipp16u;
typedef int16_t Ipp16s;
typedef uint32_t Ipp32u;
typedef int32_t Ipp32s;
typedef float Ipp32f;
typedef double Ipp64f;

// Every operation answers a status; negative values are errors, 0 is success.
enum IppStatus : int {
    ippStsIIROrderErr = -25,
    ippStsFIRLenErr = -26,
    ippStsSamplePhaseErr = -21,
    ippStsSampleFactorErr = -20,
    ippStsFftFlagErr = -16,
    ippStsFftOrderErr = -15,
    ippStsDivByZeroErr = -10,
    ippStsMemAllocErr = -9,
    ippStsNullPtrErr = -8,
    ippStsSizeErr = -6,
    ippStsBadArgErr = -5,
    ippStsNumChannelsErr = -4,
    ippStsNoErr = 0,
};

// Rounding of float-to-integer conversions.
enum IppRoundMode : int {
    ippRndZero = 0,       // toward zero (truncation)
    ippRndNear = 1,       // to nearest, ties to even
    ippRndFinancial = 2,  // to nearest, ties away from zero
};

// Accepted for compatibility; every algorithm has a single implementation.
enum IppHintAlgorithm : int {
    ippAlgHintNone = 0,
    ippAlgHintFast = 1,
    ippAlgHintAccurate = 2,
};

// Normalisation flags of the FFT.
enum : int {
    IPP_FFT_DIV_FWD_BY_N = 1,
    IPP_FFT_DIV_INV_BY_N = 2,
    IPP_FFT_DIV_BY_SQRTN = 4,
    IPP_FFT_NODIV_BY_ANY = 8,
};
