/*
 * Runs the microphone page, which has two parts: an echo with a level slider, and a voice changer
 * with four voice buttons. Each part is shown only when the driver reports its feature. ReadState
 * loads both switches and their values into members, and UpdateControls pushes them to the
 * controls, hiding or moving a part whose feature is missing. The click and slider handlers write
 * the driver key before updating the member. ToggleSwitch keeps the two parts from being on
 * together, and turning the voice changer off plays a sample through the main handler's speaker
 * test player, from which OnClose detaches this page.
 */
#include "handlers/effects/MicInKaraokeHandler.h"

#include <iterator>

#include "handlers/endpoint/HandlerDefaults.h"
#include "shell/MainHandler.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinCtrl.h"

namespace {

const wchar_t kEchoSwitchKey[] = L"Enable_MICECHO";
const wchar_t kEchoLevelKey[] = L"MICECHO_Level";
const wchar_t kOrlindeSwitchKey[] = L"Enable_ORLINDE";
const wchar_t kOrlindeSelectionKey[] = L"Orlinde_Selection";

const wchar_t kEchoCanvas[] = L"CanvasMicEcho";
const wchar_t kEchoSwitch[] = L"BtnEnableMircophoneEffects";
const wchar_t kEchoSlider[] = L"EchoLevel";
const wchar_t kEchoReset[] = L"BtnMEReset";
const wchar_t kEchoLogo[] = L"MicEcho_Logo";
const wchar_t* const EchoLevelLabels[] = {L"Tick", L"Low", L"Defaul", L"High"};

const wchar_t kOrlindeCanvas[] = L"CanvasOrlinde";
const wchar_t kOrlindeSwitch[] = L"BtnEnableOrlinde";
const wchar_t kOrlindeLogo[] = L"Orlinde_Logo";
// Position = voice number: 0 monster, 1 cartoon, 2 man, 3 woman.
const wchar_t* const OrlindeButtons[] = {L"BtnMonster", L"BtnCartoon", L"BtnMan", L"BtnWoman"};

// The plain voice sample played when the voice changer goes off.
constexpr int kPlainVoiceSound = 10;

}  // namespace

// Each part's defaults are applied only when asked for, keyed on that part's switch key.
void CMicInKaraokeHandler::ApplyDefaults(int endpointType, int echoWanted, int orlindeWanted)
{
    if (echoWanted) {
        ApplyDefaultsIfUnset(endpointType, kEchoSwitchKey, {{kEchoSwitchKey, 0}, {kEchoLevelKey, 0}});
    }
    if (orlindeWanted) {
        ApplyDefaultsIfUnset(endpointType, kOrlindeSwitchKey, {{kOrlindeSwitchKey, 0}, {kOrlindeSelectionKey, 0}});
    }
}

void CMicInKaraokeHandler::ReadState()
{
    // The support flags govern every later read and fill; a part without support keeps its
    // previous member values.
    m_echoSupported = IsFeatureSupported(L"SingingEcho");
    m_orlindeSupported = IsFeatureSupported(L"Orlinde");
    if (m_echoSupported) {
        int enabled = 0, level = 0;
        ReadInt(kEchoSwitchKey, enabled);
        ReadInt(kEchoLevelKey, level, kValueInt);
        m_echoEnabled = enabled;
        m_echoLevel = static_cast<float>(level);
    }
    if (m_orlindeSupported) {
        int enabled = 0, selection = 0;
        ReadInt(kOrlindeSwitchKey, enabled);
        ReadInt(kOrlindeSelectionKey, selection);
        m_orlindeEnabled = enabled;
        m_orlindeSelection = selection;
    }
}

