/*
 * Manages microphone boost, which is a dB gain with limits on Vista and later and a plain on/off
 * switch before it. ApplyDefaults writes zero gain, or off, when the device value is missing or,
 * before Vista, not 0 or 1. InitUI reads the limits and current gain into members and picks a
 * slider when the range has enough steps, otherwise a check box. SetBoost writes in the form that
 * matches the system and refreshes the shown value. IsModified compares live against cached gain
 * within a tolerance on Vista, and compares the raw value before it.
 */
#include "handlers/endpoint/MicInBoostHandler.h"

#include "base/Helpers.h"
#include "device/DriverInstance.h"
#include "handlers/endpoint/PageHelpers.h"
#include "shell/AppServices.h"
#include "ui/SkinSlider.h"
#include "ui/SkinTextBox.h"
#include "ui/SkinHelpers.h"

using namespace pagehelp;

namespace {

constexpr wchar_t kBoostKey[] = L"BoostControl";
constexpr wchar_t kBoostSlider[] = L"Boost";
constexpr wchar_t kBoostCheckBox[] = L"BtnEnableBoost";
enum BoostParameter { BoostCurrent = 0, BoostMaximum = 1, BoostMinimum = 2, BoostStep = 3 };
// Before Vista boost is a switch that gives this gain.
constexpr int kSwitchGainDb = 20;
constexpr int kDefaultMaximumDb = 30;
// A slider needs at least three positions.
constexpr int kSliderMinimumSteps = 2;
// This is the largest gap between live and cached gain that IsModified still counts as unchanged.
constexpr float kGainTolerance = 0.03f;

bool IsVista() { return AppServices().IsVistaOrLater() != 0; }

// Reads a float limit into a whole-dB member; a failed read keeps it.
void ReadLimit(int parameter, int& member, Read mode)
{
    float value = 0.0f;
    // The cast truncates toward zero: 29.7 becomes 29 and -2.5 becomes -2.
    if (ReadFloatAt(kBoostKey, parameter, value, mode) == 0) member = static_cast<int>(value);
}

}  // namespace

void CMicInBoostHandler::ApplyDefaults(int endpointType)
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return;
    const INT32 parameter = 0;
    if (IsVista()) {
        float gain = 0.0f;
        INT32 readParameter = 0;
        // A failed read of the gain with a zero parameter leads to writing 0 dB; any gain that
        // reads back is kept.
        if (driver->GetPropertyByType(endpointType, kBoostKey, &gain, 2, 4, &readParameter, 0, 4, 0, 0) != 0) {
            const float zero = 0.0f;
            driver->SetPropertyByType(endpointType, kBoostKey, &zero, 2, 4, &parameter, 0, 4);
        }
        return;
    }
    INT32 state = 0;
    // Before Vista the value must be 0 or 1; a failed read or any other value is reset to off.
    if (driver->GetPropertyByType(endpointType, kBoostKey, &state, 1, 4, nullptr, 0, 0, 1, 0) != 0 ||
        (state != 0 && state != 1)) {
        const INT32 off = 0;
        driver->SetPropertyByType(endpointType, kBoostKey, &off, 1, 4, nullptr, 0, 0);
    }
}

