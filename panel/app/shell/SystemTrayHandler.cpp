/*
 * Drives the notification-area popup, whose mute button and volume slider mirror the driver's main
 * outputs, and whose menu forwards commands. RefreshControls reads the state: mute from
 * mainout::AllMuted, and volume from the main window handler's master volume. A click or slider
 * move writes to the driver through mainout. It then asks the main window's handler to refresh its
 * own mute button, volume slider and side panel, so both windows agree. That handler is looked up
 * through the main dialog on every call, and each use allows it to be absent.
 */
#include "shell/SystemTrayHandler.h"

#include "MainOutputs.h"
#include "device/DriverInstance.h"
#include "shell/AppServices.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MainHandler.h"
#include "ui/LayerWnd.h"
#include "ui/SkinButton.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinSlider.h"

CMainHandler* CSystemTrayHandler::MainWindowHandler()
{
    CGlimmoraDlg* main = CGlimmoraDlg::GetMainDialog();
    // Yields null when there is no main dialog or its handler is not a CMainHandler.
    return main != nullptr ? dynamic_cast<CMainHandler*>(main->GetHandler()) : nullptr;
}

void CSystemTrayHandler::InitUI() { RefreshControls(TRUE); }

void CSystemTrayHandler::RefreshControls(int nRedraw)
{
    IDriverInstance* driver = GetDriverInstance();
    // Without a driver or an active main output, both controls are disabled instead of updated.
    const bool active = driver != nullptr && driver->HasActiveMainOutput() != 0;
    if (CxSkinCtrl* mute = FindControl(L"SpeakerMute")) {
        if (!active) {
            mute->EnableWindow(FALSE, FALSE);
        } else if (auto* button = dynamic_cast<IxSkinButton*>(mute)) {
            button->SetCheck(mainout::AllMuted(driver), TRUE);
        }
        if (nRedraw) mute->Invalidate(FALSE);
    }
    if (CxSkinCtrl* volume = FindControl(L"SpeakerVol")) {
        if (!active) {
            volume->EnableWindow(FALSE, FALSE);
        } else if (auto* slider = dynamic_cast<IxSkinSlider*>(volume)) {
            CMainHandler* main = MainWindowHandler();
            // The slider runs 0..100: a master volume of 0.5 shows as 50.
            slider->SetPos(main != nullptr ? main->GetMasterVolume() * 100.0f : 0.0f, TRUE);
        }
        if (nRedraw) volume->Invalidate(FALSE);
    }
}

int CSystemTrayHandler::OnButtonClicked(const std::wstring& name)
{
    // Every name reports handled; only SpeakerMute acts.
    if (name != L"SpeakerMute") return 1;
    IDriverInstance* driver = GetDriverInstance();
    // Toggles: fully muted unmutes, and partly muted becomes fully muted.
    mainout::WriteMuteAll(driver, mainout::AllMuted(driver) ? 0 : 1);
    if (CMainHandler* main = MainWindowHandler()) {
        main->RefreshMuteButton();
        main->RefreshSidePanel();
    }
    return 1;
}

int CSystemTrayHandler::OnSliderChanged(const std::wstring&, float fPos, int)
{
    CMainHandler* main = MainWindowHandler();
    const float master = main != nullptr ? main->GetMasterVolume() : 0.0f;
    // The driver moves volumes by a difference, not to a position. For example, slider 70 with
    // master 0.5 moves by +0.2. Without a main handler the master counts as 0.
    mainout::MoveVolumesBy(GetDriverInstance(), fPos / 100.0f - master);
    if (main != nullptr) {
        main->RefreshVolumeSlider();
        main->RefreshSidePanel();
    }
    return 1;
}

void CSystemTrayHandler::OnMenuCommand(const std::wstring&, int, const std::wstring& item)
{
    auto* main = dynamic_cast<CMainHandler*>(GetMainHandler());
    if (item == L"OpenMainWnd") {
        if (main != nullptr) main->RestoreWindow();
    } else if (item == L"VolumeControl") {
        AppServices().LaunchWindowsTool(WindowsTool::VolumeMixer);
    } else if (item == L"WindowMediaPlayer") {
        AppServices().LaunchWindowsTool(WindowsTool::MediaPlayer);
    } else if (item == L"SoundRecorder") {
        AppServices().LaunchWindowsTool(WindowsTool::SoundRecorder);
    } else if (item == L"MultimediaProperties") {
        AppServices().LaunchWindowsTool(WindowsTool::SoundControlPanel);
    } else if (item == L"ASIO") {
        if (main != nullptr) main->ShowAsioPanel();
    } else if (item == L"Settings") {
        if (m_pWindow != nullptr) m_pWindow->PostMessage(WM_COMMAND, ID_SETTINGS, 0);
    } else if (item == L"AppClose") {
        // The main window shows while the program closes.
        if (main != nullptr) {
            main->RestoreWindow();
            // The main handler hears the exit first; the posted ID_EXIT is then handled after this
            // call returns.
            main->OnDeviceEvent(0, static_cast<int>(ID_EXIT));
        }
        if (m_pWindow != nullptr) m_pWindow->PostMessage(WM_COMMAND, ID_EXIT, 0);
    }
}
