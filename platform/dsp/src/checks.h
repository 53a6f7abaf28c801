// Argument checks shared by the kit's operations.
#pragma once
#include "ipptypes.h"

namespace qyx::dsp {

inline bool AnyNull() { return false; }
template <typename P, typename... Rest>
bool AnyNull(P p, Rest... rest)
{
    return p == nullptr || AnyNull(rest...);
}

// The status for a vector operation over len elements of the given pointers.
template <typename... P>
IppStatus CheckVector(int len, P... pointers)
{
    if (AnyNull(pointers...)) {
        return ippStsNullPtrErr;
    }
    return len < 1 ? ippStsSizeErr : ippStsNoErr;
}

}  // namespace qyx::dsp
