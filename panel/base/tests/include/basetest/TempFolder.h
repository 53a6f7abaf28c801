// A fresh folder under the temp path for one test, removed with its files afterwards.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

class TempFolder {
public:
    explicit TempFolder(const std::wstring& name)
    {
        wchar_t base[MAX_PATH];
        ::GetTempPathW(MAX_PATH, base);
        // Per process: test runs of other build trees share the wine prefix and its TEMP.
        m_path = std::wstring(base) + name + L"_" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
        Remove();
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() { Remove(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder with a trailing backslash, as the application keeps its folders.
    const std::wstring& Path() const { return m_path; }
    std::wstring File(const std::wstring& relative) const { return m_path + relative; }

    // Writes a file below the folder, making the folders on its way.
    void Put(const std::wstring& relative, const std::string& content) const
    {
        const std::filesystem::path file = std::filesystem::path(m_path) / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    bool Exists(const std::wstring& relative) const
    {
        return std::filesystem::exists(std::filesystem::path(m_path) / relative);
    }

    static std::string Read(const std::wstring& path)
    {
        std::ifstream in(std::filesystem::path(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Write(const std::wstring& path, const std::string& bytes)
    {
        std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
    }

private:
    void Remove() const
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    std::wstring m_path;
};
