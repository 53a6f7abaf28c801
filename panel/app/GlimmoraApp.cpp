/*
 * Runs the control panel's start-up and shutdown. InitInstance builds the program and data
 * folders, reads the command-line switches and settings, loads the language and keeps a second
 * instance from running; it then starts GDI+, the markup controller and the driver before handing
 * control to the main dialog. Every start-up path returns FALSE, so MFC goes straight on to
 * ExitInstance, which saves the settings and releases what was acquired. Shell services such as
 * message boxes and the main dialog are reached only through m_bindings, which the constructor
 * fills with defaults.
 */
#include "app/GlimmoraApp.h"

#include "app/HandlerTable.h"
#include "profiles/ProfileEnvironment.h"

#include <gdiplus.h>

#include <cstdlib>
#include <ctime>

#include "device/ProfileControl.h"
#include "shell/InstanceNames.h"
#include "shell/MessageBox.h"

CGlimmoraApp theApp;

namespace {
// Serves as the MFC application name, the fallback window title and the data folder's name under
// the common application-data folder.
constexpr wchar_t kProductName[] = L"Qyx Klenora";

std::wstring WithTrailingBackslash(std::wstring path)
{
    if (path.empty() || path.back() != L'\\') {
        path += L'\\';
    }
    return path;
}

bool IsAbsoluteFolder(const std::wstring& path)
{
    return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           path.rfind(L"\\\\", 0) == 0;
}

// Creates the folder and every missing parent, with wide-character paths throughout.
void CreateFolderTree(const std::wstring& folder)
{
    for (size_t pos = folder.find_first_of(L"\\/", 3); pos != std::wstring::npos;
         pos = folder.find_first_of(L"\\/", pos + 1)) {
        ::CreateDirectoryW(folder.substr(0, pos).c_str(), nullptr);
    }
    ::CreateDirectoryW(folder.c_str(), nullptr);
}
}  // namespace

CGlimmoraApp::CGlimmoraApp() : CWinApp(kProductName), m_bindings(DefaultShellBindings())
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    InstallAppServices(this);
}

CGlimmoraApp::~CGlimmoraApp()
{
    InstallAppServices(nullptr);
    if (m_hInstanceMutex != nullptr) {
        ::CloseHandle(m_hInstanceMutex);
    }
}

BOOL CGlimmoraApp::InitInstance()
{
    m_closing = false;
    // Order matters: the settings file lives in DataFolder and the language comes from the
    // settings, so the folders, switches and settings are all set up before the language loads.
    InitFolders();
    ParseCommandLine();
    LoadSettings();

    if (!LoadLanguage(m_pSettings->GetLanguage())) {
        m_bindings.messageBox(L"Failed to find language resource!", MB_OK);
        return FALSE;
    }
    const std::wstring titleText = GetLanguageString(L"ml_Main_Title");
    // m_title must be set before the instance check, because finding a running instance can fall
    // back to a window with this title.
    m_title = titleText.empty() ? std::wstring(kProductName) : titleText;
    // Fixed names: a start after a language switch must still find the running instance.
    m_instanceMessage = ::RegisterWindowMessageW(kInstanceName);
    HANDLE hMutex = ::CreateMutexW(nullptr, FALSE, kInstanceName);
    // Another process already owns the mutex, so this one forwards its switches and quits. If
    // creating the mutex fails outright, start-up continues without one.
    if (hMutex != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(hMutex);
        PassFlagsToFirstInstance();
        return FALSE;
    }
    m_hInstanceMutex = hMutex;

    // With /q the program stops here, after a data wipe if /u is also given. Adding /i lets
    // start-up carry on.
    if (m_commandFlags & CMDFLAG_QUIT) {
        if (m_commandFlags & CMDFLAG_DELETE_DATA) {
            DeleteDataFiles();
        }
        if (!(m_commandFlags & CMDFLAG_REINITIALISE)) {
            return FALSE;
        }
    }

    AfxEnableControlContainer();
    Gdiplus::GdiplusStartupInput gdiplusInput;
    // A failed GDI+ start leaves the token at 0, which tells ExitInstance to skip the shutdown.
    if (Gdiplus::GdiplusStartup(&m_gdiplusToken, &gdiplusInput, nullptr) != Gdiplus::Ok) {
        m_gdiplusToken = 0;
    }
    m_pNmlController = m_bindings.createNmlController();
    m_pDriverInstance = m_bindings.acquireDriver();

    // There is no driver, or the driver reports unavailable. With /d this becomes a run without a
    // device. Otherwise start-up ends with a message: the jack-empty message when a driver exists
    // and its jack is empty, and the not-exist message in every other case.
    if (m_pDriverInstance == nullptr || !m_bindings.isDriverAvailable(m_pDriverInstance)) {
        if (m_commandFlags & CMDFLAG_NO_DEVICE_OK) {
            m_commandFlags |= CMDFLAG_NO_DEVICE;
        } else {
            m_bindings.showDeviceMessage(m_pDriverInstance != nullptr &&
                                         m_bindings.isDeviceJackEmpty(m_pDriverInstance));
            return FALSE;
        }
    }
    // With /d the program goes on only when the settings keep it in the system tray, whether or
    // not a device was found.
    if ((m_commandFlags & CMDFLAG_NO_DEVICE_OK) && !m_pSettings->SystemTray) {
        return FALSE;
    }
    m_bindings.runMainDialog();
    // runMainDialog returns when the dialog closes. FALSE then skips MFC's message loop and leads
    // to ExitInstance.
    return FALSE;
}

