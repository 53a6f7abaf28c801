/*
 * Detects the Windows version in two ways and uses the result to launch the built-in sound and
 * media tools. DetectWindowsVersion sets the app's three version flags from RtlGetVersion.
 * GetWindowsVersionCode maps GetVersionExW data to a numeric code, asking ntdll for the kernel
 * numbers when the reported version is 6.2. Every launch goes through Open, which
 * SetShellOpenFunction can redirect.
 */
#include "app/WindowsVersion.h"

#include <shellapi.h>

#include <utility>

#include "app/GlimmoraApp.h"

namespace {
ShellOpenFunction& ShellOpen()
{
    static ShellOpenFunction function;
    return function;
}

// Uses the installed function when there is one, else ShellExecuteW. By its convention, a result
// of 32 or less means failure.
INT_PTR Open(const std::wstring& file, const wchar_t* parameters = nullptr)
{
    if (ShellOpen()) {
        return ShellOpen()(file, parameters);
    }
    return reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", file.c_str(), parameters, nullptr, SW_SHOWNORMAL));
}

template <class Fn>
Fn NtdllFunction(const char* name)
{
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Looks up an ntdll that is already loaded, without loading it. A missing module or export
    // gives null.
    return ntdll != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, name))) : nullptr;
}

bool ReadKernelVersionNumbers(DWORD& major, DWORD& minor)
{
    using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
    auto fn = NtdllFunction<RtlGetNtVersionNumbersFn>("RtlGetNtVersionNumbers");
    if (fn == nullptr) {
        return false;
    }
    DWORD build = 0;
    fn(&major, &minor, &build);  // the build number's top nibble is a flag; not used here
    return true;
}
}  // namespace

VersionFlags VersionFlagsFor(DWORD major, DWORD minor)
{
    VersionFlags flags;
    // For example, 5.2 sets none of the flags, 6.0 sets only vistaOrLater, and 6.1 also sets
    // win7OrLater.
    flags.vistaOrLater = (major > 5 || (major == 5 && minor > 2)) ? 1 : 0;
    flags.win7OrLater = (major > 6 || (major == 6 && minor != 0)) ? 1 : 0;
    // Every 10.x is Windows 10 or later, whatever its minor version.
    flags.win10OrLater = major >= 10 ? 1 : 0;
    return flags;
}

void CGlimmoraApp::DetectWindowsVersion()
{
    // All flags stay 0 when RtlGetVersion is missing or returns a nonzero status.
    m_isVistaOrLater = m_isWin7OrLater = m_isWin10OrLater = 0;
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    auto rtlGetVersion = NtdllFunction<RtlGetVersionFn>("RtlGetVersion");
    if (rtlGetVersion == nullptr) {
        return;
    }
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (rtlGetVersion(&info) != 0) {
        return;
    }
    const VersionFlags flags = VersionFlagsFor(info.dwMajorVersion, info.dwMinorVersion);
    m_isVistaOrLater = flags.vistaOrLater;
    m_isWin7OrLater = flags.win7OrLater;
    m_isWin10OrLater = flags.win10OrLater;
}

int WindowsVersionCodeFor(const WindowsVersionData& data)
{
    // Codes follow the platform first, then the major and minor numbers, and anything unmatched
    // gives 20. For example, 4.10 with a service pack whose second character is A gives 2, and
    // without it 1.
    if (data.platformId == VER_PLATFORM_WIN32_WINDOWS) {
        if (data.major != 4) {
            return 20;
        }
        switch (data.minor) {
            case 0:
                return 0;
            case 10:
                return data.servicePack.size() > 1 && data.servicePack[1] == L'A' ? 2 : 1;
            case 90:
                return 3;
            default:
                return 20;
        }
    }
    if (data.platformId != VER_PLATFORM_WIN32_NT) {
        return 20;
    }
    if (data.major == 10) {
        return 12;
    }
    if (data.major == 6) {
        switch (data.minor) {
            case 0:
                return 7;
            case 1:
                return 9;
            case 2: {
                // Without a compatibility manifest Windows 8.1 and 10 report 6.2.
                DWORD major = 0;
                DWORD minor = 0;
                // Without a kernel reader, or when it fails, 6.2 keeps code 7. Otherwise the
                // kernel's numbers decide: a kernel at 10.0 turns a reported 6.2 into 12.
                if (!data.kernelVersion || !data.kernelVersion(major, minor)) {
                    return 7;
                }
                if (major == 6 && minor == 2) return 10;
                if (major == 6 && minor == 3) return 11;
                if (major == 10 && minor == 0) return 12;
                return 7;
            }
            default:
                return 7;
        }
    }
    // Of the NT majors left, 4 or below give 4, 5.0 gives 5 and other 5.x give 6; majors 7 to 9
    // and above 10 give 20.
    if (data.major <= 4) {
        return 4;
    }
    if (data.major == 5) {
        return data.minor == 0 ? 5 : 6;
    }
    return 20;
}

int GetWindowsVersionCode()
{
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExW(&info)) {
        return 20;
    }
#pragma GCC diagnostic pop
    WindowsVersionData data;
    data.platformId = info.dwPlatformId;
    data.major = info.dwMajorVersion;
    data.minor = info.dwMinorVersion;
    data.servicePack = info.szCSDVersion;
    data.kernelVersion = ReadKernelVersionNumbers;
    return WindowsVersionCodeFor(data);
}

void SetShellOpenFunction(ShellOpenFunction function) { ShellOpen() = std::move(function); }

void LaunchMediaPlayer()
{
    if (Open(L"wmplayer.exe") <= 32) {
        Open(L"mplayer2.exe");
    }
}

void LaunchVolumeMixer()
{
    const int code = GetWindowsVersionCode();
    // Codes 7 and 9 through 12 get sndvol.exe; every other code, 20 included, gets sndvol32.exe.
    Open(code == 7 || (code >= 9 && code <= 12) ? L"sndvol.exe" : L"sndvol32.exe");
}

void LaunchSoundControlPanel() { Open(L"control.exe", L"mmsys.cpl"); }

void LaunchSoundRecorder()
{
    const int code = GetWindowsVersionCode();
    // Only code 12 uses the recorder shipped under the application folder. Codes 7 and 9 to 11 use
    // SoundRecorder.exe, and the rest use sndrec32.exe.
    if (code == 7 || (code >= 9 && code <= 11)) {
        Open(L"SoundRecorder.exe");
    } else if (code == 12) {
        Open(theApp.ApplicationFolder + L"/SoundRecorder/Recorder.exe");
    } else {
        Open(L"sndrec32.exe");
    }
}

void CGlimmoraApp::LaunchWindowsTool(WindowsTool tool)
{
    // A value outside the four cases launches nothing.
    switch (tool) {
        case WindowsTool::VolumeMixer:
            LaunchVolumeMixer();
            break;
        case WindowsTool::MediaPlayer:
            LaunchMediaPlayer();
            break;
        case WindowsTool::SoundRecorder:
            LaunchSoundRecorder();
            break;
        case WindowsTool::SoundControlPanel:
            LaunchSoundControlPanel();
            break;
    }
}
