// Start-up and shutdown: in this process through the application object with its links
// replaced, and as separate program runs for the single-instance protocol. One executable, so
// that nothing else holds the instance mutex meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "basetest/ProgramFolder.h"
#include "basetest/TempFolder.h"
#include "app/GlimmoraApp.h"

namespace {
// Test runs of other build trees share the wine prefix, hence the instance mutex and the data
// folder: one run of these tests at a time.
class SerialRun : public testing::Environment {
public:
    // Runs once before the first test. The wait blocks for at most 600000 ms (ten minutes) while
    // another run holds the named mutex. WAIT_ABANDONED also grants ownership, for when an earlier
    // run died while holding it. A timeout or failure leaves m_owned false, and the tests then run
    // without the lock.
    void SetUp() override
    {
        m_lock = ::CreateMutexW(nullptr, FALSE, L"QyxKlenoraStartupTestsRunning");
        const DWORD waited = ::WaitForSingleObject(m_lock, 10 * 60 * 1000);
        m_owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    void TearDown() override
    {
        // Only the owner may release the mutex. After a timed-out wait only the handle is closed.
        if (m_owned) {
            ::ReleaseMutex(m_lock);
        }
        ::CloseHandle(m_lock);
    }

private:
    HANDLE m_lock = nullptr;
    bool m_owned = false;
};
// Registering at namespace scope makes gtest call SetUp before the first test and TearDown after
// the last. gtest takes ownership of the object it is given.
testing::Environment* const g_serialRun = testing::AddGlobalTestEnvironment(new SerialRun);

// Used both as the mutex name and as the registered window-message name, so InstanceWindow gets
// the same message id that theApp.GetInstanceMessage reports.
constexpr wchar_t kInstanceName[] = L"Qyx Klenora.exeQyx Klenora";  // the same under every language
constexpr wchar_t kTitle[] = L"Qyx Klenora";

// Runs a program and waits for it; the exit code, or -1 when it did not end in time.
struct RunningProgram {
    PROCESS_INFORMATION pi{};

    // CreateProcessW may write into the command-line buffer, so a mutable std::wstring is passed.
    // The program path is quoted so that spaces in the folder stay one argument. On failure pi is
    // zeroed, so Started reports false and the destructor does nothing.
    explicit RunningProgram(const std::wstring& program, const std::wstring& arguments)
    {
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        std::wstring commandLine = L"\"" + program + L"\" " + arguments;
        if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                              &pi)) {
            pi = {};
        }
    }
    // A program still running when the object goes away is killed with exit code 99 rather than
    // left behind.
    ~RunningProgram()
    {
        if (pi.hProcess != nullptr) {
            ::TerminateProcess(pi.hProcess, 99);
            ::CloseHandle(pi.hProcess);
            ::CloseHandle(pi.hThread);
        }
    }
    bool Started() const { return pi.hProcess != nullptr; }
    // Waits while dispatching this thread's messages (the program may broadcast to us).
    int Wait(DWORD timeoutMs = 30000)
    {
        // The deadline uses steady_clock, and each round waits at most 100 ms, so the default
        // 30000 ms gives about 300 rounds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            // Returns WAIT_OBJECT_0 when the process has ended, or a later value when input
            // arrives. The queue is drained before the check, so a message posted just before the
            // exit is still dispatched.
            const DWORD r = ::MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 100, QS_ALLINPUT);
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::DispatchMessageW(&msg);
            }
            if (r == WAIT_OBJECT_0) {
                DWORD code = 0;
                ::GetExitCodeProcess(pi.hProcess, &code);
                return static_cast<int>(code);
            }
        }
        // -1 cannot be confused with the exit code 0 the tests expect.
        return -1;
    }
};

// A top-level window that records the instance message.
class InstanceWindow {
public:
    // On a second construction RegisterClassW fails because the class name is taken.
    // CreateWindowExW then uses the class already registered, which has the same procedure.
    explicit InstanceWindow(const wchar_t* title) : m_message(::RegisterWindowMessageW(kInstanceName))
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QyxInstanceProbe";
        ::RegisterClassW(&wc);
        // Top-level and unowned, so a search among top-level windows by title or by window
        // property can reach it.
        m_hWnd = ::CreateWindowExW(0, wc.lpszClassName, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                                   nullptr);
        ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~InstanceWindow() { ::DestroyWindow(m_hWnd); }

    HWND m_hWnd = nullptr;
    std::vector<WPARAM> received;

private:
    // GWLP_USERDATA is set only after CreateWindowExW returns. Messages sent during creation
    // therefore see a null self and go to DefWindowProcW. Only the instance message is recorded,
    // by its wParam.
    static LRESULT CALLBACK Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<InstanceWindow*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
        if (self != nullptr && message == self->m_message) {
            self->received.push_back(wParam);
            return 0;
        }
        return ::DefWindowProcW(hWnd, message, wParam, lParam);
    }
    UINT m_message;
};

