#pragma once
// Markup fixture files written into a fresh folder per test program.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "uitest/ui_test_support.h"

namespace markuptest {

inline std::wstring Folder()
{
    static const std::wstring folder = uitest::FixtureFolder();
    return folder;
}

inline std::wstring Write(const std::wstring& name, const std::string& text)
{
    const std::wstring path = Folder() + name;
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
    return path;
}

}  // namespace markuptest
