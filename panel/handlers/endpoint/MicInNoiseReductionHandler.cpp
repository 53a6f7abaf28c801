/*
 * Runs the noise-reduction page: an on/off switch kept in the static s_nNoiseReduction, plus a
 * suppression-level slider and a reset button that restores level 14. When the switch key has no
 * value, defaults write the switch off and the level to 14 as a group. InitUI refreshes the check
 * box, diagrams, logo and slider, and enables the level controls only while the switch is on.
 * Button and slider events write through and return 1 on success.
 */
#include "handlers/endpoint/MicInNoiseReductionHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"
#include "handlers/endpoint/MicSwitchPage.h"
#include "handlers/endpoint/PageHelpers.h"
#include "ui/SkinSlider.h"

using namespace pagehelp;

namespace {

constexpr MicSwitchPage kPage{L"Enable_NOISEREDUCTION_LFX", L"BtnEnableNR", L"Diagram_NROn", L"Diagram_NROff"};
constexpr wchar_t kLevelKey[] = L"NoiseReduction_Level";
constexpr wchar_t kLevelSlider[] = L"SuppressionLevel";
constexpr int kFactoryLevel = 14;

}  // namespace

int CMicInNoiseReductionHandler::s_nNoiseReduction = 0;

void CMicInNoiseReductionHandler::ApplyDefaults(int endpointType)
{
    ApplyDefaultsIfUnset(endpointType, kPage.key, {{kPage.key, 0}, {kLevelKey, kFactoryLevel}});
}

void CMicInNoiseReductionHandler::InitUI()
{
    // The value is normalized to 0 or 1 so that the negation on click gives the other state.
    s_nNoiseReduction = ReadSwitch(kPage.key) != 0;
    const bool on = s_nNoiseReduction != 0;
    ShowSwitch(*this, kPage, s_nNoiseReduction);
    Enable(*this, L"NR_Logo", on, false);
    int level = 0;
    const bool levelRead = ReadInt(kLevelKey, level) == 0;
    if (auto* slider = dynamic_cast<CxSkinSlider*>(FindControl(kLevelSlider))) {
        // A failed level read keeps m_fLevel and the slider position, and also disables the slider
        // below.
        if (levelRead) {
            m_fLevel = static_cast<float>(level);
            slider->SetPos(m_fLevel, FALSE);
        }
    }
    Enable(*this, kLevelSlider, levelRead && on, false);
    Enable(*this, L"BtnSLReset", on, false);
    Repaint(*this);
}

BOOL CMicInNoiseReductionHandler::IsModified()
{
    int live = 0;
    int cached = 0;
    ReadInt(kPage.key, live, Read::Live);
    ReadInt(kPage.key, cached, Read::Cached);
    if (live != cached) return TRUE;
    // The level counts only while the switch is on, so a level change made while it is off is not
    // reported.
    return live != 0 && AnyLiveValueChanged({kLevelKey});
}

int CMicInNoiseReductionHandler::SetNoiseReduction(int nOn)
{
    return WriteInt(kPage.key, nOn != 0 ? 1 : 0) == 0 ? 1 : 0;
}

int CMicInNoiseReductionHandler::SetLevel(float fLevel)
{
    // The slider position is truncated to a whole level for the write, while m_fLevel keeps the
    // float as given.
    if (WriteInt(kLevelKey, static_cast<int>(fLevel)) != 0) return 0;
    m_fLevel = fLevel;
    return 1;
}

int CMicInNoiseReductionHandler::ResetLevel()
{
    if (WriteInt(kLevelKey, kFactoryLevel) != 0) return 0;
    m_fLevel = static_cast<float>(kFactoryLevel);
    if (auto* slider = dynamic_cast<CxSkinSlider*>(FindControl(kLevelSlider))) slider->SetPos(m_fLevel, TRUE);
    return 1;
}

int CMicInNoiseReductionHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == kPage.checkBox) {
        s_nNoiseReduction = !s_nNoiseReduction;
        // The static is flipped before the write; InitUI then reloads it from the stored value,
        // whatever the write returned.
        const int result = SetNoiseReduction(s_nNoiseReduction);
        NotifySettingChanged(kPage.key, 1);
        InitUI();
        return result;
    }
    // Reset writes level 14 and moves the slider with a redraw; a refused write returns 0 and
    // leaves the slider in place.
    if (name == L"BtnSLReset") return ResetLevel();
    return 0;
}

int CMicInNoiseReductionHandler::OnSliderChanged(const std::wstring& name, float fPos, int)
{
    return name == kLevelSlider ? SetLevel(fPos) : 0;
}
