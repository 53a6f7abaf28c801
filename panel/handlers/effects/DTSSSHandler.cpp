/*
 * Drives a surround-effect page whose settings are integer properties, read through
 * spatial::ReadOrZero and written through pagehelp::WriteInt. InitUI fills the controls only when
 * the output has exactly two channels. Each click or slider move writes a single property and then
 * calls NotifySettingChanged; the on/off switch passes 1 there and the other settings pass 0. A
 * use-headphone value of 0 selects speaker mode: it shows the speaker diagram, and
 * IsControlEnabled then enables the expansion and speaker-angle canvases. IsModified looks at the
 * other settings only while the switch is on.
 */
#include "handlers/effects/DTSSSHandler.h"

#include "handlers/endpoint/HandlerDefaults.h"
#include "SpatialProperties.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinSlider.h"

namespace {

const wchar_t kSwitchKey[] = L"Enable_SURRSENS_LFX";
const wchar_t kUseHeadphoneKey[] = L"Enable_SURRSENS_USEHP";
const wchar_t kContentTypeKey[] = L"SURRSENS_CONTENTTYPE";
const wchar_t kExpansionKey[] = L"SURRSENS_EXPFACTOR";
const wchar_t kClarityKey[] = L"ENABLE_SURRSENS_DIALOGCLARITY";
const wchar_t kClarityGainKey[] = L"SURRSENS_DIALOGCLARITY_GAIN";
const wchar_t kMixLfeKey[] = L"SURRSENS_MIXLFE";
const wchar_t kSpeakerAngleKey[] = L"SURRSENS_SPEAKERANGLE";

const wchar_t kSwitchButton[] = L"EnableDTSSS";
const wchar_t kSwitchCanvas[] = L"CanvasEnableDTSSS";
const wchar_t kClarityCanvas[] = L"CanvasDTSVoiceClarityGain";
// Expansion and speaker angle apply to the speakers rendering only.
const wchar_t* const kSpeakersOnlyCanvases[] = {L"CanvasExpanFactor", L"CanvasSpeakerAngle"};

constexpr int kStereo = 2;
// Of all the defaults in ApplyDefaults, this is the only one that is not 0.
constexpr int kDefaultSpeakerAngle = 5;

void SetSlider(CBaseHandler& page, const wchar_t* name, int value)
{
    // A control that is missing or is not a slider is skipped; the integer value is turned into a
    // float position without redrawing.
    if (auto* slider = dynamic_cast<IxSkinSlider*>(page.FindControl(name)))
        slider->SetPos(static_cast<float>(value), FALSE);
}

}  // namespace

