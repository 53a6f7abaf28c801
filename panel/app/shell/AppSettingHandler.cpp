/*
 * Drives the application-settings dialog. The constructor and InitUI copy the settings record into
 * the controls, every change marks the dialog modified and enables Apply, and OK, Apply and Cancel
 * decide what reaches the record and setting.ini. The transparency slider acts on the main dialog
 * and the record while it moves, so the last committed value is kept to restore on Cancel or
 * close. Choosing another language reloads the table and retranslates this panel and the main
 * window.
 */
#include "shell/AppSettingHandler.h"

#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/GlimmoraDlg.h"
#include "shell/HostDialog.h"
#include "shell/LanguageTags.h"
#include "shell/MainHandler.h"
#include "ui/LayerWnd.h"
#include "ui/SkinButton.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinSlider.h"

namespace {

// The transparency scale: the clearest position gives 1 %, every step below it adds 70/9 %.
constexpr float kClearestPos = 10.0f;
constexpr double kStepPercent = 70.0 / 9.0;
constexpr int kLastSliderPos = 9;

CAppSettings* Settings() { return AppServices().GetSettings(); }

IxSkinComboBox* Combo(CxSkinCtrl* control) { return dynamic_cast<IxSkinComboBox*>(control); }

CMainHandler* MainWindowHandler()
{
    CGlimmoraDlg* main = CGlimmoraDlg::GetMainDialog();
    return main != nullptr ? dynamic_cast<CMainHandler*>(main->GetHandler()) : nullptr;
}

CLayerWnd* MainWindowLayer()
{
    CGlimmoraDlg* main = CGlimmoraDlg::GetMainDialog();
    return main != nullptr ? main->GetLayerPart() : nullptr;
}

}  // namespace

// Counts steps down from position 10; a difference below 2 stays the plain truncated step count,
// so position 9 gives 1 and 10 gives 0, while 2 or more is scaled: position 8 gives 2 * 70/9 =
// 15.55, truncated to 15, and position 0 gives 77.
int TransparencyFromSliderPos(float fPos)
{
    const double d = kClearestPos - fPos;
    int transparency = static_cast<int>(d);
    if (transparency > 1.1) transparency = static_cast<int>(d * kStepPercent);
    return transparency;
}

// Undoes TransparencyFromSliderPos by whole steps: 15 gives 9 - int(1.93) = 8, 77 gives 9 -
// int(9.9) = 0 and 1 gives 9, so committed values come back to the same position.
float SliderPosFromTransparency(int nTransparency)
{
    return static_cast<float>(kLastSliderPos - static_cast<int>(nTransparency / kStepPercent));
}

// WelcomeMsg is stored as "show" and the check box means "disable", so the value is inverted here
// and again in SaveChoices.
CAppSettingHandler::CAppSettingHandler() : CBaseHandler(L"AppSettingHandler")
{
    if (const CAppSettings* settings = Settings()) {
        m_nCommittedTransparency = settings->UITransparent;
        m_language = settings->GetLanguage();
        m_nTrayIcon = settings->SystemTray;
        m_nNoWelcomeMsg = settings->WelcomeMsg == 0 ? 1 : 0;
    }
}

