// Writing a whole file so that a failed or interrupted write never destroys the old one.
#pragma once

#include <string>

// Writes the bytes to "<path>.tmp" in the same folder and, only when every byte was
// written and flushed, moves it over the file at path. On failure the old file is left
// as it was, the temporary file is removed, and the result is false.
bool WriteFileReplacing(const std::wstring& path, const std::string& bytes);
