#pragma once
// A fresh folder below the temporary folder, removed again with the object.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
public:
    explicit TempFolder(const std::wstring& name)
    {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // Per process: test runs of other build trees share the wine prefix and its TEMP.
        m_path = std::filesystem::path(temp) / (name + L"_" + std::to_wstring(::GetCurrentProcessId()));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // The folder with a trailing backslash, as the application keeps its folders.
    std::wstring Folder() const { return m_path.wstring() + L"\\"; }
    const std::filesystem::path& Path() const { return m_path; }

    void Write(const std::wstring& relative, const std::string& content) const
    {
        const auto file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    bool Exists(const std::wstring& relative) const { return std::filesystem::exists(m_path / relative); }

private:
    std::filesystem::path m_path;
};
