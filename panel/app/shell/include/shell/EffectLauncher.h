#pragma once
// How the main handler starts another firm's effects interface: the shell's open of the
// expanded launcher path with its arguments. A test puts a recorder in its place.
#include <windows.h>

#include <functional>
#include <string>

// The shell's result for the path and arguments (32 or less: not started).
using EffectLauncherFunction = std::function<INT_PTR(const std::wstring& path, const wchar_t* arguments)>;

// None starts the program with ShellExecuteW again.
void SetEffectLauncherFunction(EffectLauncherFunction function);