// Replaces the application's links for one test and records what start-up asked of them.
class StartupTest : public testing::Test {
protected:
    // theApp is one object shared by every test in the process. The real bindings are copied first
    // so TearDown can put them back.
    void SetUp() override
    {
        saved = theApp.Bindings();
        CShellBindings& b = theApp.Bindings();
        // Counts each acquisition and returns the pointer in driver. A test that sets driver to
        // nullptr makes acquisition yield no object.
        b.acquireDriver = [this]() -> IDriverInstance* {
            ++acquired;
            return driver;
        };
        b.releaseDriver = [this](IDriverInstance* d) { released.push_back(d); };
        b.isDriverAvailable = [this](IDriverInstance*) { return available; };
        b.isDeviceJackEmpty = [this](IDriverInstance*) { return jackEmpty; };
        b.createNmlController = []() -> INmlController* { return nullptr; };
        b.releaseNmlController = [](INmlController*) {};
        b.showDeviceMessage = [this](bool jack) { deviceMessages.push_back(jack); };
        // Records the command flags as they stand while the main dialog would be running.
        b.runMainDialog = [this]() {
            ++mainDialogRuns;
            flagsWhileRunning = theApp.GetCommandFlags();
        };
        b.messageBox = [this](const wchar_t* text, UINT) {
            messages.push_back(text);
            return IDOK;
        };
    }
    void TearDown() override { theApp.Bindings() = saved; }

    // InitInstance, then ExitInstance as the class library does; InitInstance's result.
    BOOL Run(const wchar_t* commandLine)
    {
        // ExitInstance runs even when InitInstance returns FALSE, so the tests can check the state
        // shutdown leaves behind.
        theApp.SetCommandLine(commandLine);
        const BOOL result = theApp.InitInstance();
        theApp.ExitInstance();
        return result;
    }

    CShellBindings saved;
    // A distinct non-null marker, only ever compared as a value.
    IDriverInstance* driver = reinterpret_cast<IDriverInstance*>(0x1000);  // never dereferenced here
    bool available = true;
    bool jackEmpty = false;
    int acquired = 0;
    std::vector<IDriverInstance*> released;
    std::vector<bool> deviceMessages;
    std::vector<std::wstring> messages;
    int mainDialogRuns = 0;
    DWORD flagsWhileRunning = 0;
};
// The second instance posts before it exits, so its message is queued by the time it has ended;
// the wait only guards against a message still in transit and returns as soon as one arrives.
void DispatchUntilReceived(InstanceWindow& window)
{
    constexpr DWORD kFailsafeMs = 10000;
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessageW(&msg);
        }
        // QS_ALLPOSTMESSAGE wakes the wait on a posted message, which the next round dispatches
        // and checks. A 10 s timeout ends the wait with received still empty, so the expectation
        // fails instead of hanging.
        if (!window.received.empty() ||
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kFailsafeMs, QS_ALLPOSTMESSAGE) != WAIT_OBJECT_0) {
            return;
        }
    }
}
}  // namespace

TEST_F(StartupTest, NormalStartRunsTheMainDialogAndShutsDownInOrder)
{
    // FALSE even on success, because the main dialog runs inside InitInstance and no message loop
    // follows.
    EXPECT_FALSE(Run(L"QyxKlenora.exe"));
    EXPECT_EQ(mainDialogRuns, 1);
    EXPECT_EQ(acquired, 1);
    EXPECT_EQ(released, std::vector<IDriverInstance*>{driver});
    EXPECT_TRUE(theApp.IsClosing());
    EXPECT_EQ(theApp.GetSettings(), nullptr);  // saved and deleted
    EXPECT_EQ(theApp.GetDriver(), nullptr);
    EXPECT_EQ(theApp.GetTitle(), kTitle);
    EXPECT_EQ(theApp.GetInstanceMessage(), ::RegisterWindowMessageW(kInstanceName));
    EXPECT_EQ(theApp.ApplicationFolder, ProgramFolder());
    EXPECT_EQ(theApp.SkinFolder, ProgramFolder() + L"Skin\\Glimmora\\");
    EXPECT_EQ(theApp.ProfileTemplateFolder, ProgramFolder() + L"profile\\");
    EXPECT_EQ(theApp.DataFolder, theApp.GetCommonAppDataFolder() + L"Qyx Klenora\\");
    EXPECT_TRUE(std::filesystem::is_directory(theApp.DataFolder + L"Profile"));
    EXPECT_TRUE(std::filesystem::is_directory(theApp.DataFolder + L"EffectPlugins"));
    EXPECT_TRUE(std::filesystem::exists(theApp.DataFolder + L"setting.ini"));
}

