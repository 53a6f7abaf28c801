#pragma once
// Dialogs from templates (modal or modeless) or created as plain popups with CreateEx.
#include "classlib/Wnd.h"

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    CDialog(LPCWSTR lpszTemplateName, CWnd* pParentWnd = nullptr);

    // Runs the dialog in our own modal loop (which calls PreTranslateMessage) with the owner
    // disabled; returns the EndDialog result, or -1 when the dialog could not be created.
    virtual INT_PTR DoModal();
    // Modeless creation from a template.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    virtual BOOL Create(LPCWSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    using CWnd::Create;

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Modal: ends the loop with the result. Modeless: hides the window.
    void EndDialog(int nResult);
    BOOL IsModal() const { return m_bModalRunning; }

    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The modal loop: runs until EndDialog or WM_QUIT (which is posted again for outer loops).
    int RunModalLoop();
    HWND GetModalOwner() const;

    LPCWSTR m_lpszTemplateName = nullptr;
    CWnd* m_pParentWnd = nullptr;
    int m_nModalResult = -1;
    BOOL m_bModalRunning = FALSE;
    BOOL m_bEndRequested = FALSE;

private:
    BOOL CreateFromTemplate(LPCWSTR lpszTemplateName, HWND hWndParent);
};
