/*
 * Derives profile file, list and folder names from paths, finds list entry files on disk, creates
 * profile folders level by level, and checks typed profile names against Windows naming rules.
 * Paths are split at the last backslash and the last dot. The name helpers return an empty string
 * when either is missing or the dot lies before the slash. Names compare by case-insensitive
 * ordinal, the same comparison the reserved-name check uses.
 */
#include "profiles/ProfilePaths.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "base/Helpers.h"
#include "profiles/ProfileEnvironment.h"

namespace {

// Characters no profile name may hold: they separate or match paths, or quote them.
constexpr wchar_t kPathCharacters[] = L"/\\:*?\"<>|";
// Device names the file system reserves, with any extension.
constexpr const wchar_t* kReservedNames[] = {L"CON", L"PRN", L"AUX", L"NUL"};
// Only with a digit 1 to 9 after them, so "COM0" and "COM10" are allowed.
constexpr const wchar_t* kNumberedReservedNames[] = {L"COM", L"LPT"};
constexpr wchar_t kProfileExtension[] = L".profile";

bool IsReservedDeviceName(const std::wstring& name)
{
    // "CON.txt" and "con" are the device as much as "CON"; trailing spaces do not count.
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (const wchar_t* reserved : kReservedNames) {
        if (ProfileNamesEqual(stem, reserved)) return true;
    }
    // "lpt3.log" gives stem "lpt3": four characters, digit '3', and prefix "lpt" matches LPT.
    if (stem.size() != 4 || stem[3] < L'1' || stem[3] > L'9') return false;
    for (const wchar_t* reserved : kNumberedReservedNames) {
        if (ProfileNamesEqual(stem.substr(0, 3), reserved)) return true;
    }
    return false;
}

}  // namespace

std::wstring FormatListName(const std::wstring& folder, const std::wstring& base)
{
    return FormatString(L"%s_%s", folder.c_str(), base.c_str());
}

std::wstring GetProfileFilePath(const std::wstring& path)
{
    // Only the text after the last dot is replaced: "C:\p\x.xml" gives "C:\p\x.profile".
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return {};
    return FormatString(L"%s.profile", path.substr(0, dot).c_str());
}

std::wstring GetBaseName(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    const size_t dot = path.rfind(L'.');
    // "C:\p\Gaming.xml" has slash 4 and dot 11, giving substr(5, 6), that is "Gaming".
    if (slash == std::wstring::npos || dot == std::wstring::npos || dot < slash) return {};
    return path.substr(slash + 1, dot - slash - 1);
}

std::wstring GetProfileListName(const std::wstring& path, int builtIn)
{
    const size_t slash = path.rfind(L'\\');
    const size_t dot = path.rfind(L'.');
    if (slash == std::wstring::npos || dot == std::wstring::npos || dot < slash) return {};
    const std::wstring base = path.substr(slash + 1, dot - slash - 1);
    // A built-in profile shows its bare base name marked with "*".
    if (builtIn) return base + L"*";
    const std::wstring folder = path.substr(0, slash);
    const size_t parent = folder.rfind(L'\\');
    if (parent == std::wstring::npos) return {};
    // A user profile is prefixed by its parent folder: "D:\Profile\Speaker\Mine.xml" gives
    // "Speaker_Mine".
    return FormatListName(folder.substr(parent + 1), base);
}

std::wstring GetFolderPart(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring GetProfileFileName(const std::wstring& path)
{
    return FormatString(L"%s.profile", GetBaseName(path).c_str());
}

bool ProfileFileExists(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Appends each matching file, not directory, with its folder prepended. A file is skipped when its
// full path is in exclusions, or when needProfile is set and its companion .profile file is
// missing. The size before appending is returned even on no match, so the caller can index the new
// entries from there.
size_t CollectListEntryFiles(std::vector<std::wstring>& target, const std::vector<std::wstring>& exclusions,
                             const std::wstring& pattern, int needProfile)
{
    const size_t before = target.size();
    WIN32_FIND_DATAW found{};
    HANDLE find = ::FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return before;
    const std::wstring folder = GetFolderPart(pattern);
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring full = FormatString(L"%s%s", folder.c_str(), found.cFileName);
        if (std::find(exclusions.begin(), exclusions.end(), full) != exclusions.end()) continue;
        if (!needProfile || ProfileFileExists(GetProfileFilePath(full))) target.push_back(full);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return before;
}

std::wstring UserProfileFolder(const std::wstring& endpointName)
{
    // dataFolder is joined as it stands, so it must end in a backslash for the result to lie under
    // it.
    return FormatString(L"%sProfile\\%s\\", Profiles().dataFolder.c_str(), endpointName.c_str());
}

bool CreateProfileFolder(const std::wstring& folder)
{
    // Each level in turn, so that a name outside the ANSI code page survives.
    for (size_t at = folder.find(L'\\'); at != std::wstring::npos; at = folder.find(L'\\', at + 1)) {
        const std::wstring level = folder.substr(0, at);
        // The empty prefix of a leading backslash and drive roots such as "C:" are skipped. Errors
        // on levels that already exist are ignored, since only the final attribute check decides
        // the result.
        if (level.empty() || level.back() == L':') continue;
        ::CreateDirectoryW(level.c_str(), nullptr);
    }
    // A trailing backslash means the loop already created the last level.
    if (folder.back() != L'\\') ::CreateDirectoryW(folder.c_str(), nullptr);
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring TrimProfileName(const std::wstring& name)
{
    // Only spaces are trimmed; a tab stays and is then rejected by CheckProfileName as a control
    // character.
    const size_t first = name.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    const size_t last = name.find_last_not_of(L' ');
    return name.substr(first, last - first + 1);
}

ProfileNameProblem CheckProfileName(const std::wstring& name, const std::wstring& folder)
{
    if (name.empty()) return ProfileNameProblem::Empty;
    for (wchar_t c : name) {
        if (c < 32 || std::wcschr(kPathCharacters, c) != nullptr) return ProfileNameProblem::Invalid;
    }
    // The file system drops a trailing dot, which would part the name from its files.
    if (name.back() == L'.' || IsReservedDeviceName(name)) return ProfileNameProblem::Invalid;
    // std::size counts the terminating null, hence the -1, so this is folder plus name plus 8. A
    // 240-character folder allows names up to 11 characters: 240 + 11 + 8 = 259, below MAX_PATH.
    const size_t length = folder.size() + name.size() + std::size(kProfileExtension) - 1;
    if (length >= MAX_PATH) return ProfileNameProblem::TooLong;
    return ProfileNameProblem::None;
}

bool ProfileNamesEqual(const std::wstring& a, const std::wstring& b)
{
    // TRUE makes the ordinal comparison ignore case, independent of the user's locale.
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}