TEST_F(StartupTest, NoUsableDeviceShowsTheMatchingMessage)
{
    available = false;
    EXPECT_FALSE(Run(L"QyxKlenora.exe"));
    jackEmpty = true;
    EXPECT_FALSE(Run(L"QyxKlenora.exe"));
    // available and jackEmpty stay false and true, yet a null driver gives the false message
    // again: start-up reaches the jack check only with a driver. Expected sequence: false
    // (unavailable), true (jack empty), false (no driver).
    driver = nullptr;  // no driver-access object at all: the device-missing message
    EXPECT_FALSE(Run(L"QyxKlenora.exe"));
    EXPECT_EQ(deviceMessages, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(mainDialogRuns, 0);
}

TEST_F(StartupTest, NoDeviceWithSlashDRunsOnlyWithTheTrayIcon)
{
    available = false;
    // The real data folder is shared, so SystemTray is set back to 1 at the end for later tests.
    const std::wstring ini = theApp.GetCommonAppDataFolder() + L"Qyx Klenora\\setting.ini";
    ::WritePrivateProfileStringW(L"Setting", L"SystemTray", L"1", ini.c_str());
    EXPECT_FALSE(Run(L"QyxKlenora.exe /d"));
    EXPECT_EQ(mainDialogRuns, 1);
    // With the tray enabled, "/d" lets the main dialog run with both no-device flags set.
    EXPECT_EQ(flagsWhileRunning, static_cast<DWORD>(CMDFLAG_NO_DEVICE_OK | CMDFLAG_NO_DEVICE));
    ::WritePrivateProfileStringW(L"Setting", L"SystemTray", L"0", ini.c_str());
    EXPECT_FALSE(Run(L"QyxKlenora.exe /d"));
    EXPECT_EQ(mainDialogRuns, 1);  // ends without a window
    EXPECT_TRUE(deviceMessages.empty());
    ::WritePrivateProfileStringW(L"Setting", L"SystemTray", L"1", ini.c_str());
}

TEST_F(StartupTest, QuitEndsBeforeTheDriverIsBound)
{
    EXPECT_FALSE(Run(L"QyxKlenora.exe /q"));
    EXPECT_EQ(acquired, 0);
    EXPECT_EQ(mainDialogRuns, 0);
    // Without "/i", "/q" ends before the driver is acquired. With it, acquisition and the main
    // dialog follow.
    EXPECT_FALSE(Run(L"QyxKlenora.exe /q /i"));  // with "/i" start-up goes on
    EXPECT_EQ(acquired, 1);
    EXPECT_EQ(mainDialogRuns, 1);
}

TEST_F(StartupTest, DeleteDataFilesKeepsDotFilesAndFolders)
{
    TempFolder data(L"qyx_delete_data");
    data.Put(L"setting.ini", "[Setting]");
    data.Put(L"My.profile", "x");
    data.Put(L".keep", "x");
    data.Put(L"Profile\\inner.profile", "x");
    theApp.DataFolder = data.Path();
    // Removes top-level files only. ".keep" shows that dot files stay, and
    // "Profile\\inner.profile" shows that subfolders are untouched.
    theApp.DeleteDataFiles();
    EXPECT_FALSE(data.Exists(L"setting.ini"));
    EXPECT_FALSE(data.Exists(L"My.profile"));
    EXPECT_TRUE(data.Exists(L".keep"));
    EXPECT_TRUE(data.Exists(L"Profile\\inner.profile"));
}

TEST(CommonAppData, IsAnAbsoluteFolder)
{
    const std::wstring folder = theApp.GetCommonAppDataFolder();
    ASSERT_GE(folder.size(), 3u);
    EXPECT_EQ(folder[1], L':');
    EXPECT_EQ(folder.back(), L'\\');
}

TEST(Program, QuitExitsAfterWritingSettings)
{
    const std::wstring ini = theApp.GetCommonAppDataFolder() + L"Qyx Klenora\\setting.ini";
    ::DeleteFileW(ini.c_str());
    RunningProgram program(ProgramFolder() + L"QyxKlenora.exe", L"/q");
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 0);
    wchar_t skin[32] = {};
    ::GetPrivateProfileStringW(L"Setting", L"Skin", L"", skin, 32, ini.c_str());
    EXPECT_STREQ(skin, L"Glimmora");
}

