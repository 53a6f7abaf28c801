#pragma once
// What the shell and the handlers need of the application object above them. The program
// installs its application object at start-up; without one every answer is empty or off.
#include <windows.h>

#include <string>

class CAppSettings;
class IHandler;
class IDriverInstance;
class INmlController;

// Command-line bits of the application's command flags.
enum : DWORD {
    CMDFLAG_NO_DEVICE_OK = 1,   // "/d"
    CMDFLAG_HIDDEN = 2,         // "/h"
    CMDFLAG_DELETE_DATA = 4,    // "/u"
    CMDFLAG_QUIT = 8,           // "/q"
    CMDFLAG_REINITIALISE = 16,  // "/i"
    CMDFLAG_NO_DEVICE = 32,     // "/d" given and no usable device found
};

// The Windows sound tools the notification-area menu starts.
enum class WindowsTool { VolumeMixer, MediaPlayer, SoundRecorder, SoundControlPanel };

class IAppServices {
public:
    virtual IDriverInstance* GetDriver() const = 0;
    virtual INmlController* GetNmlController() const = 0;
    virtual CAppSettings* GetSettings() const = 0;
    // A new handler for a panel, window or popup name, owned by the caller; none for unknown names.
    virtual IHandler* CreateHandler(const std::wstring& name) = 0;
    // Ends with a backslash.
    virtual std::wstring GetSkinFolder() const = 0;
    virtual std::wstring GetLanguageString(const std::wstring& key) const = 0;
    virtual void SetLanguageString(const std::wstring& key, const std::wstring& text) = 0;
    virtual std::wstring FindLanguageKey(const std::wstring& text) const = 0;
    // "ml_" keys become their language string; anything else (or a missing key) stays as given.
    virtual std::wstring TranslateText(const std::wstring& text) const = 0;
    virtual int IsVistaOrLater() const = 0;
    virtual DWORD GetCommandFlags() const = 0;
    virtual void SetCommandFlags(DWORD flags) = 0;
    virtual UINT GetInstanceMessage() const = 0;
    virtual void SetScreenDpi(int dpi) = 0;
    // Set once shutdown has begun.
    virtual bool IsClosing() const = 0;
    virtual void DeleteDataFiles() const = 0;
    // Whether the output terminal type changed since the last device arrival; clears it.
    virtual int TakeDefaultDeviceCheck() = 0;
    // Set after an output terminal write: the next device arrival checks the default device.
    virtual void RequestDefaultDeviceCheck() = 0;
    // The window title: the language string "ml_Main_Title" read at start-up.
    virtual std::wstring GetTitle() const = 0;
    // Fills the language table anew from the language's files; TRUE when it holds texts.
    virtual BOOL LoadLanguage(const std::wstring& tag) = 0;
    // Starts the tool; whether it started is not reported.
    virtual void LaunchWindowsTool(WindowsTool tool) = 0;

protected:
    ~IAppServices() = default;
};

// Answers nothing: what runs before the program installs its application object. Tests derive
// from it to answer what they need.
class CNullAppServices : public IAppServices {
public:
    IDriverInstance* GetDriver() const override { return nullptr; }
    INmlController* GetNmlController() const override { return nullptr; }
    CAppSettings* GetSettings() const override { return nullptr; }
    IHandler* CreateHandler(const std::wstring&) override { return nullptr; }
    std::wstring GetSkinFolder() const override { return {}; }
    std::wstring GetLanguageString(const std::wstring&) const override { return {}; }
    void SetLanguageString(const std::wstring&, const std::wstring&) override {}
    std::wstring FindLanguageKey(const std::wstring&) const override { return {}; }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
    int IsVistaOrLater() const override { return 1; }
    DWORD GetCommandFlags() const override { return 0; }
    void SetCommandFlags(DWORD) override {}
    UINT GetInstanceMessage() const override { return 0; }
    void SetScreenDpi(int) override {}
    bool IsClosing() const override { return false; }
    void DeleteDataFiles() const override {}
    int TakeDefaultDeviceCheck() override { return 0; }
    void RequestDefaultDeviceCheck() override {}
    std::wstring GetTitle() const override { return {}; }
    BOOL LoadLanguage(const std::wstring&) override { return FALSE; }
    void LaunchWindowsTool(WindowsTool) override {}
};

// Null restores the services that answer nothing.
void InstallAppServices(IAppServices* services);
IAppServices& AppServices();

// The application's driver-access object; every handler reaches the driver through it.
inline IDriverInstance* GetDriverInstance() { return AppServices().GetDriver(); }
