/*
 * Writes the bytes to a ".tmp" sibling, flushes and closes it, then moves it over the target, so
 * the target is replaced only by a copy that was fully written.
 */
#include "device/FileReplace.h"

#include <windows.h>

#include <algorithm>

bool WriteFileReplacing(const std::wstring& path, const std::string& bytes)
{
    const std::wstring temporary = path + L".tmp";
    const HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool written = true;
    for (size_t done = 0; written && done < bytes.size();) {
        // Chunks of at most 1 MiB keep each size within a DWORD. A short or failed write ends the
        // loop.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD count = 0;
        written = WriteFile(file, bytes.data() + done, chunk, &count, nullptr) && count == chunk;
        done += count;
    }
    written = written && FlushFileBuffers(file);
    written = CloseHandle(file) && written;
    // On any failure the temporary file is deleted and the old target is left as it was.
    if (!written || !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}
