#include "ui/LineBreak.h"

#include <algorithm>
#include <vector>

namespace {

constexpr wchar_t kZeroWidthSpace = 0x200B;

// How good a place between two characters is for a line break.
enum class Break {
    Never,
    InWord,  // only when a word alone is wider than the box
    Phrase,  // a space inside a phrase of another script set in Chinese or Japanese text
    Allowed,
};

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == 0x3000; }

// Characters between any two of which Chinese and Japanese lines may break.
bool IsIdeographic(wchar_t c)
{
    return (c >= 0x2E80 && c <= 0x2FFF) ||  // radicals
           (c >= 0x3001 && c <= 0x303F) ||  // CJK punctuation (the ideographic space is a space)
           (c >= 0x3040 && c <= 0x31FF) ||  // kana, bopomofo, kana extensions
           (c >= 0x3400 && c <= 0x4DBF) ||  // ideographs, extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||  // ideographs
           (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
           (c >= 0xFF01 && c <= 0xFF9F);    // full-width forms, half-width kana
}

// Never at the start of a line.
constexpr std::wstring_view kNoLineStart =
    L"、。，．：；？！）］｝」』】〕〉》〙〗〟’”ー…‥・ゝゞヽヾ々〻"
    L"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ"
    L"％｝｠｣)]},.:;!?%";
// Never at the end of a line.
constexpr std::wstring_view kNoLineEnd = L"（［｛「『【〔〈《〘〖〝‘“｟｢([{";

bool IsIn(std::wstring_view set, wchar_t c) { return set.find(c) != std::wstring_view::npos; }

// Marks drawn over or under the character before them: a line never starts with one.
bool IsCombining(wchar_t c)
{
    return (c >= 0x0300 && c <= 0x036F) ||                                // combining diacritics
           c == 0x0E31 || (c >= 0x0E34 && c <= 0x0E3A) ||                 // Thai vowels above and below
           (c >= 0x0E47 && c <= 0x0E4E) ||                                // Thai tone marks
           (c >= 0x064B && c <= 0x065F) || (c >= 0xDC00 && c <= 0xDFFF);  // Arabic marks, low surrogates
}

// Thai vowels written before the consonant they follow in speech: a line never ends with one.
bool IsThaiLeadingVowel(wchar_t c) { return c >= 0x0E40 && c <= 0x0E44; }

// The break between text[i - 1] and text[i], 0 < i < text.size().
Break BreakBefore(std::wstring_view text, size_t i, bool ideographicText)
{
    const wchar_t prev = text[i - 1];
    const wchar_t cur = text[i];
    if (IsSpace(cur) || cur == kZeroWidthSpace) return Break::Never;  // spaces stay with the line they end
    if (IsSpace(prev)) {
        if (!ideographicText || IsIdeographic(cur)) return Break::Allowed;
        // A space inside a phrase of another script: its word before the spaces decides.
        size_t before = i - 1;
        while (before > 0 && IsSpace(text[before]))
            --before;
        if (IsSpace(text[before]) || IsIdeographic(text[before])) return Break::Allowed;
        return Break::Phrase;
    }
    if (prev == kZeroWidthSpace) return Break::Allowed;
    if (IsCombining(cur) || IsThaiLeadingVowel(prev)) return Break::Never;
    if (IsIn(kNoLineStart, cur) || IsIn(kNoLineEnd, prev)) return Break::InWord;
    if (IsIdeographic(prev) || IsIdeographic(cur)) return Break::Allowed;
    return Break::InWord;
}

// The line text[start, end) as drawn: without the spaces that end it and without zero-width
// spaces, which mark breaks only (a font without the character would draw a box).
std::wstring Trimmed(std::wstring_view text, size_t start, size_t end)
{
    while (end > start && (IsSpace(text[end - 1]) || text[end - 1] == kZeroWidthSpace))
        --end;
    std::wstring line(text.substr(start, end - start));
    line.erase(std::remove(line.begin(), line.end(), kZeroWidthSpace), line.end());
    return line;
}

class ParagraphBreaker {
public:
    ParagraphBreaker(std::wstring_view paragraph, float width, const MeasureLineWidth& measure, WrappedText& out)
        : m_text(paragraph), m_width(width), m_measure(measure), m_out(out)
    {
        const bool ideographic = std::any_of(m_text.begin(), m_text.end(), IsIdeographic);
        m_breaks.assign(m_text.size() + 1, Break::Never);
        for (size_t i = 1; i < m_text.size(); ++i)
            m_breaks[i] = BreakBefore(m_text, i, ideographic);
        m_breaks[m_text.size()] = Break::Allowed;
    }

    void Run()
    {
        size_t start = 0;
        while (start < m_text.size()) {
            size_t end = LastFitting(start, Break::Allowed);
            if (end == 0) end = LastFitting(start, Break::Phrase);
            if (end == 0) {
                NoteBrokenWord(start);
                end = LastFitting(start, Break::InWord);
                if (end == 0) end = FirstAfter(start, Break::InWord);
            }
            if (!m_out.text.empty()) m_out.text += L'\n';
            m_out.text += Trimmed(m_text, start, end);
            start = end;
        }
    }

private:
    bool Fits(size_t start, size_t end) const { return m_measure(Trimmed(m_text, start, end)) <= m_width; }

    // The furthest break of at least the given quality after start where the line still fits;
    // 0 when none fits. Widths grow with the line, so the candidates are bisected.
    size_t LastFitting(size_t start, Break quality) const
    {
        std::vector<size_t> candidates;
        for (size_t i = start + 1; i <= m_text.size(); ++i)
            if (m_breaks[i] >= quality) candidates.push_back(i);
        size_t lo = 0, hi = candidates.size();  // candidates[0, lo) fit, [hi, end) do not
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (Fits(start, candidates[mid])) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo == 0 ? 0 : candidates[lo - 1];
    }

    size_t FirstAfter(size_t start, Break quality) const
    {
        size_t i = start + 1;
        while (i < m_text.size() && m_breaks[i] < quality)
            ++i;
        return i;
    }

    void NoteBrokenWord(size_t start)
    {
        if (m_out.brokenInWord) return;
        m_out.brokenInWord = TRUE;
        m_out.brokenWord = Trimmed(m_text, start, FirstAfter(start, Break::Phrase));
    }

    std::wstring_view m_text;
    float m_width;
    const MeasureLineWidth& m_measure;
    WrappedText& m_out;
    std::vector<Break> m_breaks;  // m_breaks[i]: the break before character i
};

}  // namespace

WrappedText WrapText(std::wstring_view text, float width, const MeasureLineWidth& measure)
{
    WrappedText out;
    bool first = true;
    while (true) {
        const size_t feed = text.find(L'\n');
        std::wstring_view paragraph = text.substr(0, feed);
        if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.remove_suffix(1);
        if (!first) out.text += L'\n';
        first = false;
        // Each paragraph's lines are appended after a line feed of their own.
        WrappedText lines;
        ParagraphBreaker(paragraph, width, measure, lines).Run();
        out.text += lines.text;
        if (lines.brokenInWord && !out.brokenInWord) {
            out.brokenInWord = TRUE;
            out.brokenWord = lines.brokenWord;
        }
        if (feed == std::wstring_view::npos) break;
        text.remove_prefix(feed + 1);
    }
    return out;
}
