#pragma once

#include <string>

namespace tarvex {

// Playing time of a RIFF/WAVE file in milliseconds from its "fmt " and "data" chunks;
// false when the file cannot be read or is not a wave file.
bool ReadWaveDurationMs(const std::wstring& path, unsigned long& durationMs);

}  // namespace tarvex
