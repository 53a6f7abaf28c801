/*
 * Drives the DTS Neo:PC page: an on/off switch, a music or movie mode, center-gain and dimension
 * sliders, and a sound-field drawing. In that drawing the "Fan" wedge follows center gain and the
 * "Shape" gradient follows dimension. InitUI shows the page's content only when the device has
 * more than two output channels, and only then fills it. RefreshControls reads every property back
 * and re-evaluates each control's enabled state against IsControlEnabled. The click and slider
 * handlers write a property, refresh what depends on it, and tell the main handler through
 * NotifySettingChanged.
 */
#include "handlers/effects/SpeakerDTSNeoPCHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"
#include "SpatialProperties.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinShape.h"
#include "ui/SkinSlider.h"

namespace {

// Property keys the page reads and writes.
const wchar_t kSwitchKey[] = L"Enable_NEOPC_LFX";
const wchar_t kModeKey[] = L"NEOPC_MODE";
const wchar_t kCenterGainKey[] = L"NEOPC_SLIDER_CENTERGAIN";
const wchar_t kDimensionKey[] = L"NEOPC_SLIDER_DIMENSION";

// Skin control names the handlers match clicks and slider moves against.
const wchar_t kSwitchButton[] = L"BtnEnableDTSNeoPC";
const wchar_t kCenterGainSlider[] = L"CenterGain";
const wchar_t kDimensionSlider[] = L"Dimension";

// Values of kModeKey; ApplyDefaults starts a device in movie mode.
constexpr int kMusicMode = 1;
constexpr int kMovieMode = 0;
// Factory slider positions, which Reset also puts back.
constexpr int kDefaultCenterGain = 5;
constexpr int kDefaultDimension = 7;
// The upmixer needs more than two output channels.
constexpr int kStereo = 2;
// The wedge narrows from 90 degrees at position 0 to 10 at the slider's maximum.
constexpr float kFanNarrowing = 80.0f;
constexpr float kFanNarrowest = 10.0f;

// Every control of the page, the switch first.
const wchar_t* const kNeoPCElementNames[] = {
    L"BtnEnableDTSNeoPC", L"NeoPC_Logo", L"BtnMusicMode", L"BtnMovieMode", L"CenterGain",   L"Dimension",
    L"BtnReset",          L"Fan",        L"Shape",        L"FanNarrow",    L"FanWide",      L"CircleFront",
    L"CircleBack",        L"Circle",     L"Speaker_L",    L"Speaker_C",    L"Speaker_W",    L"Speaker_R",
    L"Speaker_Ls",        L"Speaker_Rs", L"Speaker_Lb",   L"Speaker_Rb",   L"Speaker_Head",
};
// Usable whenever the switch is on; the rest only in music mode.
const wchar_t* const kAlwaysWithSwitch[] = {L"NeoPC_Logo", L"BtnMusicMode", L"BtnMovieMode"};

// Null when the control is missing or is not a slider.
IxSkinSlider* FindSlider(CBaseHandler& page, const wchar_t* name)
{
    return dynamic_cast<IxSkinSlider*>(page.FindControl(name));
}

// A failed read leaves value at 0, so the slider goes to position 0; a missing slider is skipped.
void FillSlider(CBaseHandler& page, const wchar_t* name, const wchar_t* key)
{
    if (IxSkinSlider* slider = FindSlider(page, name)) {
        int value = 0;
        spatial::ReadInt(key, value);
        slider->SetPos(static_cast<float>(value), FALSE);
    }
}

}  // namespace

// Maps a center-gain position to the wedge angle. With a maximum of 10, position 0 gives
// (10-0)*80/10+10 = 90, position 5 gives 50 and position 10 gives 10. A maximum of 0 or less
// returns -1, which UpdateSoundField reads as "leave the fan alone".
int CSpeakerDTSNeoPCHandler::FanAngleOf(float fPosition, int nMaximum)
{
    if (nMaximum <= 0) return -1;
    const float maximum = static_cast<float>(nMaximum);
    return static_cast<int>((maximum - fPosition) * kFanNarrowing / maximum + kFanNarrowest);
}

