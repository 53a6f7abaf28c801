#pragma once
// What every effect page's handler does the same way: reads and writes of the current
// endpoint's properties in the three read modes, telling the main handler of a change, and
// finding, enabling, checking and moving the page's controls by name (a control missing from
// the markup is skipped).
#include <windows.h>

#include <functional>
#include <string>

#include "shell/BaseHandler.h"
#include "ui/SkinHelpers.h"

class CxSkinCtrl;
class IxSkinButton;
class IxSkinComboBox;
class IxSkinSlider;
class IxSkinTextBox;
class CWnd;

// Value types of the driver-access object.
enum EffectValueType : int { kValueInt = 0, kValueSwitch = 1, kValueFloat = 2 };

// Read modes: refreshing (from the device, cached too), live (device only), cached (cache only).
enum class ReadMode { Refresh, Live, Cached };

// The skinned message box the pages show; tests replace it to answer without a modal loop.
using EffectMessageBoxFunction =
    std::function<int(CWnd* parent, const std::wstring& text, const std::wstring& title, UINT type)>;
void SetEffectMessageBox(EffectMessageBoxFunction show);

class CEffectPageHandler : public CBaseHandler {
public:
    explicit CEffectPageHandler(std::wstring name) : CBaseHandler(std::move(name)) {}

protected:
    // 0 on success, as the driver-access object answers; the value is untouched on failure.
    static int ReadInt(const wchar_t* key, int& value, int valueType = kValueSwitch, ReadMode mode = ReadMode::Refresh);
    static int ReadFloat(const wchar_t* key, float& value, ReadMode mode = ReadMode::Refresh);
    static int WriteInt(const wchar_t* key, int value, int valueType = kValueSwitch);
    static int WriteFloat(const wchar_t* key, float value);
    // Whether the live and the cached value of an integer key differ (a failed read counts as
    // 0); live receives the live value.
    static bool DiffersFromCache(const wchar_t* key, int valueType = kValueSwitch, int* live = nullptr);
    static int IsFeatureSupported(const wchar_t* word);

    // CMainHandler::OnSettingChanged on the main handler of the page's dialog.
    void Notify(const wchar_t* key, int flag) const { NotifySettingChanged(key, flag); }
    void Repaint() const;

    CxSkinCtrl* Control(const std::wstring& name) const { return FindControl(name); }
    IxSkinButton* Button(const std::wstring& name) const;
    IxSkinSlider* Slider(const std::wstring& name) const;
    IxSkinComboBox* Combo(const std::wstring& name) const;
    IxSkinTextBox* TextBox(const std::wstring& name) const;

    void SetEnabled(const std::wstring& name, BOOL enabled) const;
    void SetVisible(const std::wstring& name, BOOL visible, BOOL redraw = FALSE) const;
    void SetCheck(const std::wstring& name, int check, BOOL redraw = FALSE) const;
    void SetSliderPos(const std::wstring& name, float position, BOOL redraw = FALSE) const;
    void SetBoxText(const std::wstring& name, const std::wstring& text, BOOL redraw) const;
    void SetBoxNumber(const std::wstring& name, int value, BOOL redraw) const;
    void SetComboSel(const std::wstring& name, int index, BOOL redraw = FALSE) const;

    // A skinned message box over the page's host window.
    int ShowMessage(const std::wstring& text, const std::wstring& title, UINT type) const;
    static std::wstring LanguageString(const std::wstring& key);
};

// Truncated toward zero, as every slider position is sent.
inline int TruncatePosition(float position) { return static_cast<int>(position); }
