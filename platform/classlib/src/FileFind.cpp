/*
 * Search with one entry of lookahead: the system writes each match into m_next, and FindNextFile
 * moves it to m_current before fetching the next one. Its return value therefore says whether
 * another match is waiting.
 */
#include "classlib/FileFind.h"

IMPLEMENT_DYNAMIC(CFileFind, CObject)

BOOL CFileFind::FindFile(LPCWSTR pstrName)
{
    Close();
    const std::wstring pattern = pstrName != nullptr ? pstrName : L"*.*";
    // The root is the pattern up to its last slash, backslash or colon: C:\dir\*.txt gives
    // C:\dir\, and a bare *.txt gives an empty root.
    const auto separator = pattern.find_last_of(L"\\/:");
    m_root = separator == std::wstring::npos ? std::wstring() : pattern.substr(0, separator + 1);
    m_hFind = ::FindFirstFileW(pattern.c_str(), &m_next);
    m_hasNext = m_hFind != INVALID_HANDLE_VALUE;
    return m_hasNext ? TRUE : FALSE;
}

BOOL CFileFind::FindNextFile()
{
    if (!m_hasNext) {
        return FALSE;
    }
    m_current = m_next;
    m_hasNext = ::FindNextFileW(m_hFind, &m_next) != FALSE;
    return m_hasNext ? TRUE : FALSE;
}

void CFileFind::Close()
{
    if (m_hFind != INVALID_HANDLE_VALUE) {
        ::FindClose(m_hFind);
        m_hFind = INVALID_HANDLE_VALUE;
    }
    m_hasNext = false;
    m_current = WIN32_FIND_DATAW{};
}

BOOL CFileFind::IsDots() const
{
    const std::wstring name = m_current.cFileName;
    return IsDirectory() && (name == L"." || name == L"..");
}
