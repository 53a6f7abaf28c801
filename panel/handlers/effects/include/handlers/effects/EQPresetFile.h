#pragma once
// The EQ user preset file: a plain sequence of records {uint32 name length in UTF-16 code
// units, the name without terminator, 10 float32 gains}, little-endian, no header; a length of
// 0 ends it.
#include <string>

#include "handlers/effects/EQTables.h"

// The longest name a record may hold.
constexpr size_t kEqPresetNameMax = 255;

// The records up to the first length of 0, the first record that is cut short or whose name
// is longer than kEqPresetNameMax, or the end of the bytes; the presets before it are kept. A
// name ends at its first 0 code unit; of two records of one name the first stays.
EqUserPresetMap ParseEqUserPresets(const std::string& bytes);
std::string SerializeEqUserPresets(const EqUserPresetMap& presets);

// Reads the whole file; an empty text when it cannot be opened. Shared with other readers and
// writers.
std::string ReadEqPresetFileBytes(const std::wstring& path);
// Writes a temporary file beside it and replaces the file only after a complete write, then
// marks it hidden; false (and the old file as it was) when the write failed.
bool WriteEqPresetFile(const std::wstring& path, const EqUserPresetMap& presets);