void CSpeakerDTSNeoPCHandler::InitUI()
{
    // An unreadable channel count reads as 0, so it is treated like stereo and the content stays
    // hidden.
    const bool multichannel = spatial::ReadOutputChannelCount() > kStereo;
    ShowMainContent(multichannel);
    if (multichannel) RefreshControls(true);
    if (m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
}

// The click handlers pass false, so the switch button keeps the state the click gave it; only
// InitUI reads the switch back.
void CSpeakerDTSNeoPCHandler::RefreshControls(bool bReadSwitch)
{
    if (auto* button = dynamic_cast<IxSkinButton*>(FindControl(kSwitchButton)); button != nullptr && bReadSwitch) {
        int on = 0;
        spatial::ReadInt(kSwitchKey, on);
        button->SetCheck(on, TRUE);
    }
    // The switch is skipped so it always stays usable; every other control is re-evaluated without
    // redraw.
    for (const wchar_t* name : kNeoPCElementNames) {
        if (name != std::wstring(kSwitchButton)) UpdateControlEnabled(name, FALSE);
    }
    int mode = 0;
    // A failed mode read checks neither radio; any mode other than music checks the movie button.
    if (spatial::ReadInt(kModeKey, mode)) {
        if (auto* radio =
                dynamic_cast<CxSkinRadioButton*>(FindControl(mode == kMusicMode ? L"BtnMusicMode" : L"BtnMovieMode")))
            radio->CheckInGroup(FALSE);
    }
    FillSlider(*this, kCenterGainSlider, kCenterGainKey);
    FillSlider(*this, kDimensionSlider, kDimensionKey);
    // No redraw here, because the callers invalidate the whole window afterwards.
    UpdateSoundField(false);
}

void CSpeakerDTSNeoPCHandler::UpdateSoundField(bool bRedraw)
{
    // A slider without a positive maximum leaves the drawing as it is rather than divide by it.
    if (IxSkinSlider* gain = FindSlider(*this, kCenterGainSlider)) {
        // A negative angle means the slider had no positive maximum.
        const int angle = FanAngleOf(gain->GetPos(), gain->GetMaximum());
        if (CxSkinCtrl* fan = FindControl(L"Fan"); fan != nullptr && angle >= 0) fan->SetSectorAngle(angle, FALSE);
    }
    CxSkinCtrl* shapeControl = FindControl(L"Shape");
    if (IxSkinSlider* dimension = FindSlider(*this, kDimensionSlider)) {
        const double maximum = dimension->GetMaximum();
        if (auto* shape = dynamic_cast<CxSkinShape*>(shapeControl); shape != nullptr && maximum > 0)
            shape->SetGradientPosition((maximum - dimension->GetPos()) / maximum);
    }
    if (bRedraw && shapeControl != nullptr) shapeControl->Invalidate(TRUE);
}

// The switch button is always enabled. With the switch off or unreadable, every other control is
// disabled. With it on, the logo and both mode buttons are enabled, and the rest need a readable
// mode equal to music.
BOOL CSpeakerDTSNeoPCHandler::IsControlEnabled(const std::wstring& name)
{
    if (name == kSwitchButton) return TRUE;
    int on = 0;
    if (!spatial::ReadInt(kSwitchKey, on) || on == 0) return FALSE;
    for (const wchar_t* always : kAlwaysWithSwitch) {
        if (name == always) return TRUE;
    }
    int mode = 0;
    return spatial::ReadInt(kModeKey, mode) && mode == kMusicMode;
}

// A changed switch counts as modified by itself; while the live switch is off, the mode and slider
// keys are not compared.
BOOL CSpeakerDTSNeoPCHandler::IsModified()
{
    int live = 0;
    if (spatial::IsModified(kSwitchKey, &live)) return TRUE;
    if (live == 0) return FALSE;
    for (const wchar_t* key : {kModeKey, kCenterGainKey, kDimensionKey}) {
        if (spatial::IsModified(key)) return TRUE;
    }
    return FALSE;
}

// Returns 1 for every name, including ones this page does not handle.
int CSpeakerDTSNeoPCHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == kSwitchButton) {
        SetEnable();
    } else if (name == L"BtnMusicMode") {
        SetMusicMode();
    } else if (name == L"BtnMovieMode") {
        SetMovieMode();
    } else if (name == L"BtnReset") {
        Reset();
    } else if (name == L"ChannelsSetting") {
        OpenEndpointSettingPanel();
    }
    return 1;
}

