#pragma once
// The handler of the application settings dialog: language, notification-area icon, window
// transparency and welcome switch, with the audio device and skin shown read-only. The
// transparency follows the slider on the main window at once; OK and Apply switch the
// language of the open windows and save setting.ini; Cancel undoes the live transparency.
#include <string>

#include "shell/BaseHandler.h"

// Window transparency in percent for a transparency slider position; positions run 0..9,
// 9 the clearest view of the window (1 %).
int TransparencyFromSliderPos(float fPos);
// The slider position that shows a transparency.
float SliderPosFromTransparency(int nTransparency);

class CAppSettingHandler : public CBaseHandler {
public:
    // Every starting value comes from the settings record, so that a markup without one of
    // the controls never writes a made-up value back.
    CAppSettingHandler();
    static IHandler* Create() { return new CAppSettingHandler; }

    void InitUI() override;
    void OnClose() override;
    BOOL IsControlEnabled(const std::wstring& name) override;
    int OnButtonClicked(const std::wstring& name) override;
    void OnComboSelChanged(const std::wstring& name, int nIndex) override;
    int OnSliderChanged(const std::wstring& name, float fPos, int nFinal) override;

    void RefreshApplyButton();
    void FillLanguageList();
    void FillAudioDeviceList();
    void FillSkinList();
    void ApplyLanguage();

    // State, for tests.
    BOOL IsModifiedState() const { return m_bModified; }
    int GetCommittedTransparency() const { return m_nCommittedTransparency; }
    const std::wstring& GetLanguage() const { return m_language; }

private:
    void MarkModified();
    // Sets the main window's transparency and keeps it in the settings record.
    void SetLiveTransparency(int nTransparency);
    void RestoreTransparency();
    // The language, icon and welcome choices into the settings record, then setting.ini.
    void SaveChoices();
    // A combo box holding only the one setting text.
    void FillSingleItemList(const wchar_t* name, const std::wstring& text);

    BOOL m_bModified = FALSE;
    int m_nCommittedTransparency = 0;
    std::wstring m_language;
    int m_nTrayIcon = 1;
    int m_nNoWelcomeMsg = 0;
};