void CGlimmoraApp::LoadSettings() { m_pSettings = std::make_unique<CAppSettings>(DataFolder); }

namespace {
BOOL CALLBACK FindMarkedWindow(HWND hWnd, LPARAM lParam)
{
    if (::GetPropW(hWnd, kInstanceWindowProperty) == nullptr) return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hWnd;
    return FALSE;
}

// The running program's main window: the one it marked, else a window titled as ours.
HWND FindFirstInstanceWindow(const std::wstring& title)
{
    HWND marked = nullptr;
    ::EnumWindows(&FindMarkedWindow, reinterpret_cast<LPARAM>(&marked));
    return marked != nullptr ? marked : ::FindWindowW(nullptr, title.c_str());
}
}  // namespace

void CGlimmoraApp::PassFlagsToFirstInstance()
{
    HWND hFirst = FindFirstInstanceWindow(m_title);
    if (hFirst == nullptr) {
        return;
    }
    // The hidden switch is cleared so the running instance is asked to show itself. The flags
    // travel as the broadcast message's wParam, and nothing is sent when no window is found.
    m_commandFlags &= ~static_cast<DWORD>(CMDFLAG_HIDDEN);
    ::SetWindowPos(hFirst, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::PostMessageW(HWND_BROADCAST, m_instanceMessage, m_commandFlags, 0);
}

int CGlimmoraApp::ExitInstance()
{
    m_closing = true;
    if (m_pSettings) {
        m_pSettings->Save();
        m_pSettings.reset();
    }
    if (m_pNmlController != nullptr) {
        m_bindings.releaseNmlController(m_pNmlController);
        m_pNmlController = nullptr;
    }
    if (CProfileControl* profileControl = CProfileControl::GetInstance()) {
        profileControl->Release();
    }
    if (m_pDriverInstance != nullptr) {
        m_bindings.releaseDriver(m_pDriverInstance);
        m_pDriverInstance = nullptr;
    }
    m_pLanguageTable.reset();
    if (m_commandFlags & CMDFLAG_DELETE_DATA) {
        DeleteDataFiles();
    }
    if (m_gdiplusToken != 0) {
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
        m_gdiplusToken = 0;
    }
    // The process ends right after this; closing here also lets one process start up twice.
    if (m_hInstanceMutex != nullptr) {
        ::CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = nullptr;
    }
    return CWinApp::ExitInstance();
}

void CGlimmoraApp::InitFolders()
{
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        // GetModuleFileNameW returns the buffer size when the path was cut off, so the buffer
        // doubles until the result fits. A 300-character path gives 260 at first, then 300 in a
        // 520-character buffer, which is then trimmed to 300.
        const DWORD length = ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
        if (length < module.size()) {
            module.resize(length);
            break;
        }
        module.resize(module.size() * 2);
    }
    ApplicationFolder = module.substr(0, module.find_last_of(L'\\') + 1);

    DataFolder = GetCommonAppDataFolder() + kProductName + L"\\";
    CreateFolderTree(DataFolder);
    CreateFolderTree(DataFolder + L"Profile\\");
    CreateFolderTree(DataFolder + L"EffectPlugins\\");

    SkinFolder = ApplicationFolder + L"Skin\\" + L"Glimmora\\";
    ProfileTemplateFolder = ApplicationFolder + L"profile\\";
    ProfileEnvironment& profiles = Profiles();
    profiles.moduleFolder = ApplicationFolder;
    profiles.dataFolder = DataFolder;
    profiles.moduleProfileFolder = ProfileTemplateFolder;
    DetectWindowsVersion();
}

