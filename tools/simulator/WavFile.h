// Minimal RIFF/WAVE PCM reader and writer for the simulator.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WavData {
    uint16_t channels = 2;
    uint32_t rate = 48000;
    uint16_t bits = 16;
    std::vector<uint8_t> bytes;  // interleaved PCM frames
};

// False with a message when the file is missing, not PCM WAVE, or cut short.
bool ReadWav(const std::string& path, WavData* wav, std::string* error);
bool WriteWav(const std::string& path, const WavData& wav);
