// Where each channel of a 7.1 stream sits among the engine's planes: the wave channel-mask order.
#pragma once
#include <wdm.h>

namespace ChannelPosition {

constexpr ULONG kLeft = 0;
constexpr ULONG kRight = 1;
constexpr ULONG kCenter = 2;
constexpr ULONG kLfe = 3;
constexpr ULONG kBackLeft = 4;
constexpr ULONG kBackRight = 5;
constexpr ULONG kSideLeft = 6;
constexpr ULONG kSideRight = 7;

}  // namespace ChannelPosition