void CMicInBoostHandler::InitUI()
{
    if (IsVista()) {
        // These defaults stand when the device reports no limit, because a failed read keeps the
        // member.
        m_nMaximum = kDefaultMaximumDb;
        m_nStep = 1;
        ReadLimit(BoostMaximum, m_nMaximum, Read::Live);
        ReadLimit(BoostMinimum, m_nMinimum, Read::Live);
        ReadLimit(BoostStep, m_nStep, Read::Live);
        ReadLimit(BoostCurrent, m_nValue, Read::Refreshing);
        // A step the device reports as 0 or less cannot make a slider: the check box serves.
        m_bCheckBoxMode = m_nStep <= 0 || (m_nMaximum - m_nMinimum) / m_nStep < kSliderMinimumSteps;
    } else {
        int on = 0;
        // The switch is mapped onto gain so that on counts as 20 dB; a failed read keeps m_nValue.
        if (ReadInt(kBoostKey, on) == 0) m_nValue = on != 0 ? kSwitchGainDb : 0;
        m_bCheckBoxMode = true;
    }
    ShowBoostMode(m_bCheckBoxMode);
    if (m_bCheckBoxMode) {
        SetCheck(*this, kBoostCheckBox, m_nValue != 0, true);
        Repaint(*this);
        return;
    }
    if (auto* slider = dynamic_cast<CxSkinSlider*>(FindControl(kBoostSlider))) {
        slider->SetMaximum(m_nMaximum);
        slider->SetMinimum(m_nMinimum);
        slider->SetSmallChange(m_nStep);
        slider->SetPos(static_cast<float>(m_nValue), FALSE);
    }
    if (CxSkinCtrl* low = FindControl(L"BoostLowValue")) low->SetText(FormatString(L"%d", m_nMinimum));
    if (CxSkinCtrl* high = FindControl(L"BoostHighValue")) high->SetText(FormatString(L"%d", m_nMaximum));
    ShowValue(FALSE);
    Repaint(*this);
}

void CMicInBoostHandler::ShowBoostMode(bool checkBox)
{
    Show(*this, L"ShowSlider", !checkBox, false);
    Show(*this, L"ShowCheckBox", checkBox, false);
}

void CMicInBoostHandler::ShowValue(BOOL bRedraw)
{
    if (auto* box = dynamic_cast<CxSkinTextBox*>(FindControl(L"BoostValue"))) {
        box->SetText(FormatString(L"%d", m_nValue), bRedraw);
    }
}

int CMicInBoostHandler::SetBoost(float fDb)
{
    const int result = IsVista() ? WriteFloatAt(kBoostKey, BoostCurrent, fDb)
                                 : WriteInt(kBoostKey, static_cast<int>(fDb) != 0 ? 1 : 0, 0);
    // m_nValue changes only on success, but the text box is refreshed either way, so a refused
    // write still shows the old value.
    if (result == 0) m_nValue = static_cast<int>(fDb);
    ShowValue(TRUE);
    // Turns the write's 0-for-success into 1 for success for the event caller.
    return result == 0 ? 1 : 0;
}

void CMicInBoostHandler::ToggleBoost()
{
    float next = 0.0f;
    if (IsVista()) {
        float gain = 0.0f;
        if (ReadFloatAt(kBoostKey, BoostCurrent, gain, Read::Refreshing) == 0) {
            // A zero gain toggles to the maximum and any other gain to the minimum; a failed read
            // leaves next at 0.
            next = static_cast<float>(gain == 0.0f ? m_nMaximum : m_nMinimum);
        }
    } else {
        int on = 0;
        // Before Vista, SetBoost only checks whether this truncates to nonzero to decide between
        // on and off.
        if (ReadInt(kBoostKey, on) == 0) next = static_cast<float>(on == 0 ? m_nMaximum : m_nMinimum);
    }
    SetBoost(next);
}

int CMicInBoostHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == kBoostCheckBox) ToggleBoost();
    return 1;
}

int CMicInBoostHandler::OnSliderChanged(const std::wstring& name, float fPos, int)
{
    return name == kBoostSlider ? SetBoost(fPos) : 0;
}

BOOL CMicInBoostHandler::IsModified()
{
    if (!IsFeatureSupported(L"Boost")) return FALSE;
    if (IsVista()) {
        float live = 0.0f;
        float cached = 0.0f;
        ReadFloatAt(kBoostKey, BoostCurrent, live, Read::Live);
        // The cached gain is read raw as a 4-byte value of kind 2, the same kind ApplyDefaults
        // writes for gain.
        ReadValue(kBoostKey, &cached, 2, 4, Read::Cached);
        return !IsFloatNear(live, cached, kGainTolerance);
    }
    return AnyLiveValueChanged({kBoostKey});
}