TEST(Program, SecondInstanceHandsItsFlagsToTheFirst)
{
    // The test creates the instance mutex before launching, so the program finds it existing and
    // acts as a second instance.
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kInstanceName);
    ASSERT_NE(mutex, nullptr);
    InstanceWindow first(kTitle);
    RunningProgram second(ProgramFolder() + L"QyxKlenora.exe", L"/h /i /d");
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Wait(), 0);
    DispatchUntilReceived(first);
    EXPECT_EQ(first.received, std::vector<WPARAM>{CMDFLAG_REINITIALISE | CMDFLAG_NO_DEVICE_OK});  // "/h" removed
    // The window that received the message was also made topmost.
    EXPECT_TRUE(::GetWindowLongPtrW(first.m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ::CloseHandle(mutex);
}

// The first instance runs under another language: its window has another title, but carries
// the program's mark, and the mutex and message names are the same.
TEST(Program, SecondInstanceUnderAnotherLanguageFindsTheFirst)
{
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kInstanceName);
    ASSERT_NE(mutex, nullptr);
    InstanceWindow first(L"Qyx Klenora (Sprachpaket)");
    ::SetPropW(first.m_hWnd, L"Qyx Klenora.exe.MainWindow", reinterpret_cast<HANDLE>(1));
    RunningProgram second(ProgramFolder() + L"QyxKlenora.exe", L"/h /i /d");
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Wait(), 0);
    DispatchUntilReceived(first);
    EXPECT_EQ(first.received, std::vector<WPARAM>{CMDFLAG_REINITIALISE | CMDFLAG_NO_DEVICE_OK});
    ::RemovePropW(first.m_hWnd, L"Qyx Klenora.exe.MainWindow");
    ::CloseHandle(mutex);
}

TEST(Program, SecondInstanceWithoutTheFirstWindowPostsNothing)
{
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kInstanceName);
    ASSERT_NE(mutex, nullptr);
    InstanceWindow other(L"Some other title");
    RunningProgram second(ProgramFolder() + L"QyxKlenora.exe", L"/h /d");
    ASSERT_TRUE(second.Started());
    // Gives the program time to post if it were going to. Wait then also dispatches this thread's
    // queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_TRUE(other.received.empty());
    ::CloseHandle(mutex);
}

namespace {
struct FoundDialog {
    DWORD processId;
    HWND hWnd = nullptr;
};

// "#32770" is the system dialog class that message boxes use. Returning FALSE stops EnumWindows at
// the first match in the given process.
BOOL CALLBACK FindProcessDialog(HWND hWnd, LPARAM lParam)
{
    auto* found = reinterpret_cast<FoundDialog*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    wchar_t className[32] = {};
    ::GetClassNameW(hWnd, className, 32);
    if (pid == found->processId && std::wstring(className) == L"#32770") {
        found->hWnd = hWnd;
        return FALSE;
    }
    return TRUE;
}

// Appends each child's text followed by "|". Texts longer than 255 characters are cut short.
BOOL CALLBACK CollectText(HWND hWnd, LPARAM lParam)
{
    wchar_t text[256] = {};
    ::GetWindowTextW(hWnd, text, 256);
    *reinterpret_cast<std::wstring*>(lParam) += std::wstring(text) + L"|";
    return TRUE;
}
}  // namespace

TEST(Program, MissingLanguageFilesGiveTheirMessage)
{
    TempFolder copy(L"qyx_no_language");
    const std::wstring program = copy.Path() + L"QyxKlenora.exe";
    ASSERT_TRUE(::CopyFileW((ProgramFolder() + L"QyxKlenora.exe").c_str(), program.c_str(), FALSE));
    RunningProgram run(program, L"");
    ASSERT_TRUE(run.Started());
    // Polls for up to 200 × 50 ms, which is 10 s, for the box to appear.
    FoundDialog found{run.pi.dwProcessId};
    for (int i = 0; i < 200 && found.hWnd == nullptr; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::EnumWindows(&FindProcessDialog, reinterpret_cast<LPARAM>(&found));
    }
    ASSERT_NE(found.hWnd, nullptr) << "no message box appeared";
    // The box may still be filling its controls when it is first seen.
    std::wstring texts;
    // Re-reads the control texts for up to 100 × 50 ms, which is 5 s, until the expected message
    // shows.
    for (int i = 0; i < 100 && texts.find(L"Failed to find language resource!") == std::wstring::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        texts.clear();
        ::EnumChildWindows(found.hWnd, &CollectText, reinterpret_cast<LPARAM>(&texts));
    }
    EXPECT_NE(texts.find(L"Failed to find language resource!"), std::wstring::npos) << testing::PrintToString(texts);
    ::PostMessageW(found.hWnd, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(run.Wait(), 0);
}
