/*
 * Drives a settings page made of one on/off switch and a table of numeric levels. Each level is
 * bound to a driver key, a slider, a text box and an optional reset button. InitUI reads the
 * driver into m_values and into the controls. Each control event finds its level by control name,
 * writes the key, then updates m_values and the level's other control. Levels marked mapped are
 * stored in the driver with an offset, so every level write goes through Sent. Derived pages add
 * their own keys through ReadExtra and ExtraDiffers.
 */
#include "handlers/effects/LevelEffectHandler.h"

#include <climits>
#include <cwctype>

#include "base/Helpers.h"
#include "ui/SkinSlider.h"

namespace {

constexpr int kMappedOffset = 4;
constexpr int kFirstMappedSent = 5;
const wchar_t kMessageTitle[] = L"ml_Message_Caption";
constexpr UINT kRangeMessageType = 64;

// Only the text is lowered, so word must be all lowercase; a word that runs past the end of text
// fails.
bool StartsWithNoCase(const std::wstring& text, size_t at, const wchar_t* word)
{
    for (size_t i = 0; word[i] != 0; ++i) {
        if (at + i >= text.size() || std::towlower(text[at + i]) != word[i]) return false;
    }
    return true;
}

}  // namespace

// Shown values above zero are sent four higher, so 3 goes out as 7; zero and negative values go
// out unchanged.
int LevelShownToSent(int shown) { return shown > 0 ? shown + kMappedOffset : shown; }

int LevelSentToShown(int sent)
{
    // The unsigned cast folds the lower bound into one comparison; sent values 0 to 4 all read
    // back as 0, and 7 reads as 3.
    return static_cast<unsigned>(sent) >= static_cast<unsigned>(kFirstMappedSent) ? sent - kMappedOffset : 0;
}

// Skips leading whitespace, reads an optional sign and the leading digits, and ignores anything
// after them. So "12 dB" gives 12, and text with no digits still succeeds with 0; only a leading
// nan or inf fails. Digits saturate at 2^32 and the result is clamped to int, so "-99999999999"
// gives INT_MIN.
bool ParseLevelText(const std::wstring& text, int& value)
{
    size_t at = 0;
    while (at < text.size() && std::iswspace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
    if (StartsWithNoCase(text, at, L"nan") || StartsWithNoCase(text, at, L"inf")) return false;
    long long number = 0;
    constexpr long long kLimit = 1LL << 32;  // beyond every range; keeps the sum small
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        number = number * 10 + (text[at] - L'0');
        if (number > kLimit) number = kLimit;
    }
    if (negative) number = -number;
    value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
    return true;
}

// Every level starts at its initialValue, so the boxes show a number even when InitUI's driver
// read fails.
CLevelEffectHandler::CLevelEffectHandler(std::wstring name, const LevelPage& page)
    : CEffectPageHandler(std::move(name)), m_page(page)
{
    for (int i = 0; i < m_page.levelCount; ++i)
        m_values[i] = m_page.levels[i].initialValue;
}

int CLevelEffectHandler::Sent(int index, int value) const
{
    // Only the driver sees the offset form; m_values always holds the shown value.
    return m_page.levels[index].mapped ? LevelShownToSent(value) : value;
}

// field picks which control-name member to compare, so one search serves sliders, text boxes and
// reset buttons. Levels whose name is null never match, the first match wins, and -1 means none.
int CLevelEffectHandler::FindLevel(const std::wstring& control, const wchar_t* LevelSetting::*field) const
{
    for (int i = 0; i < m_page.levelCount; ++i) {
        const wchar_t* name = m_page.levels[i].*field;
        if (name != nullptr && control == name) return i;
    }
    return -1;
}

void CLevelEffectHandler::InitUI()
{
    int enable = 0;
    // A zero answer from ReadInt means the read worked; on failure m_enable keeps its earlier
    // value.
    if (ReadInt(m_page.switchKey, enable) == 0) m_enable = enable;
    SetCheck(m_page.switchButton, m_enable);
    for (int i = 0; i < m_page.levelCount; ++i) {
        const LevelSetting& level = m_page.levels[i];
        int value = 0;
        // On a failed read the slider keeps its position, while the box still shows the held
        // value.
        if (ReadInt(level.key, value) == 0) {
            m_values[i] = level.mapped ? LevelSentToShown(value) : value;
            SetSliderPos(level.slider, static_cast<float>(m_values[i]));
        }
        SetBoxNumber(level.textBox, m_values[i], FALSE);
    }
    ReadExtra();
    SetEnabled(L"MainContent", m_enable);
    SetEnabled(m_page.logo, m_enable);
    Repaint();
}