void CDTSSSHandler::InitUI()
{
    // When the channel count is anything other than 2, ShowMainContent(false) is called and the
    // controls are left unfilled.
    const bool stereo = spatial::ReadOutputChannelCount() == kStereo;
    ShowMainContent(stereo);
    if (stereo) {
        const int on = GetEnable();
        pagehelp::SetCheck(*this, kSwitchButton, on, FALSE);
        pagehelp::Enable(*this, kSwitchCanvas, on, FALSE);
        // A stored 0 selects the speaker radio and any other value selects headphone; in the same
        // way, content type 0 selects movie and anything else selects music.
        pagehelp::CheckRadio(*this, GetUseHeadphone() == 0 ? L"ModeSpeaker" : L"ModeHeadphone", false);
        UpdateModeDiagram(false);
        pagehelp::CheckRadio(*this, GetContentType() == 0 ? L"ContentTypeMovie" : L"ContentTypeMusic", false);
        const int clarity = GetDialogClarity();
        pagehelp::SetCheck(*this, L"DTSVoiceClarity", clarity, FALSE);
        pagehelp::Enable(*this, kClarityCanvas, clarity, FALSE);
        pagehelp::SetCheck(*this, L"MixLFEChanneltoOutput", GetMixLFE(), FALSE);
        SetSlider(*this, L"DTSVoiceClarityGain", GetDialogClarityGain());
        SetSlider(*this, L"SoundStageExpansionFactor", GetExpansionFactor());
        SetSlider(*this, L"PhysicalSpeakerAngle", GetSpeakerAngle());
    }
    // Every control is set with redraw off, so the window is repainted once at the end.
    if (m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
}

void CDTSSSHandler::UpdateModeDiagram(bool bRedraw)
{
    const int headphone = GetUseHeadphone();
    // Exactly one of the two diagrams is visible, depending on whether use-headphone is 0.
    if (CxSkinCtrl* speaker = FindControl(L"DiagramSpeaker")) speaker->SetVisible(headphone == 0, FALSE);
    if (CxSkinCtrl* diagram = FindControl(L"DiagramHeadphone")) diagram->SetVisible(headphone != 0, FALSE);
    for (const wchar_t* name : kSpeakersOnlyCanvases)
        UpdateControlEnabled(name, FALSE);
    if (bRedraw && m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
}

BOOL CDTSSSHandler::IsControlEnabled(const std::wstring& name)
{
    for (const wchar_t* canvas : kSpeakersOnlyCanvases) {
        // Only these two canvases depend on the mode, and they are enabled only while
        // use-headphone is 0; every other control is always enabled.
        if (name == canvas) return GetUseHeadphone() == 0;
    }
    return TRUE;
}

BOOL CDTSSSHandler::IsModified()
{
    int live = 0;
    // A change to the switch itself counts first; live receives the switch's value, and while it
    // is 0 no other setting counts.
    if (spatial::IsModified(kSwitchKey, &live)) return TRUE;
    if (live == 0) return FALSE;
    for (const wchar_t* key : {kContentTypeKey, kExpansionKey, kClarityKey, kClarityGainKey, kSpeakerAngleKey,
                               kMixLfeKey, kUseHeadphoneKey}) {
        if (spatial::IsModified(key)) return TRUE;
    }
    return FALSE;
}

int CDTSSSHandler::OnButtonClicked(const std::wstring& name)
{
    // The clicked button's check state is read after the click, and a missing button reads as
    // unchecked.
    const auto checked = [&] {
        auto* button = dynamic_cast<IxSkinButton*>(FindControl(name));
        return button != nullptr && button->GetCheck() != 0;
    };
    if (name == kSwitchButton) {
        ToggleEnable();
    } else if (name == L"ModeSpeaker" || name == L"ModeHeadphone") {
        SetUseHeadphone(name == L"ModeHeadphone" ? 1 : 0);
    } else if (name == L"ContentTypeMovie" || name == L"ContentTypeMusic") {
        SetContentType(name == L"ContentTypeMusic" ? 1 : 0);
    } else if (name == L"DTSVoiceClarity") {
        SetDialogClarity(checked());
    } else if (name == L"MixLFEChanneltoOutput") {
        SetMixLFE(checked());
    } else if (name == L"ChannelsSetting") {
        OpenEndpointSettingPanel();
    }
    // The result is 1 for every name, whether or not it matched.
    return 1;
}

int CDTSSSHandler::OnSliderChanged(const std::wstring& name, float fPos, int)
{
    // The position is truncated toward zero, so 4.9 becomes 4; a slider of any other name returns
    // 0 without writing.
    const int value = static_cast<int>(fPos);
    if (name == L"SoundStageExpansionFactor") return SetExpansionFactor(value);
    if (name == L"PhysicalSpeakerAngle") return SetSpeakerAngle(value);
    if (name == L"DTSVoiceClarityGain") return SetDialogClarityGain(value);
    return 0;
}

int CDTSSSHandler::ToggleEnable()
{
    // The new value is worked out from the stored switch, not from the button; a failed write
    // returns its error and leaves the controls as they were.
    const int on = GetEnable() == 0 ? 1 : 0;
    const int result = pagehelp::WriteInt(kSwitchKey, on);
    if (result != 0) return result;
    // DisableSurroundHeadphone is called only when the switch is being turned on.
    if (on) DisableSurroundHeadphone();
    pagehelp::SetCheck(*this, kSwitchButton, on, FALSE);
    pagehelp::Enable(*this, kSwitchCanvas, on, FALSE);
    NotifySettingChanged(kSwitchKey, 1);
    if (m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
    return 0;
}

int CDTSSSHandler::WriteLevel(const wchar_t* key, int value)
{
    const int result = pagehelp::WriteInt(key, value);
    // The change is notified even when the write failed, and the write's result is returned to the
    // caller.
    NotifySettingChanged(key, 0);
    return result;
}

int CDTSSSHandler::GetEnable() { return spatial::ReadOrZero(kSwitchKey); }

int CDTSSSHandler::SetUseHeadphone(int nUse)
{
    const int result = WriteLevel(kUseHeadphoneKey, nUse);
    // The diagram and the speaker-only canvases are updated whatever the write returned.
    UpdateModeDiagram(true);
    return result;
}

int CDTSSSHandler::GetUseHeadphone() { return spatial::ReadOrZero(kUseHeadphoneKey); }

int CDTSSSHandler::SetContentType(int nType) { return WriteLevel(kContentTypeKey, nType); }

int CDTSSSHandler::GetContentType() { return spatial::ReadOrZero(kContentTypeKey); }

int CDTSSSHandler::SetExpansionFactor(int nFactor) { return WriteLevel(kExpansionKey, nFactor); }

int CDTSSSHandler::GetExpansionFactor() { return spatial::ReadOrZero(kExpansionKey); }

int CDTSSSHandler::SetSpeakerAngle(int nAngle) { return WriteLevel(kSpeakerAngleKey, nAngle); }

int CDTSSSHandler::GetSpeakerAngle() { return spatial::ReadOrZero(kSpeakerAngleKey); }

int CDTSSSHandler::SetMixLFE(bool bMix) { return WriteLevel(kMixLfeKey, bMix ? 1 : 0); }

int CDTSSSHandler::GetMixLFE() { return spatial::ReadOrZero(kMixLfeKey); }

int CDTSSSHandler::SetDialogClarity(bool bOn)
{
    // Unlike WriteLevel, this enables the gain canvas and notifies only after a successful write.
    const int result = pagehelp::WriteInt(kClarityKey, bOn ? 1 : 0);
    if (result == 0) {
        pagehelp::Enable(*this, kClarityCanvas, bOn, TRUE);
        NotifySettingChanged(kClarityKey, 0);
    }
    return result;
}

int CDTSSSHandler::GetDialogClarity() { return spatial::ReadOrZero(kClarityKey); }

int CDTSSSHandler::SetDialogClarityGain(int nGain) { return WriteLevel(kClarityGainKey, nGain); }

int CDTSSSHandler::GetDialogClarityGain() { return spatial::ReadOrZero(kClarityGainKey); }

void CDTSSSHandler::ApplyDefaults(int endpointType)
{
    // The switch key is passed in front of the list as well as inside it, the same way EMHandler
    // passes its own switch key.
    ApplyDefaultsIfUnset(endpointType, kSwitchKey,
                         {{kSwitchKey, 0},
                          {kUseHeadphoneKey, 0},
                          {kContentTypeKey, 0},
                          {kExpansionKey, 0},
                          {kClarityKey, 0},
                          {kClarityGainKey, 0},
                          {kMixLfeKey, 0},
                          {kSpeakerAngleKey, kDefaultSpeakerAngle}});
}
