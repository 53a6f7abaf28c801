/*
 * Common base for the effect pages. It turns typed reads and writes into pagehelp calls, finds
 * skin controls by name and casts them to their kind, and sets their state, text and selection.
 * Each control helper looks the name up again and does nothing when the control is missing or of
 * another kind. Message boxes go through a replaceable function set by SetEffectMessageBox, and
 * the skin message box is used when none is set.
 */
#include "handlers/effects/EffectPageHandler.h"

#include "base/Helpers.h"
#include "handlers/endpoint/PageHelpers.h"
#include "shell/AppServices.h"
#include "shell/MessageBox.h"
#include "ui/SkinButton.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinSlider.h"
#include "ui/SkinTextBox.h"

namespace {

EffectMessageBoxFunction& MessageBoxFunction()
{
    // A single process-wide slot. An empty function means the skin box is used.
    static EffectMessageBoxFunction show;
    return show;
}

pagehelp::Read ReadOf(ReadMode mode)
{
    switch (mode) {
        case ReadMode::Live:
            return pagehelp::Read::Live;
        case ReadMode::Cached:
            return pagehelp::Read::Cached;
        // Any mode other than Live and Cached maps to Refreshing.
        default:
            return pagehelp::Read::Refreshing;
    }
}

}  // namespace

void SetEffectMessageBox(EffectMessageBoxFunction show) { MessageBoxFunction() = std::move(show); }

int CEffectPageHandler::ReadInt(const wchar_t* key, int& value, int valueType, ReadMode mode)
{
    // Returns pagehelp's status. Every read and write here passes the same extra 0 argument.
    return pagehelp::ReadValue(key, &value, valueType, 0, ReadOf(mode));
}

int CEffectPageHandler::ReadFloat(const wchar_t* key, float& value, ReadMode mode)
{
    return pagehelp::ReadValue(key, &value, kValueFloat, 0, ReadOf(mode));
}

int CEffectPageHandler::WriteInt(const wchar_t* key, int value, int valueType)
{
    return pagehelp::WriteValue(key, &value, valueType, 0);
}

int CEffectPageHandler::WriteFloat(const wchar_t* key, float value)
{
    return pagehelp::WriteValue(key, &value, kValueFloat, 0);
}

bool CEffectPageHandler::DiffersFromCache(const wchar_t* key, int valueType, int* live)
{
    int liveValue = 0, cached = 0;
    // Read results are not checked, so a failed read compares as 0.
    ReadInt(key, liveValue, valueType, ReadMode::Live);
    ReadInt(key, cached, valueType, ReadMode::Cached);
    // live may be null when the caller wants only the comparison.
    if (live != nullptr) *live = liveValue;
    return liveValue != cached;
}

int CEffectPageHandler::IsFeatureSupported(const wchar_t* word) { return pagehelp::IsFeatureSupported(word); }

void CEffectPageHandler::Repaint() const
{
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

IxSkinButton* CEffectPageHandler::Button(const std::wstring& name) const
{
    // dynamic_cast gives null both for a missing control and for a control of another kind.
    return dynamic_cast<IxSkinButton*>(FindControl(name));
}

IxSkinSlider* CEffectPageHandler::Slider(const std::wstring& name) const
{
    return dynamic_cast<IxSkinSlider*>(FindControl(name));
}

IxSkinComboBox* CEffectPageHandler::Combo(const std::wstring& name) const
{
    return dynamic_cast<IxSkinComboBox*>(FindControl(name));
}

IxSkinTextBox* CEffectPageHandler::TextBox(const std::wstring& name) const
{
    return dynamic_cast<IxSkinTextBox*>(FindControl(name));
}

void CEffectPageHandler::SetEnabled(const std::wstring& name, BOOL enabled) const
{
    // BOOL is turned into bool by comparing it with FALSE. Enabling never asks for a redraw.
    pagehelp::Enable(*this, name.c_str(), enabled != FALSE, false);
}

void CEffectPageHandler::SetVisible(const std::wstring& name, BOOL visible, BOOL redraw) const
{
    pagehelp::Show(*this, name.c_str(), visible != FALSE, redraw != FALSE);
}

void CEffectPageHandler::SetCheck(const std::wstring& name, int check, BOOL redraw) const
{
    pagehelp::SetCheck(*this, name.c_str(), check != 0, redraw != FALSE);
}

void CEffectPageHandler::SetSliderPos(const std::wstring& name, float position, BOOL redraw) const
{
    if (IxSkinSlider* slider = Slider(name)) slider->SetPos(position, redraw);
}

void CEffectPageHandler::SetBoxText(const std::wstring& name, const std::wstring& text, BOOL redraw) const
{
    if (IxSkinTextBox* box = TextBox(name)) box->SetText(text, redraw);
}

void CEffectPageHandler::SetBoxNumber(const std::wstring& name, int value, BOOL redraw) const
{
    SetBoxText(name, FormatString(L"%d", value), redraw);
}

void CEffectPageHandler::SetComboSel(const std::wstring& name, int index, BOOL redraw) const
{
    if (IxSkinComboBox* combo = Combo(name)) combo->SetCurSel(index, redraw);
}

int CEffectPageHandler::ShowMessage(const std::wstring& text, const std::wstring& title, UINT type) const
{
    // Without a window, the message box has no parent.
    CWnd* parent = m_pWindow != nullptr ? m_pWindow->GetHostWnd() : nullptr;
    if (const EffectMessageBoxFunction& show = MessageBoxFunction()) return show(parent, text, title, type);
    return ShowSkinMessageBox(parent, text, title, type);
}

std::wstring CEffectPageHandler::LanguageString(const std::wstring& key)
{
    return AppServices().GetLanguageString(key);
}