int CLevelEffectHandler::WriteEnable(int state)
{
    // A failed write returns 0 and leaves the page as it was.
    if (WriteInt(m_page.switchKey, state) != 0) return 0;
    m_enable = state;
    // InitUI rereads the switch and every level, so the content enable follows the new state.
    InitUI();
    Notify(m_page.switchKey, 1);
    return 1;
}

int CLevelEffectHandler::WriteLevel(int index, int value)
{
    const LevelSetting& level = m_page.levels[index];
    // Nothing changes when the write fails.
    if (WriteInt(level.key, Sent(index, value)) != 0) return 0;
    Notify(level.key, 0);
    m_values[index] = value;
    SetBoxNumber(level.textBox, value, TRUE);
    return 1;
}

int CLevelEffectHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == m_page.switchButton) {
        // The page's own SetEnable, which dynamic bass extends.
        OnSwitchClicked(m_enable == 0 ? 1 : 0);
        return 1;
    }
    // Any other button is looked up as a reset button; names that match none are ignored, and
    // every path answers 1.
    const int index = FindLevel(name, &LevelSetting::resetButton);
    if (index < 0) return 1;
    const LevelSetting& level = m_page.levels[index];
    // Already at the reset value: no write and no notification.
    if (m_values[index] == level.resetValue) return 1;
    if (WriteInt(level.key, Sent(index, level.resetValue)) != 0) return 1;
    Notify(level.key, 0);
    m_values[index] = level.resetValue;
    SetSliderPos(level.slider, static_cast<float>(level.resetValue), TRUE);
    SetBoxNumber(level.textBox, level.resetValue, TRUE);
    return 1;
}

int CLevelEffectHandler::OnSliderChanged(const std::wstring& name, float position, int)
{
    const int index = FindLevel(name, &LevelSetting::slider);
    if (index < 0) return 0;
    // OnLevelChanged gets the truncated position; a slider name that matches no level answers 0.
    OnLevelChanged(index, TruncatePosition(position));
    return 1;
}

int CLevelEffectHandler::OnTextBoxCommit(const std::wstring& name, const std::wstring& text)
{
    const int index = FindLevel(name, &LevelSetting::textBox);
    if (index < 0) return 1;
    const LevelSetting& level = m_page.levels[index];
    int value = 0;
    const bool number = ParseLevelText(text, value);
    // The unsigned difference checks both bounds at once. With minimum 100 and maximum 400 the
    // span is 300: 50 gives 50 - 100, which wraps far above 300, and 450 gives 350, so both are
    // refused while 100 to 400 pass.
    const unsigned span = static_cast<unsigned>(level.maximum - level.minimum);
    if (!number || static_cast<unsigned>(value - level.minimum) > span) {
        // Refused text is replaced by the held value before the range message shows.
        SetBoxNumber(level.textBox, m_values[index], TRUE);
        ShowMessage(level.rangeMessage, LanguageString(kMessageTitle), kRangeMessageType);
        return 1;
    }
    // The box is rewritten in parsed form, so " 07" shows as 7 even when the value is unchanged.
    SetBoxNumber(level.textBox, value, TRUE);
    if (value == m_values[index]) return 1;
    if (WriteInt(level.key, Sent(index, value)) != 0) return 1;
    Notify(level.key, 0);
    m_values[index] = value;
    SetSliderPos(level.slider, static_cast<float>(value), TRUE);
    return 1;
}

BOOL CLevelEffectHandler::ValidateText(const std::wstring& name, const std::wstring& text)
{
    const int index = FindLevel(name, &LevelSetting::textBox);
    if (index < 0) return TRUE;
    // Any text other than the held value, formatted with %d, is put back at once; the answer is
    // always TRUE.
    const std::wstring stored = FormatString(L"%d", m_values[index]);
    if (text != stored) SetBoxText(name, stored, FALSE);
    return TRUE;
}

BOOL CLevelEffectHandler::IsModified()
{
    int live = 0;
    if (DiffersFromCache(m_page.switchKey, kValueSwitch, &live)) return TRUE;
    // With the live switch off, changed levels are not counted as a modification.
    if (live == 0) return FALSE;
    for (int i = 0; i < m_page.levelCount; ++i) {
        if (DiffersFromCache(m_page.levels[i].key)) return TRUE;
    }
    return ExtraDiffers() ? TRUE : FALSE;
}
