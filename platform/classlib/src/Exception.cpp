/*
 * Exception deletion honours the auto-delete flag; the base class gives an empty message, help
 * context 0 and FALSE.
 */
#include "classlib/Exception.h"

IMPLEMENT_DYNAMIC(CException, CObject)

void CException::Delete()
{
    if (m_bAutoDelete) {
        delete this;
    }
}

BOOL CException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext != nullptr) {
        *pnHelpContext = 0;
    }
    if (lpszError != nullptr && nMaxError > 0) {
        lpszError[0] = L'\0';
    }
    return FALSE;
}
