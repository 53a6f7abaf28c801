/*
 * Tests how the Windows version is read and how the sound tools are started. VersionFlagsFor turns
 * a major and minor number into three flags, and WindowsVersionCodeFor turns platform, version,
 * service-pack text and an injected kernel-version reader into one code. The detection test checks
 * that the flags found on the running system imply each other. LauncherTest swaps in a shell-open
 * function that records each file and its parameters, so the launchers can be checked without
 * starting anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GlimmoraApp.h"
#include "app/WindowsVersion.h"

// The flags build on each other, so a case sets a prefix of them: 6.1 sets vista and win7 but not
// win10. A major below 6 sets none, whatever its minor, as 4.90 shows.
TEST(WindowsVersion, FlagsFromMajorAndMinor)
{
    struct Case {
        DWORD major, minor;
        int vista, win7, win10;
    };
    const Case cases[] = {
        {5, 1, 0, 0, 0},  {5, 2, 0, 0, 0},  {6, 0, 1, 0, 0},  {6, 1, 1, 1, 0},
        {6, 3, 1, 1, 0},  {10, 0, 1, 1, 1}, {10, 1, 1, 1, 1},  // a later Windows 10.x is still Windows 10 or later
        {11, 0, 1, 1, 1}, {4, 90, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const VersionFlags f = VersionFlagsFor(c.major, c.minor);
        EXPECT_EQ(f.vistaOrLater, c.vista) << c.major << "." << c.minor;
        EXPECT_EQ(f.win7OrLater, c.win7) << c.major << "." << c.minor;
        EXPECT_EQ(f.win10OrLater, c.win10) << c.major << "." << c.minor;
    }
}

TEST(WindowsVersion, CodeTableWithInjectedVersionData)
{
    struct Case {
        DWORD platform, major, minor;
        const wchar_t* servicePack;
        int kernelMajor, kernelMinor;  // -1: the kernel numbers cannot be read
        int code;
    };
    // For NT 6.2 the kernel numbers decide the code: 6.2 gives 10, 6.3 gives 11 and 10.0 gives 12.
    // An unknown kernel such as 6.4, or one that cannot be read, gives 7. Unknown majors or
    // platforms give 20.
    const Case cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, L"", 0, 0, 0},    {VER_PLATFORM_WIN32_WINDOWS, 4, 10, L" B", 0, 0, 1},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, L" A", 0, 0, 2}, {VER_PLATFORM_WIN32_WINDOWS, 4, 10, L"", 0, 0, 1},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, L"", 0, 0, 3},   {VER_PLATFORM_WIN32_WINDOWS, 4, 20, L"", 0, 0, 20},
        {VER_PLATFORM_WIN32_WINDOWS, 5, 0, L"", 0, 0, 20},   {VER_PLATFORM_WIN32_NT, 4, 0, L"", 0, 0, 4},
        {VER_PLATFORM_WIN32_NT, 3, 51, L"", 0, 0, 4},        {VER_PLATFORM_WIN32_NT, 5, 0, L"", 0, 0, 5},
        {VER_PLATFORM_WIN32_NT, 5, 1, L"", 0, 0, 6},         {VER_PLATFORM_WIN32_NT, 5, 2, L"", 0, 0, 6},
        {VER_PLATFORM_WIN32_NT, 6, 0, L"", 0, 0, 7},         {VER_PLATFORM_WIN32_NT, 6, 1, L"", 0, 0, 9},
        {VER_PLATFORM_WIN32_NT, 6, 2, L"", 6, 2, 10},        {VER_PLATFORM_WIN32_NT, 6, 2, L"", 6, 3, 11},
        {VER_PLATFORM_WIN32_NT, 6, 2, L"", 10, 0, 12},  // Windows 10 without a manifest
        {VER_PLATFORM_WIN32_NT, 6, 2, L"", 6, 4, 7},         {VER_PLATFORM_WIN32_NT, 6, 2, L"", -1, -1, 7},
        {VER_PLATFORM_WIN32_NT, 6, 3, L"", 0, 0, 7},         {VER_PLATFORM_WIN32_NT, 10, 0, L"", 0, 0, 12},
        {VER_PLATFORM_WIN32_NT, 10, 1, L"", 0, 0, 12},       {VER_PLATFORM_WIN32_NT, 7, 0, L"", 0, 0, 20},
        {VER_PLATFORM_WIN32_NT, 11, 0, L"", 0, 0, 20},       {3, 10, 0, L"", 0, 0, 20},
    };
    for (const Case& c : cases) {
        WindowsVersionData data;
        data.platformId = c.platform;
        data.major = c.major;
        data.minor = c.minor;
        data.servicePack = c.servicePack;
        // The lambda holds c by reference, which is valid because WindowsVersionCodeFor calls it
        // within this iteration. Returning false stands for an unreadable kernel and leaves major
        // and minor unwritten.
        data.kernelVersion = [&c](DWORD& major, DWORD& minor) {
            if (c.kernelMajor < 0) {
                return false;
            }
            major = static_cast<DWORD>(c.kernelMajor);
            minor = static_cast<DWORD>(c.kernelMinor);
            return true;
        };
        EXPECT_EQ(WindowsVersionCodeFor(data), c.code) << c.platform << " " << c.major << "." << c.minor;
    }
}

TEST(WindowsVersion, DetectedFlagsAreConsistent)
{
    theApp.DetectWindowsVersion();
    // wine reports a Windows 10 system; the flags imply each other in any case.
    EXPECT_TRUE(theApp.IsVistaOrLater());
    EXPECT_TRUE(!theApp.IsWin10OrLater() || theApp.IsWin7OrLater());
    EXPECT_TRUE(!theApp.IsWin7OrLater() || theApp.IsVistaOrLater());
}

class LauncherTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each call is recorded as "file|parameters", with null parameters giving an empty tail.
        // The call returns 2 only for the first call when failFirst is set and 42 otherwise, so a
        // launcher sees one failure and then success.
        SetShellOpenFunction([this](const std::wstring& file, const wchar_t* parameters) -> INT_PTR {
            calls.push_back(file + L"|" + (parameters != nullptr ? parameters : L""));
            return failFirst && calls.size() == 1 ? 2 : 42;
        });
    }
    // The opener captures this, so it must be cleared before the fixture and its calls vector are
    // destroyed.
    void TearDown() override { SetShellOpenFunction(nullptr); }

    std::vector<std::wstring> calls;
    bool failFirst = false;
};

TEST_F(LauncherTest, MediaPlayerFallsBackOnce)
{
    failFirst = true;
    // One failed open of wmplayer.exe leads to exactly one fallback, mplayer2.exe. Without the
    // failure, only wmplayer.exe is opened.
    LaunchMediaPlayer();
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"wmplayer.exe|", L"mplayer2.exe|"}));
    calls.clear();
    failFirst = false;
    LaunchMediaPlayer();
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"wmplayer.exe|"}));
}

TEST_F(LauncherTest, ProgramsFollowTheVersionCode)
{
    // The folder ends in a backslash, and the recorder path is appended with forward slashes,
    // which gives the mixed separators in the expected string.
    theApp.ApplicationFolder = L"C:\\Program\\";
    LaunchSoundControlPanel();
    LaunchVolumeMixer();
    LaunchSoundRecorder();
    const int code = GetWindowsVersionCode();
    // This is the same rule that picks sndvol.exe over sndvol32.exe in the tray menu test.
    const bool modern = code == 7 || (code >= 9 && code <= 12);
    std::wstring recorder = L"sndrec32.exe|";
    if (code == 12) {
        recorder = L"C:\\Program\\/SoundRecorder/Recorder.exe|";
    } else if (modern) {
        recorder = L"SoundRecorder.exe|";
    }
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"control.exe|mmsys.cpl", modern ? L"sndvol.exe|" : L"sndvol32.exe|",
                                                recorder}));
}
