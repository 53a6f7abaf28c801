/*
 * Runs the karaoke page's two effects, key shift and vocal cancel, which share one layout and one
 * set of code paths. Each effect has a switch, a level slider with a value box, and a reset
 * button. kGroups holds each effect's keys, value type, reset value and feature name, and Element
 * finds its controls in the interleaved element table. ReadState loads both switches and levels,
 * and UpdateGroup pushes one effect's state to its controls. Toggle, SetLevel and Reset write
 * first and touch the controls only after the write succeeds.
 */
#include "handlers/effects/KaraokeHandler.h"

#include "base/Helpers.h"
#include <iterator>

#include "handlers/endpoint/HandlerDefaults.h"

namespace {

// The page's elements: counted from 0, even positions belong to key shift, odd ones to vocal
// cancel (switch, slider, value box, five ticks and two labels each).
const wchar_t* const KaraokeElementTable[] = {
    L"BtnEnableKeyShifting",
    L"BtnEnableVocalCanellation",
    L"KeyShifting",
    L"VocalCanellation",
    L"KeyShiftValue",
    L"VocalCancelValue",
    L"Tick1",
    L"Tick6",
    L"Tick2",
    L"Tick7",
    L"Tick3",
    L"Tick8",
    L"Tick4",
    L"Tick9",
    L"Tick5",
    L"Tick10",
    L"Low",
    L"Voice",
    L"High",
    L"NoVoice",
};
// These positions are key shift's. Element adds the effect to reach vocal cancel's entry right
// next to each one.
constexpr int kSwitchPosition = 0;
constexpr int kSliderPosition = 2;
constexpr int kValueBoxPosition = 4;
constexpr int kElementCount = static_cast<int>(std::size(KaraokeElementTable));

struct KaraokeGroup {
    const wchar_t* switchKey;
    const wchar_t* levelKey;
    int levelType;  // the value type of the slider's write
    // The level that Reset writes and then shows on the slider.
    int resetValue;
    // Checked through IsFeatureSupported. An unsupported feature disables the switch.
    const wchar_t* feature;
    const wchar_t* resetButton;
};

const KaraokeGroup kGroups[2] = {
    {L"Enable_KEYSHIFT_GFX", L"KEYSHIFT_LEVEL", kValueInt, 0, L"PitchShifter", L"BtnKSReset"},
    {L"Enable_VOCALCANCEL_GFX", L"VOCALCANCEL_LEVEL", kValueSwitch, 50, L"VocalFading", L"BtnVCReset"},
};

// For example, kSliderPosition 2 plus an effect of 1 picks index 3, VocalCanellation.
const wchar_t* Element(int effect, int position) { return KaraokeElementTable[position + effect]; }

const wchar_t kLogo[] = L"Chorvelle_Logo";

}  // namespace

void CKaraokeHandler::ApplyDefaults(int endpointType)
{
    // Key shift's switch is the key that is tested. Vocal cancel's level starts at 50, and the
    // other values start at 0.
    ApplyDefaultsIfUnset(endpointType, L"Enable_KEYSHIFT_GFX",
                         {{L"Enable_KEYSHIFT_GFX", 0},
                          {L"Enable_VOCALCANCEL_GFX", 0},
                          {L"VOCALCANCEL_LEVEL", 50},
                          {L"KEYSHIFT_LEVEL", 0, 0}});
}

void CKaraokeHandler::ReadState()
{
    ReadInt(kGroups[kKeyShift].switchKey, m_enabled[kKeyShift]);
    ReadInt(kGroups[kVocalCancel].switchKey, m_enabled[kVocalCancel]);
    ReadInt(kGroups[kVocalCancel].levelKey, m_level[kVocalCancel]);
    // Key shift's level is read with kValueInt, the same type it is written with. Vocal cancel's
    // level uses ReadInt's default type.
    ReadInt(kGroups[kKeyShift].levelKey, m_level[kKeyShift], kValueInt);
}

void CKaraokeHandler::SetValueText(int value, const wchar_t* box) { SetBoxNumber(box, value, TRUE); }

void CKaraokeHandler::UpdateGroup(Effect effect)
{
    const KaraokeGroup& group = kGroups[effect];
    const wchar_t* switchButton = Element(effect, kSwitchPosition);
    // An unsupported feature forces the effect off in memory only, with nothing written, so the
    // slider group below is disabled too.
    if (!IsFeatureSupported(group.feature)) {
        SetEnabled(switchButton, FALSE);
        m_enabled[effect] = 0;
    }
    SetCheck(switchButton, m_enabled[effect]);
    SetSliderPos(Element(effect, kSliderPosition), static_cast<float>(m_level[effect]));
    SetValueText(m_level[effect], Element(effect, kValueBoxPosition));
    SetEnabled(group.resetButton, m_enabled[effect]);
    // Steps of two from the slider stay in this effect's column. Positions 2, 4, up to 18 cover
    // the slider, value box, ticks and labels, and the switch at position 0 is left out.
    for (int position = kSliderPosition; position < kElementCount; position += 2)
        SetEnabled(Element(effect, position), m_enabled[effect]);
}

