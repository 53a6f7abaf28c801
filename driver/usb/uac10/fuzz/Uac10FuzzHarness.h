// Runs the Class 1.0 probe and builders over one configuration descriptor from outside: the
// libFuzzer target feeds it arbitrary bytes, the seed test replays the checked-in corpus.
#pragma once
#include <cstddef>
#include <cstdint>

namespace uac10fuzz {

// Plugs a virtual Class 1.0 device answering with `configuration` (its wTotalLength made to match
// the bytes given) under a USB stack model, creates the Class 1.0 variant, runs its Init (probe,
// topology and streams) and releases it. Returns the Init status. Driver pool left behind after
// the release is reported through the kernel model's failure handler.
long RunConfiguration(const uint8_t* configuration, size_t size);

}  // namespace uac10fuzz
