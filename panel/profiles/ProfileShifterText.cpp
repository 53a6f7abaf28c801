/*
 * Turns a profile's underscore-separated shifter text into a speaker shifter block, and compares
 * blocks so that any two disabled blocks count as equal.
 */
#include "profiles/ProfileShifterText.h"

#include <cstring>
#include <vector>

#include "base/Helpers.h"
#include "profiles/ProfileEndpoints.h"

SpeakerShifterBlock ParseProfileShifterBlock(const std::wstring& text)
{
    // Any malformed text (empty, "0", wrong field count, a non-integer field) yields the default
    // block rather than a failure.
    if (text.empty() || text == L"0") return DefaultShifterBlock;
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (size_t at = text.find(L'_'); at != std::wstring::npos; at = text.find(L'_', start)) {
        fields.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    fields.push_back(text.substr(start));
    if (fields.size() != ShifterBlockWords) return DefaultShifterBlock;
    SpeakerShifterBlock block{};
    for (int i = 0; i < ShifterBlockWords; ++i) {
        int word = 0;
        if (!ParseProfileInteger(fields[i], word)) return DefaultShifterBlock;
        ShifterWord(block, i) = word;
    }
    return block;
}

bool ShifterBlocksMatch(const SpeakerShifterBlock& live, const SpeakerShifterBlock& expected)
{
    // When the live block is off, only the expected enable word matters.
    if (live.enable == 0) return expected.enable == 0;
    return std::memcmp(&live, &expected, sizeof live) == 0;
}
