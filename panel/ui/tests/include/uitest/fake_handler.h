/*
 * A test double for the panel's handler interface whose callbacks shown here do nothing and return
 * fixed answers: zero from the button, text-commit and slider callbacks, one from the speaker
 * callbacks, TRUE from the validation and visibility queries. It keeps only what tests inspect:
 * the window last passed to SetWindow and the names of clicked buttons. Release bumps an optional
 * caller-owned counter and then deletes the object, so the handler must come from new and must not
 * be touched after Release.
 */
#pragma once
// A handler that does nothing but count its releases.
#include <vector>

#include "ui/Handler.h"

namespace uitest {

class FakeHandler : public IHandler {
public:
    // The counter is optional; when given, the caller owns the int and it must outlive the
    // handler.
    explicit FakeHandler(int* releases = nullptr) : m_releases(releases) {}

    void OnPanelNotify(int, int) override {}
    int OnButtonClicked(const std::wstring& name) override
    {
        clicked.push_back(name);
        return 0;
    }
    int OnButtonRClicked(const std::wstring&) override { return 0; }
    int OnButtonDblClicked(const std::wstring&) override { return 0; }
    int OnButtonHover(const std::wstring&) override { return 0; }
    void OnComboSelChanged(const std::wstring&, int) override {}
    int OnTextBoxCommit(const std::wstring&, const std::wstring&) override { return 0; }
    void OnTextBoxContextMenu(const std::wstring&) override {}
    int OnTextBoxCaretTimer(const std::wstring&) override { return 0; }
    // Accepts every text, so validation never blocks a commit in tests.
    BOOL ValidateText(const std::wstring&, const std::wstring&) override { return TRUE; }
    void OnMenuShow(const std::wstring&, int) override {}
    void OnMenuCommand(const std::wstring&, int, const std::wstring&) override {}
    int OnSpeakerMoved(int, float, float, int) override { return 1; }
    int OnSpeakerAnglesChanged(const float*, int) override { return 1; }
    void OnSpeakersRotated() override {}
    int OnSliderChanged(const std::wstring&, float, int) override { return 0; }
    void OnSoundStarted(int) override {}
    void OnSoundEnded(int) override {}
    void OnColorChanged(const std::wstring&, COLORREF, int) override {}
    void OnColorPicked(const std::wstring&, COLORREF) override {}
    void OnColorPickEnd(const std::wstring&, int) override {}

    std::wstring GetHandlerName() override { return L"Fake"; }
    void InitUI() override {}
    void OnDeviceEvent(int, int) override {}
    void SetWindow(CLayerWnd* pWindow) override { window = pWindow; }
    void OnClose() override {}
    BOOL KeepPanelLoaded() override { return FALSE; }
    // The counter is bumped before delete this, because no member can be read once the object is
    // gone.
    void Release() override
    {
        if (m_releases) ++*m_releases;
        delete this;
    }
    BOOL IsModified() override { return FALSE; }
    BOOL IsControlVisible(const std::wstring&) override { return TRUE; }
    BOOL IsControlEnabled(const std::wstring&) override { return TRUE; }

    // Not owned; it holds whatever the last SetWindow call passed, null until then.
    CLayerWnd* window = nullptr;
    // Names are appended in call order and duplicates are kept, so a double click shows up as
    // repeated entries.
    std::vector<std::wstring> clicked;

private:
    int* m_releases;
};

}  // namespace uitest
