// Pool tags of the effect engine, built from their four characters in memory order.
#pragma once
#include <wdm.h>

constexpr ULONG PoolTag(const char (&text)[5])
{
    return static_cast<ULONG>(static_cast<UCHAR>(text[0])) | (static_cast<ULONG>(static_cast<UCHAR>(text[1])) << 8) |
           (static_cast<ULONG>(static_cast<UCHAR>(text[2])) << 16) |
           (static_cast<ULONG>(static_cast<UCHAR>(text[3])) << 24);
}

constexpr ULONG kDspLimiterTag = PoolTag("DSPs");
constexpr ULONG kDspKitTag = PoolTag("IPP ");
constexpr ULONG kHrtfEngineTag = PoolTag("HRTF");
constexpr ULONG kHrtfWorkTag = PoolTag("RP3D");
constexpr ULONG kShaperTag = PoolTag("QSHP");
