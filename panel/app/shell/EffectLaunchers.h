#pragma once
// The side-panel names that start another firm's effects interface rather than show a page,
// with the arguments the interface takes: the main handler starts it, and the jack menu keeps
// their entries whatever the device supports. Private to the shell's sources.
#include <string>

struct LauncherPanel {
    const wchar_t* name;
    const wchar_t* arguments;
};

inline constexpr LauncherPanel kLauncherPanels[] = {
    {L"NahimicAudioEffects", L"/SHOW_AUDIO"},
    {L"NahimicMicEffects", L"/SHOW_MIC"},
};

// The launcher of a side-panel name; nullptr for a page of our own.
inline const LauncherPanel* FindLauncherPanel(const std::wstring& name)
{
    for (const LauncherPanel& launcher : kLauncherPanels) {
        if (name == launcher.name) return &launcher;
    }
    return nullptr;
}
