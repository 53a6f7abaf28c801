#pragma once
// Windows version tests: the start-up flags of the application object and the version code
// that picks the programs the tray menu starts.
#include <windows.h>

#include <functional>
#include <string>

struct VersionFlags {
    int vistaOrLater = 0;
    int win7OrLater = 0;
    int win10OrLater = 0;
};

// Flags for a system version (as the kernel reports it).
VersionFlags VersionFlagsFor(DWORD major, DWORD minor);

// What GetWindowsVersionCode looks at.
struct WindowsVersionData {
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD major = 0;
    DWORD minor = 0;
    std::wstring servicePack;  // the service-pack text of the version query
    // The kernel's own version numbers; asked only where the reported version may be capped.
    std::function<bool(DWORD& major, DWORD& minor)> kernelVersion;
};

int WindowsVersionCodeFor(const WindowsVersionData& data);
// The code for the running system, computed at every call.
int GetWindowsVersionCode();

// Start a Windows program with the shell's open verb; results are not reported.
void LaunchMediaPlayer();
void LaunchVolumeMixer();
void LaunchSoundControlPanel();
void LaunchSoundRecorder();

// The shell's open verb (file, parameters or null) -> the shell's result, > 32 on success.
using ShellOpenFunction = std::function<INT_PTR(const std::wstring& file, const wchar_t* parameters)>;
// Replaces the shell call of the launchers (tests); an empty function restores it.
void SetShellOpenFunction(ShellOpenFunction function);
