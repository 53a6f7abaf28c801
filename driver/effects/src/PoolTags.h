// Pool tags of the effect engine, written as their four characters in memory order.
#pragma once
#include <DriverAlloc.h>
#include <wdm.h>

constexpr ULONG kDspLimiterTag = PoolTag("DSPs");
constexpr ULONG kDspKitTag = PoolTag("IPP ");
constexpr ULONG kHrtfEngineTag = PoolTag("HRTF");
constexpr ULONG kHrtfWorkTag = PoolTag("RP3D");
constexpr ULONG kShaperTag = PoolTag("QSHP");
