#pragma once
// setting.ini in memory: section "Setting" of the file in the data folder.
#include <windows.h>

#include <functional>
#include <string>

class CAppSettings {
public:
    // Sets the defaults, then reads the file (a missing file keeps the defaults).
    explicit CAppSettings(const std::wstring& dataFolder);

    void Load();
    void Save() const;

    // Tag of the system's default locale.
    static std::wstring DefaultLanguageTag();
    static std::wstring LanguageTagFromLocale(LCID lcid);

    std::wstring GetLanguage() const { return MultiLanguage; }
    std::wstring GetAudioDevice() const { return AudioDevice; }
    std::wstring GetSkin() const { return Skin; }
    std::wstring GetLastAPOName() const { return LastAPOName; }

    // Shows or hides the notification-area icon through the main dialog, then keeps the value.
    void SetSystemTray(int on);
    // The main dialog installs what shows or hides its icon (and restores a hidden window).
    void SetTrayIconHandler(std::function<void(int)> handler);

    const std::wstring& FilePath() const { return m_path; }

    std::wstring AudioDevice;
    std::wstring AsioDriver;
    std::wstring MultiLanguage;
    std::wstring Skin = L"Glimmora";
    int UITransparent = 1;
    int SystemTray = 1;
    int WelcomeMsg = 1;
    int EncPrompt = 1;  // not stored: holds until the program exits
    int MicInListenToDevice = 0;
    int LineInListenToDevice = 0;
    int AuxInListenToDevice = 0;
    std::wstring LastAPOName;
    int EQIndex = 0;
    int QuarterEQIndex = 0;

private:
    std::wstring m_path;
    std::function<void(int)> m_trayIconHandler;
};
