/*
 * Copies the exception message into a caller's buffer for MFC error reporting.
 */
#include "ui/SkinControlsException.h"

#include <cwchar>

BOOL CxSkinControlsException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT) const
{
    // Succeeds only when the whole message plus its terminator fits. A 5-character message needs
    // nMaxError of at least 6; a smaller buffer gets nothing and FALSE is returned.
    if (lpszError == nullptr || m_message.size() >= nMaxError) return FALSE;
    std::wmemcpy(lpszError, m_message.c_str(), m_message.size() + 1);
    return TRUE;
}
