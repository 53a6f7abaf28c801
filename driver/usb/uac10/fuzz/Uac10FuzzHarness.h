// Runs the Class 1.0 probe and builders over one configuration descriptor from outside: the
// libFuzzer target feeds it arbitrary bytes, the seed test replays the checked-in corpus.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "HalFactory.h"

namespace uac10fuzz {

// Plugs a virtual device answering with `configuration` (its wTotalLength made to match the
// bytes given) under a USB stack model, creates the variant (`factory`, the Class 1.0 one when
// null), runs its Init (probe, topology and streams) and releases it. Returns the Init status.
// Driver pool left behind after the release is reported through the kernel model's failure
// handler.
long RunConfiguration(const uint8_t* configuration, size_t size, PHAL_FACTORY factory = nullptr);

// The seed tests of each variant's corpus.

// The bytes of one corpus entry.
std::vector<uint8_t> ReadSeed(const std::filesystem::path& path);

// Runs every entry of a corpus folder through the variant; returns how many there were.
size_t ReplayCorpus(const std::filesystem::path& folder, PHAL_FACTORY factory = nullptr);

// Runs every truncation of `configuration` (in steps of three bytes), then the whole of it with
// each descriptor's bLength replaced in turn by each value `badLengths` gives for it.
void RunTruncationsAndCorruptions(const std::vector<uint8_t>& configuration,
                                  const std::function<std::vector<uint8_t>(uint8_t length)>& badLengths,
                                  PHAL_FACTORY factory = nullptr);

}  // namespace uac10fuzz
