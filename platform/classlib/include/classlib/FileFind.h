#pragma once
// Walks the entries of a folder that match a pattern.
#include <string>

#include "classlib/Object.h"

class CFileFind : public CObject {
    DECLARE_DYNAMIC(CFileFind)
public:
    CFileFind() = default;
    ~CFileFind() override { Close(); }

    // Starts a search; TRUE when something matches. FindNextFile then steps to each match
    // (the first call gives the first one) and answers whether more follow.
    BOOL FindFile(LPCWSTR pstrName = L"*.*");
    BOOL FindNextFile();
    void Close();

    std::wstring GetFileName() const { return m_current.cFileName; }
    std::wstring GetFilePath() const { return m_root + m_current.cFileName; }
    BOOL IsDirectory() const { return (m_current.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    BOOL IsDots() const;

private:
    HANDLE m_hFind = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW m_next{};
    WIN32_FIND_DATAW m_current{};
    bool m_hasNext = false;
    std::wstring m_root;  // folder of the pattern, with its trailing separator
};