std::wstring CGlimmoraApp::GetCommonAppDataFolder() const
{
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                        KEY_READ, &hKey) != ERROR_SUCCESS) {
        return ApplicationFolder;
    }
    std::wstring value;
    DWORD type = 0;
    DWORD size = 0;
    // The first query only asks for the size in bytes. The buffer gets one extra character so the
    // string ends in a null even when the stored value does not, and wcsnlen then trims at the
    // first null. For example, 36 bytes give a 19-character buffer.
    if (::RegQueryValueExW(hKey, L"Common AppData", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
        if (::RegQueryValueExW(hKey, L"Common AppData", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
            ERROR_SUCCESS) {
            data.resize(wcsnlen(data.c_str(), data.size()));
            value = data;
        }
    }
    ::RegCloseKey(hKey);

    // An unexpanded environment reference is expanded; whatever is still not an absolute
    // folder after that (or a missing value) falls back to the program's folder.
    if (value.find(L'%') != std::wstring::npos) {
        wchar_t expanded[MAX_PATH * 2] = {};
        const DWORD length = ::ExpandEnvironmentStringsW(value.c_str(), expanded, MAX_PATH * 2);
        // ExpandEnvironmentStringsW reports the length it needs, terminator included. A result
        // that does not fit the buffer empties the value, which then falls back to the program's
        // folder below.
        value = length > 0 && length <= MAX_PATH * 2 ? std::wstring(expanded) : std::wstring();
    }
    if (value.find(L'%') != std::wstring::npos || !IsAbsoluteFolder(value)) {
        return ApplicationFolder;
    }
    return WithTrailingBackslash(value);
}

void CGlimmoraApp::ParseCommandLine()
{
    struct Switch {
        const wchar_t* text;
        DWORD flag;
    };
    static const Switch kSwitches[] = {
        {L"/d", CMDFLAG_NO_DEVICE_OK}, {L"/h", CMDFLAG_HIDDEN},       {L"/u", CMDFLAG_DELETE_DATA},
        {L"/q", CMDFLAG_QUIT},         {L"/i", CMDFLAG_REINITIALISE},
    };
    m_commandFlags = 0;
    const auto& arguments = GetArguments();
    // Index 0 is skipped. Each later argument is compared in full with every switch, so unknown
    // arguments are ignored and repeats just set the same bit again.
    for (size_t i = 1; i < arguments.size(); ++i) {
        for (const Switch& s : kSwitches) {
            if (arguments[i] == s.text) {
                m_commandFlags |= s.flag;
            }
        }
    }
}

void CGlimmoraApp::DeleteDataFiles() const
{
    CFileFind finder;
    // CFileFind needs FindNextFile before the first match can be read. It returns FALSE on the
    // last match while still making it current, so the loop body runs once for that file too.
    BOOL more = finder.FindFile((DataFolder + L"*.*").c_str());
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDirectory()) {
            continue;
        }
        // Names beginning with a dot stay: "\." may appear only as the path's first character.
        const std::wstring path = DataFolder + finder.GetFileName();
        // Searching from index 1 passes over a path that starts with the pair. For a file named
        // .cfg the path contains \. and the file is kept.
        const size_t dot = path.find(L"\\.", 1);
        if (dot == std::wstring::npos) {
            ::DeleteFileW(path.c_str());
        }
    }
}

std::wstring ResolveSkinPath(const std::wstring& path) { return ResolveSkinPath(theApp.SkinFolder, path); }

IHandler* CGlimmoraApp::CreateHandler(const std::wstring& name) { return ::CreateHandler(name); }

int CGlimmoraApp::MessageBox(CWnd* pParent, const std::wstring& text, const std::wstring& caption, UINT type)
{
    return ShowSkinMessageBox(pParent, text, caption, type);
}

void CGlimmoraApp::ShowDeviceNotExistMessage() { ::ShowDeviceNotExistMessage(); }

void CGlimmoraApp::ShowDeviceJackEmptyMessage() { ::ShowDeviceJackEmptyMessage(); }

void CGlimmoraApp::ShowNahimicMissingMessage() { ::ShowNahimicMissingMessage(); }

void CGlimmoraApp::ShowENCPromptDialog() { ::ShowEncPromptDialog(); }
