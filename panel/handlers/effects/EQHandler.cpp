/*
 * Runs the EQ page. ReadState loads the on/off switch and every band gain from the stored values,
 * then works out which built-in preset, if any, those gains match. UpdateControls pushes that
 * state onto the sliders, labels, preset buttons and user preset controls, and a flag chooses each
 * group. User actions arrive through OnButtonClicked and OnSliderChanged, which write values first
 * and only then change the in-memory state and redraw. m_enabled, m_bandGains and m_currentPreset
 * are shared with the user preset code, and InitUI brings them back in line with the stored
 * values.
 */
#include "handlers/effects/EQHandler.h"

#include "base/Helpers.h"
#include "handlers/endpoint/HandlerDefaults.h"
#include "ui/SkinButton.h"
#include "ui/SkinSlider.h"

namespace {

const wchar_t kSwitchKey[] = L"Enable_EQ_GFX";
const wchar_t kSwitchButton[] = L"BtnEnableEQ";
const wchar_t kLogo[] = L"EQ_Logo";

}  // namespace

void CEQHandler::ApplyDefaults(int endpointType)
{
    // kSwitchKey is the key that is tested. The list starts the switch off and all ten bands at 0.
    ApplyDefaultsIfUnset(endpointType, kSwitchKey,
                         {{kSwitchKey, 0},
                          {L"EQ_Slider1", 0, 0},
                          {L"EQ_Slider2", 0, 0},
                          {L"EQ_Slider3", 0, 0},
                          {L"EQ_Slider4", 0, 0},
                          {L"EQ_Slider5", 0, 0},
                          {L"EQ_Slider6", 0, 0},
                          {L"EQ_Slider7", 0, 0},
                          {L"EQ_Slider8", 0, 0},
                          {L"EQ_Slider9", 0, 0},
                          {L"EQ_Slider10", 0, 0}});
}

void CEQHandler::ReadState()
{
    int enabled = 0;
    ReadInt(kSwitchKey, enabled);
    m_enabled = enabled;
    for (int band = 0; band < kEqBandCount; ++band) {
        int gain = 0;
        // Bands are read into an int, so the gains here are whole numbers even though the array
        // holds floats.
        ReadInt(EqBandTable[band].key, gain, kValueInt);
        m_bandGains[band] = static_cast<float>(gain);
    }
    // Recomputed after every read, so the preset buttons reflect the stored curve rather than the
    // last button clicked.
    m_currentPreset = FindEqPreset(m_bandGains);
}

void CEQHandler::UpdateControls(bool bands, bool presets, bool userPresetControls)
{
    if (bands) {
        for (int band = 0; band < kEqBandCount; ++band) {
            const wchar_t* slider = EqBandTable[band].slider;
            // A band whose slider is absent from the skin is skipped, so no call is made for it.
            if (FindControl(slider) == nullptr) continue;
            SetSliderPos(slider, m_bandGains[band]);
            SetEnabled(slider, m_enabled);
        }
        for (const wchar_t* text : EqBandTexts)
            SetEnabled(text, m_enabled);
    }
    // The logo follows the switch on every call, whatever flags are passed.
    SetEnabled(kLogo, m_enabled);
    if (presets) {
        // The loop runs up to kEqUserDefined inclusive, so the user-define button lights when no
        // built-in preset matched.
        for (int preset = 0; preset <= kEqUserDefined; ++preset) {
            SetCheck(EqPresetButtons[preset], preset == m_currentPreset);
            SetEnabled(EqPresetButtons[preset], m_enabled);
        }
    }
    if (userPresetControls) {
        for (const wchar_t* name : {L"BtnSave", L"BtnDelete", L"EQProfileName", L"EQProfileList"})
            SetEnabled(name, m_enabled);
        // Fills the list only when it is empty, and clamps the selection to it.
        FillUserPresetList();
    }
}

void CEQHandler::InitUI()
{
    ReadState();
    // The switch button is set only here, because UpdateControls never touches it.
    SetCheck(kSwitchButton, m_enabled);
    UpdateControls(true, true, true);
    Repaint();
}

int CEQHandler::ToggleEQ()
{
    m_enabled = m_enabled == 0 ? 1 : 0;
    // A nonzero WriteInt result means failure: 0 is returned, and no redraw or notification
    // follows.
    if (WriteInt(kSwitchKey, m_enabled) != 0) return 0;
    // InitUI rereads everything, so the whole page follows the new switch state.
    InitUI();
    Notify(kSwitchKey, 1);
    return 1;
}

int CEQHandler::SetBandGain(int band, float gain)
{
    if (band < 0 || band >= kEqBandCount) return 0;
    // The stored value is the truncated position, while m_bandGains keeps the float that was
    // passed in.
    if (WriteInt(EqBandTable[band].key, TruncatePosition(gain), kValueInt) != 0) return 0;
    m_bandGains[band] = gain;
    return 1;
}

// The key is one-based: band 0 notifies EQ_Slider1 and band 9 notifies EQ_Slider10.
void CEQHandler::NotifyBand(int band) { Notify(FormatString(L"%s%d", L"EQ_Slider", band + 1).c_str(), 0); }

int CEQHandler::ApplyPreset(int index)
{
    if (index < 0 || index >= kEqBuiltInPresetCount) return 0;
    // Set directly rather than through FindEqPreset, because the gains written are this table row
    // itself.
    m_currentPreset = index;
    for (int band = 0; band < kEqBandCount; ++band) {
        SetBandGain(band, EqPresetTable[index][band]);
        NotifyBand(band);
    }
    // The chosen preset's button lights at once, as after a slider move.
    UpdateControls(true, true, false);
    Repaint();
    return 0;
}

int CEQHandler::OnSliderChanged(const std::wstring& name, float position, int)
{
    int result = 0;
    for (int band = 0; band < kEqBandCount; ++band) {
        // A name that matches no band leaves result at 0, but the preset buttons below are still
        // refreshed.
        if (name != EqBandTable[band].slider) continue;
        result = SetBandGain(band, position);
        NotifyBand(band);
        break;
    }
    // A slider move can land on a preset curve or leave one. For example, every band within 0.05
    // of 0 lights Default.
    m_currentPreset = FindEqPreset(m_bandGains);
    UpdateControls(false, true, false);
    Repaint();
    return result;
}

int CEQHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == kSwitchButton) return ToggleEQ();
    if (name == L"BtnSave") return SaveUserPreset();
    if (name == L"BtnDelete") return DeleteUserPreset(m_selectedUserPreset);
    for (int preset = 0; preset < kEqBuiltInPresetCount; ++preset) {
        if (name == EqPresetButtons[preset]) return ApplyPreset(preset);
    }
    // LoadUserPreset returns 0 on every path, so InitUI then rereads the page.
    if (name == EqPresetButtons[kEqUserDefined]) {
        if (LoadUserPreset(m_selectedUserPreset) == 0) InitUI();
        return 0;
    }
    return 0;
}

BOOL CEQHandler::IsModified()
{
    int live = 0;
    // The comparison also fetches the switch's live value into live.
    if (DiffersFromCache(kSwitchKey, kValueSwitch, &live)) return TRUE;
    if (live == 0) return FALSE;  // the bands of a switched-off EQ are not compared
    for (const EqBand& band : EqBandTable) {
        if (DiffersFromCache(band.key, kValueInt)) return TRUE;
    }
    return FALSE;
}
