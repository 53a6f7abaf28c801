#pragma once
// The common base of every panel and dialog handler: default reactions to every listener
// operation, the handler's window and name, and the shared operations of derived handlers.
#include <string>

#include "base/WindowMessages.h"
#include "ui/Handler.h"

class CLayerWnd;
class CxSkinCtrl;
class CxSkinMenu;
class IDriverInstance;

// The items of the text-box context menu, each the name of a text-box command.
extern const wchar_t* const kTextBoxMenuItems[5];

class CBaseHandler : public IHandler {
public:
    CBaseHandler() = default;
    explicit CBaseHandler(std::wstring name) : m_name(std::move(name)) {}
    // Destroys an open text-box menu.
    ~CBaseHandler() override;
    CBaseHandler(const CBaseHandler&) = delete;
    CBaseHandler& operator=(const CBaseHandler&) = delete;

    // --- IHandler ----------------------------------------------------------------------
    void OnPanelNotify(int, int) override {}
    std::wstring GetHandlerName() override { return m_name; }
    void InitUI() override {}
    void OnDeviceEvent(int, int) override {}
    void SetWindow(CLayerWnd* pWindow) override { m_pWindow = pWindow; }
    void OnClose() override {}
    BOOL KeepPanelLoaded() override { return FALSE; }
    void Release() override { delete this; }
    BOOL IsModified() override { return FALSE; }
    BOOL IsControlVisible(const std::wstring&) override { return TRUE; }
    BOOL IsControlEnabled(const std::wstring&) override { return TRUE; }

    // --- listener defaults ---------------------------------------------------------------
    int OnButtonClicked(const std::wstring&) override { return 0; }
    int OnButtonRClicked(const std::wstring&) override { return 0; }
    int OnButtonDblClicked(const std::wstring&) override { return 0; }
    int OnButtonHover(const std::wstring&) override { return 0; }
    void OnComboSelChanged(const std::wstring&, int) override {}
    int OnTextBoxCommit(const std::wstring&, const std::wstring&) override { return 0; }
    void OnTextBoxContextMenu(const std::wstring& name) override { ShowTextBoxMenu(name); }
    // Runs on the text box's timer thread: only posts, the dialog repaints on its own thread.
    int OnTextBoxCaretTimer(const std::wstring& name) override;
    BOOL ValidateText(const std::wstring&, const std::wstring&) override { return TRUE; }
    void OnMenuShow(const std::wstring&, int) override {}
    void OnMenuCommand(const std::wstring& menuName, int nItemId, const std::wstring& itemName) override
    {
        OnTextBoxMenuCommand(menuName, nItemId, itemName);
    }
    int OnSpeakerMoved(int, float, float, int) override { return 0; }
    int OnSpeakerAnglesChanged(const float*, int) override { return 0; }
    void OnSpeakersRotated() override {}
    int OnSliderChanged(const std::wstring&, float, int) override { return 0; }
    void OnSoundStarted(int) override {}
    void OnSoundEnded(int) override {}
    void OnColorChanged(const std::wstring&, COLORREF, int) override {}
    void OnColorPicked(const std::wstring&, COLORREF) override {}
    void OnColorPickEnd(const std::wstring&, int) override {}

    // --- shared operations ---------------------------------------------------------------
    CLayerWnd* GetWindow() const { return m_pWindow; }
    // The first control of that exact name under the window, depth-first in child order.
    CxSkinCtrl* FindControl(const std::wstring& name) const;
    // The name of the first non-container control under the window whose layer id is nId.
    std::wstring GetControlNameById(int nId) const;
    // The handler of the dialog that hosts the window; none without a window or host.
    IHandler* GetMainHandler() const;
    void UpdateControlEnabled(const std::wstring& name, int nRedraw);
    void OpenEndpointSettingPanel();
    void OpenEndpointSurroundPanel();
    // Stops a running speaker test of the main handler on a worker thread, waiting for it at
    // most 5 s; keepListener 0 first clears the listener so that nobody hears the end.
    void StopSpeakerTest(int nKeepListener);
    void ShowMainContent(int nOn);
    void ShowGreyContent(int nBlocked);
    // Tells the main handler of a changed setting (nRefresh 1 for effect switches); nothing
    // without a main handler.
    void NotifySettingChanged(const wchar_t* key, int nRefresh) const;

    // Effects that exclude each other switch one another off only through these; each writes
    // the driver keys (results not looked at) and tells the main handler.
    void DisableSurroundHeadphone();
    void DisableDTSSurroundSensation();
    void DisableChannelCopyUnlessVirtual();
    void DisableChannelCopy();
    void DisableNeoPC();
    void DisableENC();

    // --- text-box context menu -------------------------------------------------------------
    // Opens "MenuTextBox.nml" at the point the text box asked for, replacing an open one.
    void ShowTextBoxMenu(const std::wstring& textBoxName);
    // Paste needs text on the clipboard, cut and copy a selection.
    void SetTextBoxMenuItemStates(BOOL bCanPaste, BOOL bHasSelection);
    // Runs the chosen command on the text box that opened the menu; a menu closed without a
    // choice gives the text box its focus loss.
    void OnTextBoxMenuCommand(const std::wstring& menuName, int nItemId, const std::wstring& itemName);
    CxSkinMenu* GetTextBoxMenu() const { return m_pTextBoxMenu; }

protected:
    CLayerWnd* m_pWindow = nullptr;
    std::wstring m_name;
    std::wstring m_textBoxMenuOwner;
    CxSkinMenu* m_pTextBoxMenu = nullptr;
    // Free for derived handlers' own state.
    int m_nReserved1 = 0;
    int m_nReserved2 = 0;
    short m_nReserved3 = 0;
};

// Rewrites the texts of every control under the panel from language keys to language strings
// (forward) or back; tooltips are translated forward only.
void TranslatePanelTexts(CLayerWnd* pPanel, int nForward);
