/*
 * Folds a 4-, 6- or 8-channel planar block into channels 0 and 1 in place. Any other input count,
 * or an output count other than 2, leaves the data untouched.
 */
#include "effects/ChannelFold.h"

#include "effects/ChannelPositions.h"

namespace {

using namespace ChannelPosition;

// Quad has only L R BL BR.
constexpr ULONG kQuadBackLeft = 2;
constexpr ULONG kQuadBackRight = 3;

// The weight of the center in each side of the fold: a center sample of 1 adds 0.707 to both left
// and right.
constexpr FLOAT kCenterShare = 0.707f;

}  // namespace

VOID RemapChannels(FLOAT* const* channels, ULONG inputChannels, ULONG outputChannels, ULONG frames)
{
    if (channels == nullptr || outputChannels != 2) {
        return;
    }
    FLOAT* left = channels[kLeft];
    FLOAT* right = channels[kRight];
    switch (inputChannels) {
        case 4: {
            const FLOAT* backLeft = channels[kQuadBackLeft];
            const FLOAT* backRight = channels[kQuadBackRight];
            for (ULONG i = 0; i < frames; ++i) {
                left[i] = left[i] - backLeft[i];
                right[i] = right[i] + backRight[i];
            }
            break;
        }
        case 6:
        case 8: {
            const FLOAT* center = channels[kCenter];
            const FLOAT* lfe = channels[kLfe];
            const FLOAT* backLeft = channels[kBackLeft];
            const FLOAT* backRight = channels[kBackRight];
            // Six-channel input has no side pair, so only 8-channel input adds the sides.
            const FLOAT* sideLeft = inputChannels == 8 ? channels[kSideLeft] : nullptr;
            const FLOAT* sideRight = inputChannels == 8 ? channels[kSideRight] : nullptr;
            for (ULONG i = 0; i < frames; ++i) {
                // Center and LFE go to both sides equally, with the LFE added at full level.
                const FLOAT common = kCenterShare * center[i] + lfe[i];
                FLOAT l = left[i] + common + backLeft[i];
                FLOAT r = right[i] + common + backRight[i];
                if (sideLeft != nullptr) {
                    l += sideLeft[i];
                    r += sideRight[i];
                }
                left[i] = l;
                right[i] = r;
            }
            break;
        }
        default:
            break;
    }
}
