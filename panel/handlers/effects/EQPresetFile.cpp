/*
 * Reads, parses, serializes and writes the user EQ preset file. The file is a run of records. Each
 * record is a 4-byte little-endian count of UTF-16 units, then the name in that many little-endian
 * units, then kEqBandCount floats copied as raw bytes. The read and write functions do the disk
 * work, while the parse and serialize functions convert between bytes and the name-keyed map.
 * Records are written in map order.
 */
#include "handlers/effects/EQPresetFile.h"

#include <windows.h>

#include <cstring>

#include "device/FileReplace.h"

namespace {

constexpr size_t kLengthBytes = 4;
constexpr size_t kGainBytes = kEqBandCount * sizeof(float);
// No preset file comes near this; a larger one is not read at all.
constexpr DWORD kMaxFileBytes = 4u << 20;

// Little-endian regardless of the host: the bytes 03 00 00 00 give 3.
UINT32 ReadUint32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<UINT32>(b[0]) | static_cast<UINT32>(b[1]) << 8 | static_cast<UINT32>(b[2]) << 16 |
           static_cast<UINT32>(b[3]) << 24;
}

void AppendUint32(std::string& out, UINT32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}  // namespace

EqUserPresetMap ParseEqUserPresets(const std::string& bytes)
{
    EqUserPresetMap presets;
    size_t offset = 0;
    // offset never passes bytes.size(), so the unsigned subtraction cannot wrap. Fewer than four
    // bytes left ends the parse.
    while (bytes.size() - offset >= kLengthBytes) {
        const UINT32 length = ReadUint32(bytes.data() + offset);
        // A zero or oversized length ends the parse, which drops this record and every record
        // after it.
        if (length == 0 || length > kEqPresetNameMax) break;
        const size_t nameBytes = static_cast<size_t>(length) * 2;
        // A record cut short by the end of the data is dropped the same way. For example, a length
        // of 3 needs 6 name bytes plus kGainBytes after the length field.
        if (bytes.size() - offset - kLengthBytes < nameBytes + kGainBytes) break;
        offset += kLengthBytes;
        std::wstring name;
        for (UINT32 i = 0; i < length; ++i) {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + offset + 2 * i);
            const wchar_t unit = static_cast<wchar_t>(b[0] | b[1] << 8);
            // A zero unit ends the name early, but offset still skips all length units below.
            if (unit == 0) break;
            name.push_back(unit);
        }
        offset += nameBytes;
        EqGains gains{};
        std::memcpy(gains.data(), bytes.data() + offset, kGainBytes);
        offset += kGainBytes;
        presets.emplace(std::move(name), gains);  // a later record of the same name is dropped
    }
    return presets;
}

std::string SerializeEqUserPresets(const EqUserPresetMap& presets)
{
    std::string out;
    for (const auto& [name, gains] : presets) {
        // The count is in UTF-16 units, not bytes. A name longer than kEqPresetNameMax would stop
        // ParseEqUserPresets at this record.
        AppendUint32(out, static_cast<UINT32>(name.size()));
        for (wchar_t unit : name) {
            out.push_back(static_cast<char>(unit & 0xFF));
            out.push_back(static_cast<char>((unit >> 8) & 0xFF));
        }
        out.append(reinterpret_cast<const char*>(gains.data()), kGainBytes);
    }
    return out;
}

std::string ReadEqPresetFileBytes(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    LARGE_INTEGER size{};
    // A missing, empty or over-4 MiB file yields an empty string, which parses to no presets.
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxFileBytes) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD count = 0;
        if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr)) count = 0;
        // A short or failed read keeps only the bytes actually read.
        bytes.resize(count);
    }
    CloseHandle(file);
    return bytes;
}

bool WriteEqPresetFile(const std::wstring& path, const EqUserPresetMap& presets)
{
    if (!WriteFileReplacing(path, SerializeEqUserPresets(presets))) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The file is hidden after each successful write. If setting the attribute fails, the result
    // does not change.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_HIDDEN))
        SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
    return true;
}