void CMicInKaraokeHandler::UpdateControls(bool echo, bool orlinde)
{
    if (echo) {
        if (m_echoSupported) {
            SetCheck(kEchoSwitch, m_echoEnabled);
            SetSliderPos(kEchoSlider, m_echoLevel);
            SetEnabled(kEchoSlider, m_echoEnabled);
            SetEnabled(kEchoReset, m_echoEnabled);
            for (const wchar_t* label : EchoLevelLabels)
                SetEnabled(label, m_echoEnabled);
        } else {
            // An unsupported echo part is hidden and counted as off, which the logo updates below
            // rely on.
            SetVisible(kEchoCanvas, FALSE, TRUE);
            m_echoEnabled = 0;
        }
    }
    CxSkinCtrl* orlindeCanvas = FindControl(kOrlindeCanvas);
    // The voice changer part is skipped when its canvas is missing, but the logos are still
    // updated.
    if (orlinde && orlindeCanvas != nullptr) {
        if (m_orlindeSupported) {
            CxSkinCtrl* echoCanvas = FindControl(kEchoCanvas);
            if (!m_echoSupported && echoCanvas != nullptr) {
                // The voice changer takes the place of the hidden echo part.
                RECT echoRect{}, orlindeRect{};
                echoCanvas->GetWindowRect(&echoRect);
                orlindeCanvas->GetWindowRect(&orlindeRect);
                // Only a canvas lying below the echo part moves up, and it keeps its height. For
                // example, a canvas from 300 to 380 with the echo at 120 ends up at 120 to 200.
                if (orlindeRect.top > echoRect.top) {
                    const LONG height = orlindeRect.bottom - orlindeRect.top;
                    orlindeRect.top = echoRect.top;
                    orlindeRect.bottom = echoRect.top + height;
                    orlindeCanvas->MoveWindow(orlindeRect, FALSE);
                }
            }
            SetCheck(kOrlindeSwitch, m_orlindeEnabled);
            // All four voice buttons follow the switch, and only the one at m_orlindeSelection is
            // checked in its group; a selection outside 0 to 3 checks none.
            for (int voice = 0; voice < static_cast<int>(std::size(OrlindeButtons)); ++voice) {
                SetEnabled(OrlindeButtons[voice], m_orlindeEnabled);
                if (voice != m_orlindeSelection) continue;
                if (auto* radio = dynamic_cast<CxSkinRadioButton*>(FindControl(OrlindeButtons[voice])))
                    radio->CheckInGroup(TRUE);
            }
        } else {
            m_orlindeEnabled = 0;
        }
        orlindeCanvas->SetVisible(m_orlindeSupported ? TRUE : FALSE, TRUE);
    }
    SetEnabled(kOrlindeLogo, m_orlindeEnabled);
    SetVisible(kOrlindeLogo, m_orlindeEnabled, TRUE);
    SetEnabled(kEchoLogo, m_echoEnabled);
    // The echo logo is visible whenever the voice changer is off; m_echoEnabled only sets its
    // enabled state.
    SetVisible(kEchoLogo, m_orlindeEnabled == 0, TRUE);
}

void CMicInKaraokeHandler::InitUI()
{
    ReadState();
    UpdateControls(true, true);
    Repaint();
}

void CMicInKaraokeHandler::OnClose()
{
    // The player outlives the page: it must not report to a handler that is gone.
    auto* main = dynamic_cast<IMainHandler*>(GetMainHandler());
    if (main != nullptr && main->GetSpeakerTest().GetListener() == this) main->GetSpeakerTest().SetListener(nullptr);
}

void CMicInKaraokeHandler::NotifySwitches()
{
    // Both switch keys are announced, voice changer first, since one toggle can change both.
    Notify(kOrlindeSwitchKey, 1);
    Notify(kEchoSwitchKey, 1);
}

int CMicInKaraokeHandler::ToggleMicEcho() { return ToggleSwitch(true); }

int CMicInKaraokeHandler::ToggleOrlinde() { return ToggleSwitch(false); }

