#pragma once
// The common pattern of the level effect pages: a switch, one or two whole-number levels each
// with a slider and a text box (and on most pages a reset button), a "MainContent" area and a
// logo enabled only while the effect is on. Each page describes itself with a LevelPage.
#include <string>

#include "handlers/effects/EffectPageHandler.h"

struct LevelSetting {
    const wchar_t* key;
    const wchar_t* slider;
    const wchar_t* textBox;
    int minimum;  // what the text box accepts
    int maximum;
    const wchar_t* rangeMessage;  // a fixed text, not a language key
    const wchar_t* resetButton;   // none on some pages
    int resetValue;               // as shown
    bool mapped;                  // shown 0..6, sent 0 or 5..10
    int initialValue;             // as shown, before the first read
};

struct LevelPage {
    const wchar_t* switchKey;
    const wchar_t* switchButton;
    const wchar_t* logo;
    const LevelSetting* levels;
    int levelCount;
};

// Shown 1..6 are sent as 5..10; 0 (and anything not above 0) unchanged.
int LevelShownToSent(int shown);
// A sent value of 5 or more (taken as unsigned) is shown less 4; anything below as 0.
int LevelSentToShown(int sent);
// A level text as a base-10 integer: leading blanks and a sign are accepted, the conversion
// stops at the first other character and a text without digits is 0. False for a text that
// names a non-number ("nan", "inf", "infinity"), which is refused rather than taken as 0.
bool ParseLevelText(const std::wstring& text, int& value);

class CLevelEffectHandler : public CEffectPageHandler {
public:
    void InitUI() override;
    BOOL IsModified() override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnSliderChanged(const std::wstring& name, float position, int final) override;
    int OnTextBoxCommit(const std::wstring& name, const std::wstring& text) override;
    BOOL ValidateText(const std::wstring& name, const std::wstring& text) override;

    int GetEnable() const { return m_enable; }
    int GetLevel(int index) const { return m_values[index]; }

protected:
    static constexpr int kMaxLevels = 2;

    CLevelEffectHandler(std::wstring name, const LevelPage& page);

    // The page's SetEnable: writes the switch, on success refills the page and notifies.
    int WriteEnable(int state);
    // The page's level setters: writes the level (index into the page's levels).
    int WriteLevel(int index, int value);

    // The page's SetEnable and the setter of a level, as its feature interface names them.
    virtual int OnSwitchClicked(int state) = 0;
    virtual int OnLevelChanged(int index, int value) = 0;
    // Smart volume adds its mode after the levels; the others have none.
    virtual void ReadExtra() {}
    virtual bool ExtraDiffers() { return false; }

    int m_enable = 0;
    int m_values[kMaxLevels] = {};

private:
    int FindLevel(const std::wstring& control, const wchar_t* LevelSetting::*field) const;
    int Sent(int index, int value) const;

    const LevelPage& m_page;
};
