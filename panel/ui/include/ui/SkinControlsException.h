#pragma once
// Thrown (as a heap pointer) by skin setters that reject a value.
#include <afx.h>

#include <string>

class CxSkinControlsException : public CException {
public:
    explicit CxSkinControlsException(std::wstring message) : CException(TRUE), m_message(std::move(message)) {}

    // FALSE when there is no buffer or the message does not fit with its terminator.
    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;
    const std::wstring& GetMessage() const { return m_message; }

private:
    std::wstring m_message;
};
