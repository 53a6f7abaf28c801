/*
 * Runs the channel copy page: one switch bound to the channel copy key, an off diagram, and one
 * channel diagram chosen by the output channel count. InitUI reads the driver into the shared
 * switch state and the controls. The button handler toggles the key, announces it and refills the
 * page. Turning channel copy on clears a live GFSControl value, and turning it off hands
 * GFSControl the live surround value.
 */
#include "handlers/effects/PelvaroHandler.h"

#include "device/DriverInstance.h"
#include "handlers/endpoint/PageHelpers.h"
#include "shell/AppServices.h"
#include "SpatialProperties.h"
#include "ui/SkinButton.h"

namespace {

const wchar_t kChannelCopyKey[] = L"Enable_Channel_COPY_LFX";
const wchar_t kGfsKey[] = L"GFSControl";
const wchar_t kSurroundKey[] = L"Enable_VESKOR_HPSPK_LFX";
const wchar_t kShifterKey[] = L"SpeakerShifterControl";
const wchar_t kVirtualSpeakersKey[] = L"Enable_SS_LFX";

const wchar_t kSwitchButton[] = L"BtnEnablePV";

constexpr int kRawKind = 4;
// "SpeakerShifterControl": 17 32-bit words, the first the second virtual-speaker switch.
constexpr int kShifterWords = 17;

// The channel diagram for an output channel count; a stereo output is upmixed to eight.
struct ChannelDiagram {
    int channels;
    const wchar_t* name;
};
constexpr ChannelDiagram kChannelDiagrams[] = {
    {2, L"Diagram_PV_8"},
    {4, L"Diagram_PV_4"},
    {6, L"Diagram_PV_6"},
    {8, L"Diagram_PV_8"},
};
const wchar_t* const kDiagramNames[] = {L"Diagram_PV_4", L"Diagram_PV_6", L"Diagram_PV_8"};

// Shared by the pages of every endpoint; each fill reloads it from its endpoint.
int g_nPelvaroSwitchState = 0;

// A failed read counts as off; otherwise the first word is the switch.
int ReadVirtualSpeakersV2Switch()
{
    INT32 block[kShifterWords] = {};
    if (pagehelp::ReadValue(kShifterKey, block, kRawKind, sizeof block) != 0) return 0;
    return block[0];
}

}  // namespace

int CPelvaroHandler::GetSwitchState() { return g_nPelvaroSwitchState; }

void CPelvaroHandler::HideChannelDiagrams()
{
    for (const wchar_t* name : kDiagramNames) {
        if (CxSkinCtrl* diagram = FindControl(name)) diagram->SetVisible(FALSE, FALSE);
    }
}

void CPelvaroHandler::InitUI()
{
    const int channels = spatial::ReadOutputChannelCount();
    const int virtualSpeakers = ReadVirtualSpeakersV2Switch();
    int surround = 0;
    spatial::ReadInt(kSurroundKey, surround, pagehelp::Read::Live);
    // The content is greyed while neither the surround effect nor the second virtual-speaker
    // switch is on.
    ShowGreyContent(surround == 0 && virtualSpeakers == 0);

    int channelCopy = 0;
    spatial::ReadInt(kChannelCopyKey, channelCopy);
    // Any non-zero key value counts as on, so the state is only 0 or 1 after a fill.
    g_nPelvaroSwitchState = channelCopy != 0;
    if (auto* button = dynamic_cast<IxSkinButton*>(FindControl(kSwitchButton)))
        button->SetCheck(g_nPelvaroSwitchState, FALSE);
    if (CxSkinCtrl* off = FindControl(L"Diagram_PV_Off")) off->SetVisible(g_nPelvaroSwitchState == 0, FALSE);
    if (CxSkinCtrl* logo = FindControl(L"Pelvaro_Logo_Image")) logo->EnableWindow(g_nPelvaroSwitchState == 1, FALSE);

    // All three diagrams are hidden first. Only the one for the output count is then shown, and
    // only while on, so a count such as 1 shows none.
    HideChannelDiagrams();
    for (const ChannelDiagram& diagram : kChannelDiagrams) {
        if (diagram.channels != channels) continue;
        if (CxSkinCtrl* control = FindControl(diagram.name)) control->SetVisible(g_nPelvaroSwitchState, FALSE);
    }
    if (m_pWindow != nullptr) m_pWindow->Invalidate(TRUE);
}

int CPelvaroHandler::TogglePelvaro()
{
    // The shared state flips before the write.
    g_nPelvaroSwitchState = !g_nPelvaroSwitchState;
    const int on = g_nPelvaroSwitchState != 0;
    if (pagehelp::WriteInt(kChannelCopyKey, on) != 0) return 0;
    if (on) {
        int gfs = 0;
        spatial::ReadInt(kGfsKey, gfs, pagehelp::Read::Live);
        // Only a non-zero live GFSControl is cleared; a failed clear answers 0.
        if (gfs != 0 && pagehelp::WriteInt(kGfsKey, 0) != 0) return 0;
        return 1;
    }
    // Without channel copy the running surround effect takes "GFSControl" back.
    int surround = 0;
    const bool read = spatial::ReadInt(kSurroundKey, surround, pagehelp::Read::Live);
    // The answer reflects only the surround read; the GFSControl write's answer is not checked.
    if (surround != 0) pagehelp::WriteInt(kGfsKey, surround);
    return read ? 1 : 0;
}

BOOL CPelvaroHandler::IsModified()
{
    for (const wchar_t* key : {kChannelCopyKey, kSurroundKey, L"DevChannelNumControl", kVirtualSpeakersKey}) {
        if (spatial::IsModified(key)) return TRUE;
    }
    return FALSE;
}

int CPelvaroHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == kSwitchButton) {
        // The toggle's answer is not used: InitUI reads the key back, so the page shows what the
        // driver holds.
        TogglePelvaro();
        NotifySettingChanged(kChannelCopyKey, 1);
        InitUI();
    } else if (name == L"ChannelsSetting") {
        OpenEndpointSurroundPanel();
    }
    return 1;
}
