/*
 * Reads how long a RIFF/WAVE file plays without touching its samples. After checking the 12-byte
 * header, it walks the chunks in file order, takes the byte rate from "fmt " and divides the
 * "data" chunk's size by it. FileHandle closes the handle on every return path. ReadExactly treats
 * a short read as a failure, so a truncated file gives false rather than a partial value.
 */
#include "WaveFile.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace tarvex {
namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE h) : m_handle(h) {}
    // CreateFileW returns INVALID_HANDLE_VALUE on failure, and the destructor never closes that
    // value.
    ~FileHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

bool ReadExactly(HANDLE file, void* buffer, DWORD bytes)
{
    DWORD read = 0;
    return ReadFile(file, buffer, bytes, &read, nullptr) && read == bytes;
}

}  // namespace

bool ReadWaveDurationMs(const std::wstring& path, unsigned long& durationMs)
{
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) return false;
    char header[12];
    if (!ReadExactly(file.Get(), header, sizeof(header)) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    uint32_t bytesPerSecond = 0;
    for (;;) {
        char id[4];
        uint32_t size = 0;
        if (!ReadExactly(file.Get(), id, 4) || !ReadExactly(file.Get(), &size, 4)) return false;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            unsigned char format[16];
            if (size < sizeof(format) || !ReadExactly(file.Get(), format, sizeof(format))) return false;
            // The byte rate sits at offset 8 of the format body, after the format tag, the channel
            // count and the sample rate.
            std::memcpy(&bytesPerSecond, format + 8, 4);
            // The skip below then passes over whatever a longer format chunk holds beyond these 16
            // bytes.
            size -= sizeof(format);
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (bytesPerSecond == 0) return false;  // data before its format
            // Widening to 64 bits keeps size * 1000 from overflowing. For example, 800 data bytes
            // at 16000 bytes a second give 800 * 1000 / 16000 = 50 ms.
            durationMs = static_cast<unsigned long>(uint64_t(size) * 1000 / bytesPerSecond);
            return true;
        }
        // Chunks are word-aligned.
        LARGE_INTEGER skip;
        // An odd-sized chunk is followed by one pad byte, so a 17-byte chunk skips 18.
        skip.QuadPart = size + (size & 1);
        if (!SetFilePointerEx(file.Get(), skip, nullptr, FILE_CURRENT)) return false;
    }
}

}  // namespace tarvex