// The position is truncated, so 5.7 is written as 5. The sound field is redrawn even for a slider
// name the page does not handle.
int CSpeakerDTSNeoPCHandler::OnSliderChanged(const std::wstring& name, float fPos, int nFinal)
{
    // Every movement writes; only the release tells the main handler.
    if (name == kCenterGainSlider) {
        SetCenterGain(static_cast<int>(fPos), nFinal == 1);
    } else if (name == kDimensionSlider) {
        SetDimension(static_cast<int>(fPos), nFinal == 1);
    }
    UpdateSoundField(true);
    return 1;
}

// A failed read counts as off, so the click turns the effect on.
int CSpeakerDTSNeoPCHandler::SetEnable()
{
    int on = 0;
    spatial::ReadInt(kSwitchKey, on);
    const int next = on == 0 ? 1 : 0;
    pagehelp::WriteInt(kSwitchKey, next);
    // Turning the effect on also turns channel copy off.
    if (next) DisableChannelCopy();
    RefreshControls(false);
    if (m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
    NotifySettingChanged(kSwitchKey, 1);
    return 1;
}

// The write's result is not checked; the refresh shows whatever mode the device holds.
void CSpeakerDTSNeoPCHandler::SetMode(int nMode)
{
    pagehelp::WriteInt(kModeKey, nMode);
    RefreshControls(false);
    if (m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
    NotifySettingChanged(kModeKey, 0);
}

int CSpeakerDTSNeoPCHandler::SetMusicMode()
{
    SetMode(kMusicMode);
    return 1;
}

int CSpeakerDTSNeoPCHandler::SetMovieMode()
{
    SetMode(kMovieMode);
    return 1;
}

int CSpeakerDTSNeoPCHandler::SetCenterGain(int nValue, bool bNotify)
{
    // A failed write returns 0 and tells no one.
    if (pagehelp::WriteInt(kCenterGainKey, nValue) != 0) return 0;
    if (bNotify) NotifySettingChanged(kCenterGainKey, 0);
    return 1;
}

int CSpeakerDTSNeoPCHandler::SetDimension(int nValue, bool bNotify)
{
    if (pagehelp::WriteInt(kDimensionKey, nValue) != 0) return 0;
    if (bNotify) NotifySettingChanged(kDimensionKey, 0);
    return 1;
}

// The sliders are moved first so the drawing reads the default positions. Both values are then
// written and the main handler is told of each.
int CSpeakerDTSNeoPCHandler::Reset()
{
    if (IxSkinSlider* gain = FindSlider(*this, kCenterGainSlider))
        gain->SetPos(static_cast<float>(kDefaultCenterGain), TRUE);
    if (IxSkinSlider* dimension = FindSlider(*this, kDimensionSlider))
        dimension->SetPos(static_cast<float>(kDefaultDimension), TRUE);
    SetCenterGain(kDefaultCenterGain, true);
    SetDimension(kDefaultDimension, true);
    UpdateSoundField(true);
    return 1;
}

void CSpeakerDTSNeoPCHandler::ApplyDefaults(int endpointType)
{
    // Whether these values are written depends on the switch key for that endpoint type.
    ApplyDefaultsIfUnset(endpointType, kSwitchKey,
                         {{kSwitchKey, 0},
                          {kModeKey, kMovieMode},
                          {kCenterGainKey, kDefaultCenterGain},
                          {kDimensionKey, kDefaultDimension}});
}
