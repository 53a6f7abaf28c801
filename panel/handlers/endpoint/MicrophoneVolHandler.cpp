#include "handlers/endpoint/MicrophoneVolHandler.h"

#include "handlers/endpoint/AGCHandler.h"
#include "handlers/endpoint/PageHelpers.h"
#include "shell/AppServices.h"
#include "ui/SkinButton.h"
#include "ui/SkinCtrl.h"

namespace {

constexpr int kSizeOf32 = 4;

// The effects that need both channels alike, by the feature that offers them, in the order
// they are asked.
struct MicEffect {
    const wchar_t* feature;
    const wchar_t* key;
};
const MicEffect kLinkingEffects[] = {
    {L"MicInAEC", L"Enable_AEC_LFX"},
    {L"MicInBeamForming", L"Enable_MICARRAY_LFX"},
    {L"MicInNoiseReduction", L"Enable_NOISEREDUCTION_LFX"},
};
// The switches the modification test compares, in its order.
const wchar_t* const kEffectSwitches[] = {L"Enable_NOISEREDUCTION_LFX", L"Enable_MICARRAY_LFX", L"Enable_AEC_LFX"};

// What a mono microphone hides, and where its remaining controls go: the channel groups at
// the two columns of the page, each group's box, "dB" caption and mute switch closed up
// under its one slider (points in the parent's coordinates, as the skin's markup lays out
// the groups "LeftChannel" and "AALeft").
const wchar_t* const kSecondChannelControls[] = {L"RightChannel", L"RdB",   L"Balance",   L"LeftTB",   L"RightTB",
                                                 L"AARight",      L"AARdB", L"AABalance", L"AALeftTB", L"AARightTB"};
struct MonoPlace {
    const wchar_t* name;
    int x;
    int y;
};
const MonoPlace kMonoPlaces[] = {
    {L"LeftChannel", 20, 12}, {L"AALeft", 270, 12}, {L"LdB", 174, 32},  {L"AALdB", 174, 32},
    {L"Mute", 18, 74},        {L"AAMute", 18, 74},  {L"dBTB", 176, 60}, {L"AAdBTB", 176, 60},
};

}  // namespace

void CMicrophoneVolHandler::LockBalanceForMicEffects()
{
    int on = 0;
    for (const MicEffect& effect : kLinkingEffects) {
        if (on == 0 && pagehelp::IsFeatureSupported(effect.feature)) ReadInt(effect.key, on, 1);
    }
    if (CxSkinCtrl* balance = Control(L"Balance")) balance->EnableWindow(on == 0, FALSE);
    if (on == 0) return;
    SetBalance(L"Balance", TRUE);
    float first = 0.0f;
    // An unreadable first channel leaves the second as it is rather than silencing it.
    if (ReadChannelVolume(L"LeftChannel", 0, true, first)) SetVolumeScalar(L"RightChannel", 1, first);
}

void CMicrophoneVolHandler::ApplyMonoLayout()
{
    for (const wchar_t* name : kSecondChannelControls) {
        if (CxSkinCtrl* control = Control(name)) control->SetVisible(FALSE, TRUE);
    }
    for (const MonoPlace& place : kMonoPlaces) {
        if (CxSkinCtrl* control = Control(place.name)) control->SetPosition(place.x, place.y);
    }
}

void CMicrophoneVolHandler::CheckMonoLayout()
{
    float level = 0.0f;
    if (!ReadChannelVolume(L"LdB", 0, false, level) || !ReadChannelVolume(L"RdB", 1, false, level)) ApplyMonoLayout();
}

void CMicrophoneVolHandler::ShowAgcSwitch()
{
    const BOOL agc = pagehelp::IsFeatureSupported(L"AGC") != 0;
    if (auto* button = Find<IxSkinButton>(L"BtnEnableAGC")) {
        if (agc) button->SetCheck(CAGCHandler::ReadAGC(), TRUE);
        Control(L"BtnEnableAGC")->SetVisible(agc, FALSE);
    }
    if (CxSkinCtrl* text = Control(L"TxtEnableAGC")) text->SetVisible(agc, FALSE);
}

void CMicrophoneVolHandler::InitUI()
{
    UpdateAnalogPathLayout();
    CxSkinCtrl* balance = Control(L"Balance");
    if (pagehelp::IsFeatureSupported(L"MicInENC") && balance != nullptr) {
        // Noise cancellation works on both channels alike: the balance stays on.
        balance->EnableWindow(FALSE, FALSE);
        if (!GetBalance(L"Balance")) SetBalance(L"Balance", TRUE);
    } else {
        LockBalanceForMicEffects();
    }
    CheckMonoLayout();
    ShowAgcSwitch();
    CVolHandler::InitUI();
}

BOOL CMicrophoneVolHandler::IsModified()
{
    if (pagehelp::IsFeatureSupported(L"AGC") && IsIntModified(L"AGCControl", 1)) return TRUE;
    for (const wchar_t* key : kEffectSwitches) {
        if (IsIntModified(key, 1)) return TRUE;
    }
    return CVolHandler::IsModified();
}

int CMicrophoneVolHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == L"BtnEnableAGC") {
        CAGCHandler::WriteAGC(!CAGCHandler::ReadAGC());
    } else if (name == L"Mute" || name == L"AAMute" || name == L"ListenToDevice") {
        CVolHandler::OnButtonClicked(name);
    }
    // The balance is kept by the microphone effects: a click on it changes nothing stored.
    return TRUE;
}