int CMicInKaraokeHandler::ToggleSwitch(bool echo)
{
    int& mine = echo ? m_echoEnabled : m_orlindeEnabled;
    const wchar_t* myKey = echo ? kEchoSwitchKey : kOrlindeSwitchKey;
    mine = mine == 0 ? 1 : 0;
    // Never both on: the other one goes off in the driver first.
    if (mine && (echo ? m_orlindeSupported : m_echoSupported)) {
        (echo ? m_orlindeEnabled : m_echoEnabled) = 0;
        // The other part's member is cleared before its write, and that write's answer is not
        // checked.
        WriteInt(echo ? kOrlindeSwitchKey : kEchoSwitchKey, 0);
    }
    int result = 1;
    if (WriteInt(myKey, mine) == 0) {
        // Only the voice changer going off plays the plain voice.
        if (!echo && mine == 0) PlayPlainVoice();
        // The other part needs a refresh only when this one went on.
        if (echo) {
            UpdateControls(true, mine != 0);
        } else {
            UpdateControls(mine != 0, true);
        }
        Repaint();
    } else {
        // A failed write leaves this part off and unchecked and returns 0. The other part stays
        // cleared from above, and both switches are still announced.
        mine = 0;
        SetCheck(echo ? kEchoSwitch : kOrlindeSwitch, 0, TRUE);
        result = 0;
    }
    NotifySwitches();
    return result;
}

void CMicInKaraokeHandler::PlayPlainVoice()
{
    // The plain voice lets the user hear the difference; its progress calls are ignored.
    auto* main = dynamic_cast<IMainHandler*>(GetMainHandler());
    if (main == nullptr) return;
    CSpeakerTestSequencer& player = main->GetSpeakerTest();
    // Registering this page as listener is why OnClose must detach it.
    player.SetListener(this);
    player.PlayChannel(kPlainVoiceSound);
}

int CMicInKaraokeHandler::SetEchoLevel(float position)
{
    // The driver gets the truncated level, while m_echoLevel keeps the exact slider position; the
    // key is announced by OnSliderChanged, not here.
    if (WriteInt(kEchoLevelKey, TruncatePosition(position), kValueInt) != 0) return 0;
    m_echoLevel = position;
    return 1;
}

int CMicInKaraokeHandler::SetOrlinde(int voice)
{
    if (WriteInt(kOrlindeSelectionKey, voice) != 0) return 0;
    m_orlindeSelection = voice;
    return 1;
}

int CMicInKaraokeHandler::ResetEcho()
{
    // Resetting writes the key and moves the slider without announcing the key.
    if (WriteInt(kEchoLevelKey, 0, kValueInt) != 0) return 0;
    m_echoLevel = 0;
    SetSliderPos(kEchoSlider, 0, TRUE);
    SetEnabled(kEchoSlider, m_echoEnabled);
    return 1;
}

int CMicInKaraokeHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == kEchoSwitch) return ToggleMicEcho();
    if (name == kOrlindeSwitch) return ToggleOrlinde();
    if (name == kEchoReset) return ResetEcho();
    // A voice button's index in OrlindeButtons is the selection written; unknown names answer 0.
    for (int voice = 0; voice < static_cast<int>(std::size(OrlindeButtons)); ++voice) {
        if (name == OrlindeButtons[voice]) return SetOrlinde(voice);
    }
    return 0;
}

int CMicInKaraokeHandler::OnSliderChanged(const std::wstring& name, float position, int final)
{
    const int result = name == kEchoSlider ? SetEchoLevel(position) : 0;
    // The level key is announced once the drag ends (final is 1), whatever the write answered.
    if (final == 1) Notify(kEchoLevelKey, 0);
    return result;
}

BOOL CMicInKaraokeHandler::IsModified()
{
    bool modified = false;
    // Support is asked of the driver again rather than read from the members, so the answer does
    // not depend on ReadState having run.
    if (IsFeatureSupported(L"SingingEcho")) {
        int live = 0;
        modified = DiffersFromCache(kEchoSwitchKey, kValueSwitch, &live);
        // The level counts only while the live echo switch is on.
        if (!modified && live != 0) modified = DiffersFromCache(kEchoLevelKey);
        if (modified) return TRUE;
    }
    // Reaching here, modified is always false, so an unsupported voice changer answers FALSE.
    if (!IsFeatureSupported(L"Orlinde")) return modified ? TRUE : FALSE;
    int live = 0;
    if (DiffersFromCache(kOrlindeSwitchKey, kValueSwitch, &live)) return TRUE;
    if (live == 0) return FALSE;
    return DiffersFromCache(kOrlindeSelectionKey) ? TRUE : FALSE;
}
