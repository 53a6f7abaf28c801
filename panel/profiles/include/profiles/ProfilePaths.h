#pragma once
// The files of a profile: a list entry ("<name>.nml", the button's markup) and its settings
// ("<name>.profile") side by side. User profiles live in "<data>Profile\<endpoint>\" and are
// listed as "<endpoint>_<name>"; built-in ones as "<name>*".
#include <string>
#include <vector>

// FormatString("%s_%s", folder, base).
std::wstring FormatListName(const std::wstring& folder, const std::wstring& base);
// The path with its extension replaced by ".profile"; "" without a dot.
std::wstring GetProfileFilePath(const std::wstring& path);
// "<stem>*" for a built-in profile, "<folder>_<stem>" for a user one; "" when the path has no
// stem after its last backslash (or, for a user profile, no folder).
std::wstring GetProfileListName(const std::wstring& path, int builtIn);
// Text between the last backslash and the last dot; "" when they are missing or out of order.
std::wstring GetBaseName(const std::wstring& path);
// Text up to and including the last backslash; "" without one.
std::wstring GetFolderPart(const std::wstring& path);
// GetBaseName + ".profile": the item text of the delete dialog.
std::wstring GetProfileFileName(const std::wstring& path);
// Appends the files the pattern finds (full paths, in directory order), leaving out excluded
// ones and, with needProfile, those without a sibling ".profile" file. Returns the count the
// target had before.
size_t CollectListEntryFiles(std::vector<std::wstring>& target, const std::vector<std::wstring>& exclusions,
                             const std::wstring& pattern, int needProfile);
// Whether a file (not a folder) exists at the path.
bool ProfileFileExists(const std::wstring& path);
// The user profile folder of an endpoint: "<data>Profile\<endpoint>\".
std::wstring UserProfileFolder(const std::wstring& endpointName);
// Creates the folder with its parents (wide-character calls); true when it exists afterwards.
bool CreateProfileFolder(const std::wstring& folder);

// Why a typed profile name cannot be a file name.
enum class ProfileNameProblem {
    None,
    Empty,
    Invalid,  // path or control characters, a reserved device name, a trailing dot
    TooLong,  // the profile file's path would exceed the system's path length
};
// Checks the trimmed name as the file stem of both profile files in the folder.
ProfileNameProblem CheckProfileName(const std::wstring& name, const std::wstring& folder);
// Removes leading, then trailing spaces (U+0020 only).
std::wstring TrimProfileName(const std::wstring& name);
// Equal under the system's case-insensitive ordinal comparison.
bool ProfileNamesEqual(const std::wstring& a, const std::wstring& b);
