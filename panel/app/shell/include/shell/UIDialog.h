#pragma once
// The dialog of the main window and of every popup: a skinned dialog built from one markup
// file that hosts the handler the markup attaches to its window.
#include <map>
#include <string>

#include "ui/SkinDialog.h"

class INmlController;

class CUIDialog : public CxSkinDialog {
public:
    CUIDialog(UINT nIDTemplate, CWnd* pParentWnd);
    ~CUIDialog() override = default;

    // Full path of the markup file; empty loads nothing.
    void SetMarkupPath(const std::wstring& path) { m_markupPath = path; }
    const std::wstring& GetMarkupPath() const { return m_markupPath; }
    // Data a caller hands to the dialog's handler.
    void SetProperty(const std::wstring& key, const std::wstring& value) { m_properties[key] = value; }
    std::wstring GetProperty(const std::wstring& key) const;
    void ClearProperties() { m_properties.clear(); }

    // Removes every queued copy of the message for this window (the calling thread's queue
    // only), then posts it once.
    BOOL PostUniqueMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Hides and shows the visible window in place, then repaints its whole layer tree.
    virtual void RefreshPosition();

    BOOL OnInitDialog() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    // Whether a queued UM_HANDLER_INITUI may run this handler's InitUI: the handler may have
    // been replaced and released since the message was posted. A popup runs only its own.
    virtual BOOL IsInitUITarget(IHandler* pHandler) const { return pHandler == GetHandler(); }

    std::wstring m_markupPath;
    std::map<std::wstring, std::wstring> m_properties;
};

// The markup controller dialogs load through: the application's, unless one was set.
INmlController* GetShellMarkupController();
void SetShellMarkupController(INmlController* pController);

// Skin folder + name + ".nml".
std::wstring SkinMarkupPath(const wchar_t* name);
