/*
 * Drives a room-effect page with an on/off switch, three room-size radios, an environment list and
 * four quick buttons, each setting being an integer property. Environments are numbered from 1 and
 * list indexes from 0, so index = environment - 1 in both directions. RefreshControls re-evaluates
 * every control's enabled state and syncs the list and the quick buttons with the stored
 * environment; InitUI also has it read the switch and the room size. IsControlEnabled keeps every
 * control except the switch disabled while the stored switch is off or cannot be read.
 */
#include "handlers/effects/EMHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"
#include "SpatialProperties.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinComboBox.h"

namespace {

const wchar_t kSwitchKey[] = L"Enable_RFX_GFX";
const wchar_t kRoomSizeKey[] = L"RFX_ROOMSIZE";
const wchar_t kEnvironmentKey[] = L"RFX_ENVIRONMENT";

const wchar_t kSwitchButton[] = L"BtnEnableEM";
const wchar_t kList[] = L"EffectList";

constexpr int kFirstEnvironment = 1;

// Pairs a button's name with the property value that button stands for.
struct NamedValue {
    const wchar_t* button;
    int value;
};
// In the order the fill visits them.
constexpr NamedValue kRoomButtons[] = {{L"BtnLargeRoom", 2}, {L"BtnMediumRoom", 1}, {L"BtnSmallRoom", 0}};
// The quick buttons and their environments (bathroom, concert hall, under water, psychotic).
constexpr NamedValue kQuickButtons[] = {
    {L"BtnUnderWater", 23}, {L"BtnPsychotic", 26}, {L"BtnBathroom", 4}, {L"BtnConcertHall", 8}};

IxSkinComboBox* FindList(CBaseHandler& page) { return dynamic_cast<IxSkinComboBox*>(page.FindControl(kList)); }

}  // namespace

void CEMHandler::RefreshControls(bool bReadValues, bool bRepaint)
{
    // The switch button and the room radios take stored values only when bReadValues is set; the
    // environment is always read.
    if (bReadValues) pagehelp::SetCheck(*this, kSwitchButton, spatial::ReadOrZero(kSwitchKey), FALSE);
    const int roomSize = spatial::ReadOrZero(kRoomSizeKey);
    for (const NamedValue& room : kRoomButtons) {
        UpdateControlEnabled(room.button, FALSE);
        if (bReadValues && room.value == roomSize) pagehelp::CheckRadio(*this, room.button, FALSE);
    }
    UpdateControlEnabled(L"TextRoomSize", FALSE);
    UpdateControlEnabled(L"EM_Logo", FALSE);
    const int environment = spatial::ReadOrZero(kEnvironmentKey);
    if (IxSkinComboBox* list = FindList(*this)) {
        UpdateControlEnabled(kList, FALSE);
        // A stored environment of 8 selects list index 7.
        list->SetCurSel(environment - kFirstEnvironment, FALSE);
    }
    if (CxSkinCtrl* inCombo = FindControl(L"BtnEffectInCombox"))
        inCombo->SetVisible(IsControlVisible(L"BtnEffectInCombox"), FALSE);
    UpdateControlEnabled(L"TextEM", FALSE);
    for (const NamedValue& quick : kQuickButtons) {
        UpdateControlEnabled(quick.button, FALSE);
        // The matching quick button is checked as a radio and every other one is unchecked, since
        // a list choice may match none of them.
        if (quick.value == environment) {
            pagehelp::CheckRadio(*this, quick.button, FALSE);
        } else {
            pagehelp::SetCheck(*this, quick.button, 0, FALSE);
        }
    }
    if (bRepaint && m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
}

void CEMHandler::InitUI()
{
    RefreshControls(true, false);
    if (m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
}

BOOL CEMHandler::IsControlEnabled(const std::wstring& name)
{
    if (name == kSwitchButton) return TRUE;
    int on = 0;
    // A switch that cannot be read counts as off.
    return spatial::ReadInt(kSwitchKey, on) && on != 0;
}

BOOL CEMHandler::IsModified()
{
    // The room size and environment of a switched-off effect do not count.
    int live = 0;
    if (spatial::IsModified(kSwitchKey, &live)) return TRUE;
    if (live == 0) return FALSE;
    return spatial::IsModified(kRoomSizeKey) || spatial::IsModified(kEnvironmentKey);
}

int CEMHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == kSwitchButton) {
        ToggleEnable();
        return 1;
    }
    for (const NamedValue& room : kRoomButtons) {
        if (name == room.button) {
            SetRoomSize(room.value);
            return 1;
        }
    }
    for (const NamedValue& quick : kQuickButtons) {
        if (name != quick.button) continue;
        // A selection made here does not reach the list's listener.
        if (IxSkinComboBox* list = FindList(*this)) list->SetCurSel(quick.value - kFirstEnvironment, TRUE);
        SetEnvironment(quick.value);
    }
    // The result is 1 for every name, whether or not it matched.
    return 1;
}

void CEMHandler::OnComboSelChanged(const std::wstring&, int nIndex)
{
    // Index 3 gives environment 4, so the bathroom quick button ends up checked.
    const int environment = nIndex + kFirstEnvironment;
    SetEnvironment(environment);
    for (const NamedValue& quick : kQuickButtons)
        pagehelp::SetCheck(*this, quick.button, 0, TRUE);
    for (const NamedValue& quick : kQuickButtons) {
        if (quick.value == environment) pagehelp::SetCheck(*this, quick.button, 1, TRUE);
    }
}

int CEMHandler::ToggleEnable()
{
    const int next = spatial::ReadOrZero(kSwitchKey) == 0 ? 1 : 0;
    // When the write fails, the switch button is shown unchecked, and 1 is still returned.
    if (pagehelp::WriteInt(kSwitchKey, next) != 0) {
        pagehelp::SetCheck(*this, kSwitchButton, 0, TRUE);
        return 1;
    }
    pagehelp::SetCheck(*this, kSwitchButton, next, FALSE);
    // With bReadValues false, the switch and the room radios keep their states, while enabled
    // states, the list and the quick buttons are refreshed.
    RefreshControls(false, true);
    NotifySettingChanged(kSwitchKey, 1);
    return 1;
}

void CEMHandler::SetRoomSize(int nSize)
{
    if (pagehelp::WriteInt(kRoomSizeKey, nSize) == 0) {
        NotifySettingChanged(kRoomSizeKey, 0);
        return;
    }
    // When the write fails, the radio for the stored size is checked again; if that read also
    // fails, nothing changes.
    int kept = 0;
    if (!spatial::ReadInt(kRoomSizeKey, kept)) return;
    for (const NamedValue& room : kRoomButtons) {
        if (room.value == kept) pagehelp::CheckRadio(*this, room.button, TRUE);
    }
}

void CEMHandler::SetEnvironment(int nNumber)
{
    if (pagehelp::WriteInt(kEnvironmentKey, nNumber) == 0) NotifySettingChanged(kEnvironmentKey, 0);
}

void CEMHandler::ApplyDefaults(int endpointType)
{
    // By default the switch is off, the room size is 0 (BtnSmallRoom) and the environment is the
    // first one, list index 0.
    ApplyDefaultsIfUnset(endpointType, kSwitchKey,
                         {{kSwitchKey, 0}, {kRoomSizeKey, 0}, {kEnvironmentKey, kFirstEnvironment}});
}
