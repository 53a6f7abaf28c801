#pragma once
// The application object: folders, version flags, command line, settings, language table,
// the markup controller and the driver-access object.
#include <afxwin.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "shell/AppSettings.h"
#include "app/ShellBindings.h"
#include "device/ProfileParser.h"
#include "markup/MarkupHost.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"

class IDriverInstance;
class INmlController;

// The program's application object; it is also what the shell and the handlers know of the
// application (it installs itself as such when constructed) and the markup's host.
class CGlimmoraApp : public CWinApp, public IProfileParserListener, public IAppServices, public IMarkupHost {
public:
    CGlimmoraApp();
    ~CGlimmoraApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    void InitFolders();
    std::wstring GetCommonAppDataFolder() const;
    void ParseCommandLine();
    void DeleteDataFiles() const override;
    std::wstring GetTitle() const override { return m_title; }
    void LaunchWindowsTool(WindowsTool tool) override;

    // Windows version flags, fixed by DetectWindowsVersion at start-up.
    void DetectWindowsVersion();
    int IsVistaOrLater() const override { return m_isVistaOrLater; }
    int IsWin7OrLater() const { return m_isWin7OrLater; }
    int IsWin10OrLater() const { return m_isWin10OrLater; }

    // Language table.
    BOOL LoadLanguage(const std::wstring& tag) override;
    std::wstring GetLanguageString(const std::wstring& key) const override;
    void SetLanguageString(const std::wstring& key, const std::wstring& text) override;
    std::wstring FindLanguageKey(const std::wstring& text) const override;
    std::wstring TranslateText(const std::wstring& text) const override;
    // The profile parser's listener: language files arrive here.
    IXmlObject* CreateLanguageObject(const std::wstring& tagName);
    void OnLanguageFileParsed(IXmlObject* root);
    IXmlObject* CreateObject(const std::wstring& tagName) override { return CreateLanguageObject(tagName); }
    void OnParsed(IXmlObject* root) override { OnLanguageFileParsed(root); }
    void OnError(const std::wstring&) override {}

    // Creates the settings record, which reads setting.ini of the data folder.
    void LoadSettings();
    CAppSettings* GetSettings() const override { return m_pSettings.get(); }
    IDriverInstance* GetDriver() const override { return m_pDriverInstance; }
    INmlController* GetNmlController() const override { return m_pNmlController; }

    DWORD GetCommandFlags() const override { return m_commandFlags; }
    void SetCommandFlags(DWORD flags) override { m_commandFlags = flags; }
    UINT GetInstanceMessage() const override { return m_instanceMessage; }
    int GetScreenDpi() const { return m_screenDpi; }
    void SetScreenDpi(int dpi) override { m_screenDpi = dpi; }
    // Set once shutdown has begun; the driver-event callback then does nothing.
    bool IsClosing() const override { return m_closing; }
    int TakeDefaultDeviceCheck() override
    {
        const int pending = m_defaultDeviceCheckPending;
        m_defaultDeviceCheckPending = 0;
        return pending;
    }
    void RequestDefaultDeviceCheck() override { m_defaultDeviceCheckPending = 1; }
    // Links to the driver-access object, markup controller, messages and main dialog.
    CShellBindings& Bindings() { return m_bindings; }

    // The skinned message box and the shell's fixed messages and notices. MessageBox runs the
    // box modally and answers IDOK, IDCANCEL, IDYES or IDNO; each fixed message does nothing
    // while its own box is open.
    int MessageBox(CWnd* pParent, const std::wstring& text, const std::wstring& caption, UINT type);
    void ShowDeviceNotExistMessage();
    void ShowDeviceJackEmptyMessage();
    void ShowNahimicMissingMessage();
    void ShowENCPromptDialog();

    std::wstring GetSkinFolder() const override { return SkinFolder; }
    // From the program's handler table, for the shell and the markup alike.
    IHandler* CreateHandler(const std::wstring& name) override;

    int m_defaultDeviceCheckPending = 0;

    // Folders, each ending in "\", fixed at start-up.
    std::wstring ApplicationFolder;
    std::wstring SkinFolder;
    std::wstring DataFolder;
    std::wstring ProfileTemplateFolder;

protected:
    // The second-instance hand-over: the flags go to the running instance's window.
    void PassFlagsToFirstInstance();

    CShellBindings m_bindings;
    HANDLE m_hInstanceMutex = nullptr;
    ULONG_PTR m_gdiplusToken = 0;
    int m_screenDpi = 96;
    DWORD m_commandFlags = 0;
    UINT m_instanceMessage = 0;
    std::wstring m_title = L"Qyx Klenora";
    std::unique_ptr<std::map<std::wstring, std::wstring>> m_pLanguageTable;
    INmlController* m_pNmlController = nullptr;
    IDriverInstance* m_pDriverInstance = nullptr;
    std::unique_ptr<CAppSettings> m_pSettings;
    std::wstring m_lastLanguageName;
    int m_isVistaOrLater = 0;
    int m_isWin7OrLater = 0;
    int m_isWin10OrLater = 0;
    std::atomic<bool> m_closing{false};
};

extern CGlimmoraApp theApp;

// "ml_" keys become their language string; anything else (or a missing key) stays as given.
std::wstring TranslateText(const std::wstring& text);
// Paths relative to the skin folder get it in front; empty and drive-letter paths stay.
std::wstring ResolveSkinPath(const std::wstring& path);