void CKaraokeHandler::UpdateControls(bool keyShift, bool vocalCancel)
{
    if (keyShift) UpdateGroup(kKeyShift);
    if (vocalCancel) UpdateGroup(kVocalCancel);
    // The logo stays lit while either effect is on.
    SetEnabled(kLogo, m_enabled[kKeyShift] || m_enabled[kVocalCancel]);
}

void CKaraokeHandler::InitUI()
{
    ReadState();
    UpdateControls(true, true);
    Repaint();
}

int CKaraokeHandler::Toggle(Effect effect)
{
    m_enabled[effect] = m_enabled[effect] == 0 ? 1 : 0;
    if (WriteInt(kGroups[effect].switchKey, m_enabled[effect]) != 0) return 0;
    // Only the toggled effect's group is refreshed.
    UpdateControls(effect == kKeyShift, effect == kVocalCancel);
    Repaint();
    Notify(kGroups[effect].switchKey, 1);
    return 1;
}

int CKaraokeHandler::SetLevel(Effect effect, float position)
{
    const KaraokeGroup& group = kGroups[effect];
    const int value = TruncatePosition(position);
    if (WriteInt(group.levelKey, value, group.levelType) != 0) return 0;
    m_level[effect] = value;
    // The slider is already where the user put it, so only the value box is updated.
    SetValueText(value, Element(effect, kValueBoxPosition));
    Notify(group.levelKey, 0);
    Repaint();
    return 1;
}

int CKaraokeHandler::Reset(Effect effect)
{
    const KaraokeGroup& group = kGroups[effect];
    // Both resets are sent with value type 0.
    if (WriteInt(group.levelKey, group.resetValue, kValueInt) != 0) return 0;
    m_level[effect] = group.resetValue;
    // Unlike SetLevel, this also moves the slider, because the reset comes from a button.
    SetSliderPos(Element(effect, kSliderPosition), static_cast<float>(group.resetValue), TRUE);
    SetValueText(group.resetValue, Element(effect, kValueBoxPosition));
    Notify(group.levelKey, 0);
    return 1;
}

int CKaraokeHandler::ToggleKeyShift() { return Toggle(kKeyShift); }
int CKaraokeHandler::SetKeyShift(float position) { return SetLevel(kKeyShift, position); }
int CKaraokeHandler::ToggleVocalCancel() { return Toggle(kVocalCancel); }
int CKaraokeHandler::SetVocalCancel(float position) { return SetLevel(kVocalCancel, position); }
int CKaraokeHandler::ResetKeyShift() { return Reset(kKeyShift); }
int CKaraokeHandler::ResetVocalCancel() { return Reset(kVocalCancel); }

int CKaraokeHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == Element(kKeyShift, kSwitchPosition)) {
        ToggleKeyShift();
    } else if (name == kGroups[kKeyShift].resetButton) {
        ResetKeyShift();
    } else if (name == kGroups[kVocalCancel].resetButton) {
        ResetVocalCancel();
    } else if (name == Element(kVocalCancel, kSwitchPosition)) {
        ToggleVocalCancel();
    }
    // Returns 1 for any name, whether it matched or not.
    return 1;
}

int CKaraokeHandler::OnSliderChanged(const std::wstring& name, float position, int)
{
    if (name == Element(kKeyShift, kSliderPosition)) {
        SetKeyShift(position);
        return 1;
    }
    if (name == Element(kVocalCancel, kSliderPosition)) {
        SetVocalCancel(position);
        return 1;
    }
    return 0;
}

BOOL CKaraokeHandler::IsModified()
{
    int liveKeyShift = 0;
    if (DiffersFromCache(kGroups[kKeyShift].switchKey, kValueSwitch, &liveKeyShift)) return TRUE;
    // A level is compared only while its switch is live on. Level changes on a switched-off effect
    // do not count as modifications.
    if (liveKeyShift != 0 && DiffersFromCache(kGroups[kKeyShift].levelKey)) return TRUE;
    int liveVocalCancel = 0;
    if (DiffersFromCache(kGroups[kVocalCancel].switchKey, kValueSwitch, &liveVocalCancel)) return TRUE;
    if (liveVocalCancel == 0) return FALSE;
    return DiffersFromCache(kGroups[kVocalCancel].levelKey) ? TRUE : FALSE;
}
