/*
 * Converts a speaker-shifter block, an enable word followed by distance and angle pairs, to and
 * from two underscore-joined text forms. ShifterWord gives every conversion the same flat word
 * numbering. The cache text lists the words in CacheTextOrder, the profile text in plain index
 * order. The parsers clamp each number to int32 and leave unreadable words at 0.
 */
#include "device/SpeakerShifterBlock.h"

#include "base/Helpers.h"

#include <cstdint>
#include <cwchar>
#include <vector>

namespace {

// Block words in the order the cache text lists them.
const int CacheTextOrder[ShifterBlockWords] = {9, 10, 1, 2, 5, 6, 11, 12, 3, 4, 7, 8, 13, 14, 15, 16, 0};

// A decimal number of a stored text; 0 when it holds none, the int32 limits when it is
// larger than a word.
int32_t ParseWord(const wchar_t* text, const wchar_t** end)
{
    wchar_t* stop = nullptr;
    long long value = wcstoll(text, &stop, 10);
    *end = stop;
    if (value > INT32_MAX) {
        value = INT32_MAX;
    } else if (value < INT32_MIN) {
        value = INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

std::wstring JoinWords(const SpeakerShifterBlock& block, const int* order)
{
    std::wstring text;
    for (int i = 0; i < ShifterBlockWords; ++i) {
        // No separator goes before the first word, e.g. a block with enable 1 starts "1_" in the
        // profile form.
        text += FormatString(i == 0 ? L"%d" : L"_%d", ShifterWord(block, order != nullptr ? order[i] : i));
    }
    return text;
}

}  // namespace

const SpeakerShifterBlock DefaultShifterBlock = {
    0,
    {{30, -30}, {30, 30}, {30, -150}, {30, 150}, {30, 0}, {30, -100}, {30, 100}, {30, 15}},
};

// Word 0 is enable; word 1 is pairs[0].distance, 2 is pairs[0].angle and 9 is pairs[4].distance.
// Negative indexes also give enable, and the modulo wraps indexes past the last pair back to the
// first.
int32_t& ShifterWord(SpeakerShifterBlock& block, int index)
{
    if (index <= 0) {
        return block.enable;
    }
    SpeakerShifterBlock::Pair& pair = block.pairs[(index - 1) / 2 % ShifterPair::Count];
    return index % 2 == 1 ? pair.distance : pair.angle;
}

int32_t ShifterWord(const SpeakerShifterBlock& block, int index)
{
    return ShifterWord(const_cast<SpeakerShifterBlock&>(block), index);
}

std::wstring FormatShifterCacheText(const SpeakerShifterBlock& block) { return JoinWords(block, CacheTextOrder); }

SpeakerShifterBlock ParseShifterCacheText(const std::wstring& text)
{
    SpeakerShifterBlock block = {};
    const wchar_t* p = text.c_str();
    // Stops early at the end of the text; words it never reaches stay 0.
    for (int i = 0; i < ShifterBlockWords && *p != L'\0'; ++i) {
        const wchar_t* end = nullptr;
        ShifterWord(block, CacheTextOrder[i]) = ParseWord(p, &end);
        // Skip to the next separator, so a stray character cannot stall the walk.
        while (*end != L'\0' && *end != L'_') {
            ++end;
        }
        p = *end == L'_' ? end + 1 : end;
    }
    return block;
}

std::wstring FormatShifterProfileText(const SpeakerShifterBlock& block) { return JoinWords(block, nullptr); }

SpeakerShifterBlock ParseSpeakerShifterText(const std::wstring& text)
{
    // Empty text and "0" give the default block; a field count other than ShifterBlockWords gives
    // an all-zero block.
    if (text.empty() || text == L"0") {
        return DefaultShifterBlock;
    }
    // The fields between separators, empty ones included; nothing before a leading one.
    std::vector<std::wstring> fields;
    const std::wstring joined = text + L"_";
    // Example: "_5__7" yields the fields "5", "" and "7", and the empty field parses as 0.
    size_t start = joined[0] == L'_' ? 1 : 0;
    for (size_t at = joined.find(L'_', start); at != std::wstring::npos; at = joined.find(L'_', start)) {
        fields.push_back(joined.substr(start, at - start));
        start = at + 1;
    }
    SpeakerShifterBlock block = {};
    if (fields.size() != static_cast<size_t>(ShifterBlockWords)) {
        return block;
    }
    for (int i = 0; i < ShifterBlockWords; ++i) {
        const wchar_t* end = nullptr;
        ShifterWord(block, i) = ParseWord(fields[i].c_str(), &end);
    }
    return block;
}