// Rereads each value from the record rather than relying on the constructor's copy; the device and
// skin lists get one item and are shown disabled.
void CAppSettingHandler::InitUI()
{
    const CAppSettings* settings = Settings();
    if (CxSkinCtrl* apply = FindControl(L"Apply")) apply->EnableWindow(IsControlEnabled(L"Apply"), FALSE);
    if (CxSkinCtrl* device = FindControl(L"AudioDevice")) {
        FillAudioDeviceList();
        if (IxSkinComboBox* combo = Combo(device)) combo->SetCurSel(0, TRUE);
        device->EnableWindow(FALSE, FALSE);
    }
    if (auto* tray = dynamic_cast<IxSkinButton*>(FindControl(L"SystemTray"))) {
        if (settings != nullptr) m_nTrayIcon = settings->SystemTray;
        tray->SetCheck(m_nTrayIcon, FALSE);
    }
    if (auto* slider = dynamic_cast<IxSkinSlider*>(FindControl(L"UITransparent"))) {
        if (settings != nullptr) m_nCommittedTransparency = settings->UITransparent;
        slider->SetPos(SliderPosFromTransparency(m_nCommittedTransparency), FALSE);
    }
    if (FindControl(L"MultiLanguage") != nullptr) {
        if (settings != nullptr) m_language = settings->GetLanguage();
        FillLanguageList();
    }
    if (CxSkinCtrl* skin = FindControl(L"Skin")) {
        FillSkinList();
        if (IxSkinComboBox* combo = Combo(skin)) combo->SetCurSel(0, TRUE);
        skin->EnableWindow(FALSE, FALSE);
    }
    if (auto* welcome = dynamic_cast<IxSkinButton*>(FindControl(L"DisableWelcomeMsg"))) {
        if (settings != nullptr) m_nNoWelcomeMsg = settings->WelcomeMsg == 0 ? 1 : 0;
        welcome->SetCheck(m_nNoWelcomeMsg, FALSE);
    }
}

// Closing without OK or Apply takes back a live transparency change; the other choices were only
// held in members and are dropped.
void CAppSettingHandler::OnClose()
{
    if (m_bModified) RestoreTransparency();
}

BOOL CAppSettingHandler::IsControlEnabled(const std::wstring& name) { return name == L"Apply" ? m_bModified : TRUE; }

void CAppSettingHandler::OnComboSelChanged(const std::wstring&, int) { MarkModified(); }

// Every slider marks the dialog modified, but only the transparency slider is handled and answers
// 1.
int CAppSettingHandler::OnSliderChanged(const std::wstring& name, float fPos, int)
{
    MarkModified();
    if (name != L"UITransparent") return 0;
    // The window follows the thumb while it is dragged.
    SetLiveTransparency(TransparencyFromSliderPos(fPos));
    return 1;
}

// Answers 1 for a handled button and 0 for any other name. Cancel restores the committed
// transparency, OK saves only when something changed, and Apply saves every time and then makes
// the slider's value the one Cancel returns to.
int CAppSettingHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == L"BtnWinClose" || name == L"Cancel") {
        if (m_bModified) RestoreTransparency();
        EndHostDialog(m_pWindow, IDCANCEL);
    } else if (name == L"OK") {
        // The live transparency is already in the settings record.
        if (m_bModified) SaveChoices();
        EndHostDialog(m_pWindow, IDOK);
    } else if (name == L"Apply") {
        // Cleared first so Apply turns disabled again; a later change enables it through
        // MarkModified.
        m_bModified = FALSE;
        RefreshApplyButton();
        SaveChoices();
        if (auto* slider = dynamic_cast<IxSkinSlider*>(FindControl(L"UITransparent"))) {
            m_nCommittedTransparency =
                TransparencyFromSliderPos(static_cast<float>(static_cast<int>(slider->GetPos())));
        }
    } else if (name == L"SystemTray") {
        MarkModified();
        m_nTrayIcon = !m_nTrayIcon;
    } else if (name == L"DisableWelcomeMsg") {
        MarkModified();
        m_nNoWelcomeMsg = !m_nNoWelcomeMsg;
    } else {
        return 0;
    }
    return 1;
}

void CAppSettingHandler::MarkModified()
{
    m_bModified = TRUE;
    RefreshApplyButton();
}

void CAppSettingHandler::RefreshApplyButton()
{
    CxSkinCtrl* apply = FindControl(L"Apply");
    if (apply == nullptr) return;
    apply->EnableWindow(IsControlEnabled(L"Apply"), FALSE);
    apply->Invalidate(FALSE);
}

