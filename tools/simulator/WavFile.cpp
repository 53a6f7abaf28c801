/*
 * Reads a whole RIFF/WAVE file into memory and walks its chunks from offset 12. It takes the
 * format from the "fmt " chunk and the samples from the first "data" chunk, which must come after
 * that format chunk. It also writes a WavData back as a plain PCM file with a 44-byte header.
 * Little-endian helpers decode and encode the header fields.
 */
#include "WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The top byte is widened to uint32_t before its shift, so it never shifts into the sign bit of
// int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

bool ReadWav(const std::string& path, WavData* wav, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(data.data() + 8, "WAVE", 4) != 0) {
        *error = path + " is not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    size_t at = 12;
    // Each chunk starts with an 8-byte header, a 4-byte id and a 4-byte little-endian body size;
    // other chunk ids are skipped.
    while (at + 8 <= data.size()) {
        uint32_t size = Le32(&data[at + 4]);
        size_t body = at + 8;
        // Compares against the bytes left instead of summing body + size, so a huge size cannot
        // overflow.
        if (size > data.size() - body) {
            *error = path + " is cut short";
            return false;
        }
        if (std::memcmp(&data[at], "fmt ", 4) == 0) {
            if (size < 16) {
                *error = path + " has a short format chunk";
                return false;
            }
            uint16_t tag = Le16(&data[body]);
            wav->channels = Le16(&data[body + 2]);
            wav->rate = Le32(&data[body + 4]);
            wav->bits = Le16(&data[body + 14]);
            if ((tag != 1 && tag != 0xFFFE) || wav->channels == 0 || (wav->bits != 16 && wav->bits != 24)) {
                *error = path + ": only 16- or 24-bit PCM is played";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(&data[at], "data", 4) == 0) {
            if (!haveFormat) {
                *error = path + ": data before format";
                return false;
            }
            size_t frame = size_t{wav->channels} * wav->bits / 8;
            // Keeps only whole frames: 2 channels of 24 bits make 6-byte frames, so a 100-byte
            // body keeps 96.
            wav->bytes.assign(data.begin() + body, data.begin() + body + size / frame * frame);
            return true;
        }
        // An odd-sized body is followed by one pad byte, so a 9-byte chunk moves the position 18
        // bytes.
        at = body + size + (size & 1);
    }
    *error = path + " has no data chunk";
    return false;
}

bool WriteWav(const std::string& path, const WavData& wav)
{
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts everything after this field: 4 for WAVE, 24 for the format chunk, 8 for the data
    // header, then the samples.
    Put32(out, static_cast<uint32_t>(36 + wav.bytes.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, wav.channels);
    Put32(out, wav.rate);
    uint16_t block = static_cast<uint16_t>(wav.channels * wav.bits / 8);
    Put32(out, wav.rate * block);
    Put16(out, block);
    Put16(out, wav.bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, static_cast<uint32_t>(wav.bytes.size()));
    out.insert(out.end(), wav.bytes.begin(), wav.bytes.end());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}
