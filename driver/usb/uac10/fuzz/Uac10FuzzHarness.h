// Runs the Class 1.0 probe and builders over one configuration descriptor from outside: the
// libFuzzer target feeds it arbitrary bytes, the seed test replays the checked-in corpus.
#pragma once
#include <cstddef>
#include <cstdint>

#include "HalFactory.h"

namespace uac10fuzz {

// Plugs a virtual device answering with `configuration` (its wTotalLength made to match the
// bytes given) under a USB stack model, creates the variant (`factory`, the Class 1.0 one when
// null), runs its Init (probe, topology and streams) and releases it. Returns the Init status.
// Driver pool left behind after the release is reported through the kernel model's failure
// handler.
long RunConfiguration(const uint8_t* configuration, size_t size, PHAL_FACTORY factory = nullptr);

}  // namespace uac10fuzz