// The value also goes straight into the settings record, which is why OK needs no extra step and
// Cancel must restore.
void CAppSettingHandler::SetLiveTransparency(int nTransparency)
{
    if (CGlimmoraDlg* main = CGlimmoraDlg::GetMainDialog()) main->SetTransparency(nTransparency, TRUE);
    if (CAppSettings* settings = Settings()) settings->UITransparent = nTransparency;
}

void CAppSettingHandler::RestoreTransparency() { SetLiveTransparency(m_nCommittedTransparency); }

// Language goes first because ApplyLanguage sets MultiLanguage, which Save then writes; the tray
// goes through SetSystemTray so the icon changes only when the value does.
void CAppSettingHandler::SaveChoices()
{
    ApplyLanguage();
    CAppSettings* settings = Settings();
    if (settings == nullptr) return;
    settings->SetSystemTray(m_nTrayIcon);
    settings->WelcomeMsg = m_nNoWelcomeMsg == 0 ? 1 : 0;
    settings->Save();
}

void CAppSettingHandler::FillLanguageList()
{
    IxSkinComboBox* combo = Combo(FindControl(L"MultiLanguage"));
    // A filled list is left alone, so calling InitUI again adds no duplicates.
    if (combo == nullptr || combo->GetCount() > 0) return;
    int current = -1;
    for (const wchar_t* tag : LanguageTagTable) {
        // Each language's files file its description under its tag.
        const std::wstring description = AppServices().GetLanguageString(tag);
        // Tags with no description in the loaded table are not offered; each item's name holds its
        // tag, which ApplyLanguage reads back.
        if (description.empty()) continue;
        const int index = combo->AddItem(description);
        if (index == -1) continue;
        combo->SetItemName(index, tag);
        if (m_language == tag) current = index;
    }
    if (current >= 0) combo->SetCurSel(current, TRUE);
}

void CAppSettingHandler::FillSingleItemList(const wchar_t* name, const std::wstring& text)
{
    IxSkinComboBox* combo = Combo(FindControl(name));
    if (combo == nullptr || combo->GetCount() > 0) return;
    const int index = combo->AddItem(text);
    if (index != -1) combo->SetItemName(index, text);
}

void CAppSettingHandler::FillAudioDeviceList()
{
    const CAppSettings* settings = Settings();
    FillSingleItemList(L"AudioDevice", settings != nullptr ? settings->GetAudioDevice() : std::wstring());
}

void CAppSettingHandler::FillSkinList()
{
    const CAppSettings* settings = Settings();
    FillSingleItemList(L"Skin", settings != nullptr ? settings->GetSkin() : std::wstring());
}

void CAppSettingHandler::ApplyLanguage()
{
    IxSkinComboBox* combo = Combo(FindControl(L"MultiLanguage"));
    const int selected = combo != nullptr ? combo->GetCurSel() : -1;
    // With no list or no selection the current language stays, and nothing is reloaded.
    const std::wstring tag = selected >= 0 ? combo->GetItemName(selected) : m_language;
    if (tag != m_language) {
        CMainHandler* main = MainWindowHandler();
        CLayerWnd* mainWindow = MainWindowLayer();
        // Texts turn back into their keys under the old table, and forward under the new one.
        TranslatePanelTexts(m_pWindow, 0);
        TranslatePanelTexts(mainWindow, 0);
        AppServices().LoadLanguage(tag);
        TranslatePanelTexts(m_pWindow, 1);
        TranslatePanelTexts(mainWindow, 1);
        if (main != nullptr) {
            main->RefreshDeviceListLabels();
            main->RefreshStatusLanguage();
            main->ReloadSidePanel();
        }
        if (m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
        if (mainWindow != nullptr) mainWindow->Invalidate(TRUE);
        m_language = tag;
    }
    // The record gets the tag even when it did not change, so Save always writes the language
    // shown.
    if (CAppSettings* settings = Settings()) settings->MultiLanguage = m_language;
}
