#pragma once
// The folder of the running test program, with its trailing separator: the program's own
// folder, where the build stages the skin, the language files and the configuration library.
#include <windows.h>

#include <string>

inline std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring file = path;
    return file.substr(0, file.find_last_of(L"\\/") + 1);
}
