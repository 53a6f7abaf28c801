// A fresh folder under the temp path for one test, removed with its files afterwards.
#pragma once

#include <windows.h>

#include <string>

// The constructor first clears out any folder of that name along with its files and then creates
// it again; the destructor clears it once more. Because the path ends with a backslash, File only
// has to append a name.
class TempFolder {
public:
    explicit TempFolder(const wchar_t* name)
    {
        wchar_t base[MAX_PATH];
        // GetTempPathW returns a path ending in a backslash, so the name can be appended to it
        // directly.
        GetTempPathW(MAX_PATH, base);
        m_Path = std::wstring(base) + name + L"\\";
        Remove();
        CreateDirectoryW(m_Path.c_str(), nullptr);
    }
    ~TempFolder() { Remove(); }

    const std::wstring& Path() const { return m_Path; }
    std::wstring File(const wchar_t* name) const { return m_Path + name; }

    static std::string Read(const std::wstring& path)
    {
        std::string bytes;
        // An empty string comes back when the file cannot be opened; otherwise the file is read in
        // 4096-byte chunks until ReadFile fails or returns 0 bytes at end of file.
        const HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            return bytes;
        }
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(f, chunk, sizeof(chunk), &got, nullptr) && got > 0) {
            bytes.append(chunk, got);
        }
        CloseHandle(f);
        return bytes;
    }

    static void Write(const std::wstring& path, const std::string& bytes)
    {
        // CREATE_ALWAYS replaces a file that already exists, and sharing 0 opens the file
        // exclusively.
        const HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(f);
    }

private:
    // Remove does not descend into subfolders, so RemoveDirectoryW only removes subfolders that
    // are already empty; after the entries are handled, the folder itself is removed.
    void Remove() const
    {
        WIN32_FIND_DATAW data;
        const HANDLE find = FindFirstFileW((m_Path + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring entry = m_Path + data.cFileName;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    // The "." and ".." entries refer to the folder itself and to its parent, so
                    // they are skipped.
                    if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0) {
                        RemoveDirectoryW(entry.c_str());
                    }
                } else {
                    // The read-only attribute is cleared first, because DeleteFileW refuses to
                    // delete a read-only file.
                    SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(entry.c_str());
                }
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        RemoveDirectoryW(m_Path.c_str());
    }

    std::wstring m_Path;
};
