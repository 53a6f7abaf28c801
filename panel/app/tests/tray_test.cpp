// The notification-area icon as a user meets it: the icon with its tip, the volume popup of a
// left click, the command menu of a right click, closing the window to the icon and back.
#include <string>
#include <vector>

#include "shell/MainHandler.h"
#include "shell/SystemTrayHandler.h"
#include "shell_window_fixture.h"
#include "ui/SkinButton.h"
#include "ui/SkinMenu.h"
#include "ui/SkinSlider.h"

using namespace shelltest;

namespace {

std::vector<std::wstring> ItemNames(CxSkinMenu* menu)
{
    std::vector<std::wstring> names;
    for (int i = 0; IxSkinMenuItem* item = menu->GetItem(i); ++i)
        names.push_back(item->GetName());
    return names;
}

bool Contains(const std::vector<std::wstring>& names, const std::wstring& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

using TrayTest = ShellWindowTest;

}  // namespace

TEST(TrayPlacement, PopupSitsAgainstTheIconAndStaysOnTheScreen)
{
    const SIZE popup{180, 44};
    const struct {
        RECT icon;
        int edge;
        POINT at;
    } cases[] = {
        {{900, 740, 916, 756}, kTaskbarBottom, {818, 694}},  // above the icon, 2 pixels off
        {{900, 4, 916, 20}, kTaskbarTop, {818, 22}},         // below it with the taskbar at the top
        {{4, 300, 20, 316}, kTaskbarLeft, {1, 254}},         // would stick out on the left
        {{1016, 300, 1024, 316}, kTaskbarRight, {1024 - 1 - 180, 254}},
    };
    for (const auto& c : cases) {
        const POINT at = TrayPopupPosition(c.icon, c.edge, popup, 1024);
        EXPECT_EQ(at.x, c.at.x) << c.edge;
        EXPECT_EQ(at.y, c.at.y) << c.edge;
    }
}

TEST(TrayPlacement, TaskbarEdgeFromItsRectangle)
{
    EXPECT_EQ(TaskbarEdgeOf(RECT{0, 0, 40, 768}, 1024, 768), kTaskbarLeft);
    EXPECT_EQ(TaskbarEdgeOf(RECT{0, 0, 1024, 30}, 1024, 768), kTaskbarTop);
    EXPECT_EQ(TaskbarEdgeOf(RECT{0, 738, 1024, 768}, 1024, 768), kTaskbarBottom);
    EXPECT_EQ(TaskbarEdgeOf(RECT{984, 0, 1024, 768}, 1024, 768), kTaskbarRight);
}

TEST(TrayIcon, ATipLongerThanTheNotificationAreaHoldsIsCut)
{
    std::wstring tip;
    SetNotifyIconFunction([&](DWORD, NOTIFYICONDATAW* data) {
        tip = data->szTip;
        return TRUE;
    });
    {
        CSystemTray tray;
        EXPECT_TRUE(tray.Create(nullptr, WM_APP + 5, std::wstring(200, L'x'), nullptr, TRAY_ICON_ID));
        EXPECT_EQ(tip.size(), 127u);
    }
    SetNotifyIconFunction(nullptr);
}

TEST_F(TrayTest, TheIconIsAddedWithItsTipAndGoesAndComesBack)
{
    ASSERT_NE(Tray(), nullptr);
    ASSERT_EQ(notifyCalls.size(), 1u);
    const NotifyCall& added = notifyCalls[0];
    EXPECT_EQ(added.message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(added.id, TRAY_ICON_ID);
    EXPECT_EQ(added.flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(added.callbackMessage, ::RegisterWindowMessageW(L"Glimmora tray notification"));
    EXPECT_EQ(added.window, Tray()->GetSafeHwnd());  // the notifications come to the icon's own window
    EXPECT_EQ(added.tip, L"Qyx Klenora audio");

    dialog->ShowTrayIcon(0);
    dialog->ShowTrayIcon(1);
    ASSERT_EQ(notifyCalls.size(), 3u);
    EXPECT_EQ(notifyCalls[1].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(notifyCalls[2].message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(notifyCalls[2].tip, L"Qyx Klenora audio");

    // The closing window takes its icon with it.
    dialog->SendMessage(WM_COMMAND, ID_CLOSE_NOW, 0);
    EXPECT_EQ(notifyCalls.back().message, static_cast<DWORD>(NIM_DELETE));
}

TEST_F(TrayTest, LeftClickOpensTheVolumePopupAgainstTheIconAfterTheDelay)
{
    SetVolume(1, 0.6f);
    SetVolume(7, 0.3f);
    SetVolume(4, 0.3f);
    TrayEvent(WM_LBUTTONDOWN);
    TrayEvent(WM_LBUTTONUP);
    EXPECT_TRUE(Tray()->IsPopupTimerRunning());
    EXPECT_EQ(Tray()->GetPopup(), nullptr);
    // The icon is looked for by the tip it was given, not by the window title.
    ASSERT_FALSE(lookedUpNames.empty());
    EXPECT_EQ(lookedUpNames.back(), L"Qyx Klenora audio");

    clock.Advance(kTrayPopupDelayMs - 1);
    EXPECT_EQ(Tray()->GetPopup(), nullptr);
    clock.Advance(1);
    CxSkinDialog* popup = Tray()->GetPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(Tray()->IsPopupTimerRunning());
    EXPECT_TRUE(popup->IsWindowVisible());
    EXPECT_NE(dynamic_cast<CSystemTrayHandler*>(popup->GetHandler()), nullptr);
    CRect window;
    popup->GetWindowRect(&window);
    EXPECT_EQ(window.left, 908 - 90);
    EXPECT_EQ(window.bottom, 740 - 2);

    // The slider shows the loudest main output; the thumb and its ring are drawn there.
    auto* slider = dynamic_cast<IxSkinSlider*>(FindNamed(popup->GetLayerPart(), L"SpeakerVol"));
    ASSERT_NE(slider, nullptr);
    EXPECT_NEAR(slider->GetPos(), 60.0f, 1.0f);
    const RECT sliderArea{44, 15, 170, 29};
    EXPECT_GT(CountPixels(*popup, sliderArea, LightText), 20) << "no slider thumb";
    EXPECT_GT(CountPixels(*popup, sliderArea, Accent), 10) << "no thumb ring";
    EXPECT_GT(CountPixels(*popup, RECT{8, 8, 36, 36}, LightText), 10) << "no mute button";
}

TEST_F(TrayTest, ADoubleClickRestoresTheWindowInsteadOfOpeningThePopup)
{
    dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);  // closing the window hides it to the icon
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_NE(dialog->GetSafeHwnd(), nullptr);

    TrayEvent(WM_LBUTTONDOWN);
    TrayEvent(WM_LBUTTONUP);
    TrayEvent(WM_LBUTTONDBLCLK);
    EXPECT_FALSE(Tray()->IsPopupTimerRunning());
    EXPECT_TRUE(dialog->IsWindowVisible());
    uitest::PumpPending();
    EXPECT_EQ(Tray()->GetPopup(), nullptr);
}

// What a second start hands over: flags up to 16 are applied, anything else only restores.
// The window's close button hides the window to the notification area while the icon is on
// and ends the program when it is off; the minimise button minimises. The main window is told
// with its commands.
TEST_F(TrayTest, TheWindowButtonsHideMinimiseOrEndTheProgram)
{
    const struct {
        const wchar_t* button;
        int trayOn;
        UINT command;
    } rows[] = {{L"BtnClose", 1, ID_HIDE}, {L"BtnClose", 0, ID_EXIT}, {L"BtnMinimize", 1, ID_MINIMIZE}};
    uitest::PumpPending();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.trayOn);
        settings->SystemTray = row.trayOn;
        CxSkinCtrl* button = FindNamed(dialog->GetLayerPart(), row.button);
        ASSERT_NE(button, nullptr);
        uitest::SendClick(*dialog, *button);
        std::vector<UINT> commands;
        MSG message;
        while (::PeekMessageW(&message, dialog->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE))
            commands.push_back(LOWORD(message.wParam));
        EXPECT_EQ(commands, std::vector<UINT>{row.command});
    }
}

TEST_F(TrayTest, ASecondStartsMessageAppliesItsFlagsOrOnlyRestoresTheWindow)
{
    const UINT instanceMessage = App().GetInstanceMessage();
    dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
    ASSERT_FALSE(dialog->IsWindowVisible());
    // "/d /u /i" together: above 16, so the window only comes back.
    dialog->SendMessage(instanceMessage, CMDFLAG_NO_DEVICE_OK | CMDFLAG_DELETE_DATA | CMDFLAG_REINITIALISE, 0);
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(App().dataFilesDeleted, 0);
    EXPECT_EQ(App().commandFlags, 0u);
    EXPECT_FALSE(::GetWindowLongPtrW(dialog->GetSafeHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // "/u" alone: the running program deletes the data files.
    dialog->SendMessage(instanceMessage, CMDFLAG_DELETE_DATA, 0);
    EXPECT_EQ(App().dataFilesDeleted, 1);
    EXPECT_EQ(App().commandFlags, static_cast<DWORD>(CMDFLAG_DELETE_DATA));
}

TEST_F(TrayTest, PopupMuteAndVolumeActOnEveryMainOutput)
{
    TrayEvent(WM_LBUTTONDOWN);
    TrayEvent(WM_LBUTTONUP);
    PopupDelayPassed();
    ASSERT_NE(Tray()->GetPopup(), nullptr);
    IHandler* handler = Tray()->GetPopup()->GetHandler();
    auto* mute = dynamic_cast<IxSkinButton*>(FindNamed(Tray()->GetPopup()->GetLayerPart(), L"SpeakerMute"));
    ASSERT_NE(mute, nullptr);

    // Speakers muted, headphones not: the button shows unmuted and a click mutes all.
    SetMuted(1, 1);
    SetMuted(7, 0);
    SetMuted(4, 1);
    Tray()->RefreshPopup();
    EXPECT_EQ(mute->GetCheck(), 0);
    handler->OnButtonClicked(L"SpeakerMute");
    for (int type : {1, 7, 4})
        EXPECT_EQ(Muted(type), 1) << type;
    // All muted: a click unmutes all.
    Tray()->RefreshPopup();
    EXPECT_EQ(mute->GetCheck(), 1);
    handler->OnButtonClicked(L"SpeakerMute");
    for (int type : {1, 7, 4})
        EXPECT_EQ(Muted(type), 0) << type;

    // From master 0.5 to 0.7: each output moves by as much, kept within 0..1.
    SetVolume(1, 0.5f);
    SetVolume(7, 0.45f);
    SetVolume(4, 0.2f);
    handler->OnSliderChanged(L"SpeakerVol", 70.0f, 0);
    EXPECT_NEAR(Volume(1), 0.7f, 0.01f);
    EXPECT_NEAR(Volume(7), 0.65f, 0.01f);
    EXPECT_NEAR(Volume(4), 0.4f, 0.01f);
    // Down to 0.2: the quietest output stops at 0, the others keep their distances.
    handler->OnSliderChanged(L"SpeakerVol", 20.0f, 1);
    EXPECT_NEAR(Volume(1), 0.2f, 0.01f);
    EXPECT_NEAR(Volume(7), 0.15f, 0.01f);
    EXPECT_NEAR(Volume(4), 0.0f, 0.01f);
    // The main window's slider follows.
    auto* mainSlider = dynamic_cast<IxSkinSlider*>(FindNamed(dialog->GetLayerPart(), L"SpeakerVol"));
    ASSERT_NE(mainSlider, nullptr);
    EXPECT_NEAR(mainSlider->GetPos(), 20.0f, 1.0f);
}

TEST_F(TrayTest, RightClickOpensTheCommandMenuAboveTheIcon)
{
    TrayEvent(WM_RBUTTONDOWN);
    TrayEvent(WM_RBUTTONUP);
    CxSkinMenu* menu = Tray()->GetMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsWindowVisible());
    EXPECT_EQ(menu->GetTrackingAlign(), kAlignAbove);
    const std::vector<std::wstring> names = ItemNames(menu);
    for (const wchar_t* name : {L"OpenMainWnd", L"VolumeControl", L"MultimediaProperties", L"SoundRecorder",
                                L"WindowMediaPlayer", L"ASIO", L"Settings", L"AppClose"})
        EXPECT_TRUE(Contains(names, name)) << std::wstring(name);
    EXPECT_EQ(menu->GetItem(0)->GetText(), L"Open Qyx Klenora");
    CRect window;
    menu->GetWindowRect(&window);
    EXPECT_LE(window.bottom, 740);
    uitest::PumpPending();
    EXPECT_GT(CountPixels(*menu, CRect(CPoint(0, 0), menu->GetMenuSize()), LightText), 100) << "no item texts";

    // A second right click replaces the menu.
    TrayEvent(WM_RBUTTONDOWN);
    TrayEvent(WM_RBUTTONUP);
    EXPECT_NE(Tray()->GetMenu(), nullptr);
}

TEST_F(TrayTest, TheMenuDrawsALineBetweenItsGroupsOfCommands)
{
    TrayEvent(WM_RBUTTONDOWN);
    TrayEvent(WM_RBUTTONUP);
    CxSkinMenu* menu = Tray()->GetMenu();
    ASSERT_NE(menu, nullptr);
    uitest::PumpPending();
    // The separators are the unnamed items: after "open" and before "settings".
    int separators = 0;
    for (int i = 0; IxSkinMenuItem* item = menu->GetItem(i); ++i) {
        if (!item->GetName().empty()) continue;
        ++separators;
        const RECT rect = item->GetRect();
        EXPECT_GE(rect.bottom - rect.top, 3) << "separator " << i << " takes no room";
        // The line in the skin's edge colour, across most of the item.
        const int line =
            CountPixels(*menu, rect, [](int r, int g, int b) { return NearColour(r, g, b, 58, 70, 88, 8); });
        EXPECT_GT(line, (rect.right - rect.left) / 2) << "separator " << i << " is not drawn";
    }
    EXPECT_EQ(separators, 2);
}

TEST_F(TrayTest, ChoosingAMenuItemStartsItsWindowsTool)
{
    TrayEvent(WM_RBUTTONDOWN);
    TrayEvent(WM_RBUTTONUP);
    CxSkinMenu* menu = Tray()->GetMenu();
    ASSERT_NE(menu, nullptr);
    int index = -1;
    for (int i = 0; IxSkinMenuItem* item = menu->GetItem(i); ++i) {
        if (item->GetName() == L"MultimediaProperties") index = i;
    }
    ASSERT_GE(index, 0);
    const CPoint centre = CRect(menu->GetItem(index)->GetRect()).CenterPoint();
    menu->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(centre.x, centre.y));
    menu->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    uitest::PumpPending();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], L"control.exe mmsys.cpl");
}

TEST_F(TrayTest, MenuCommandsReachTheToolsAndTheMainWindow)
{
    CSystemTrayHandler handler;
    handler.SetWindow(dialog->GetLayerPart());
    const int code = GetWindowsVersionCode();
    handler.OnMenuCommand(L"", 0, L"VolumeControl");
    handler.OnMenuCommand(L"", 0, L"WindowMediaPlayer");
    handler.OnMenuCommand(L"", 0, L"SoundRecorder");
    handler.OnMenuCommand(L"", 0, L"NoSuchItem");
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_EQ(launched[0], code == 7 || (code >= 9 && code <= 12) ? L"sndvol.exe" : L"sndvol32.exe");
    EXPECT_EQ(launched[1], L"wmplayer.exe");
    if (code == 12) {
        EXPECT_EQ(launched[2], ProgramFolder() + L"/SoundRecorder/Recorder.exe");
    }

    // "Settings" and "AppClose" are the main window's commands, posted to it.
    const auto takeCommand = [&](UINT id) {
        MSG message;
        bool found = false;
        while (::PeekMessageW(&message, dialog->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE))
            found = found || LOWORD(message.wParam) == id;
        return found;
    };
    handler.OnMenuCommand(L"", 0, L"Settings");
    EXPECT_TRUE(takeCommand(ID_SETTINGS));
    dialog->ShowWindow(SW_HIDE);
    handler.OnMenuCommand(L"", 0, L"AppClose");
    MSG message;
    std::vector<UINT> commands;
    while (::PeekMessageW(&message, dialog->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE))
        commands.push_back(LOWORD(message.wParam));
    // The window is shown again before the exit command.
    EXPECT_EQ(commands, (std::vector<UINT>{ID_RESTORE, ID_EXIT}));
}

TEST_F(TrayTest, PopupsCloseWhenTheWindowMovesOffScreen)
{
    TrayEvent(WM_LBUTTONDOWN);
    TrayEvent(WM_LBUTTONUP);
    PopupDelayPassed();
    TrayEvent(WM_RBUTTONDOWN);
    TrayEvent(WM_RBUTTONUP);
    ASSERT_NE(Tray()->GetPopup(), nullptr);
    ASSERT_NE(Tray()->GetMenu(), nullptr);
    const HWND popup = Tray()->GetPopup()->GetSafeHwnd();
    const HWND menu = Tray()->GetMenu()->GetSafeHwnd();

    dialog->SetWindowPos(nullptr, -32000, -32000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    uitest::PumpPending();
    EXPECT_EQ(Tray()->GetPopup(), nullptr);
    EXPECT_EQ(Tray()->GetMenu(), nullptr);
    // Destroyed as windows, not only told they were.
    EXPECT_FALSE(::IsWindow(popup));
    EXPECT_FALSE(::IsWindow(menu));
}

namespace {

// The built-in product without the ASIO driver's feature bit.
struct TrayWithoutAsioTest : ShellWindowTest {
    std::wstring Scenario() const override
    {
        return OneSpeakerProduct(L"DirectXVersion=DirectX 12\n", L"0x013860CE,0xC0,0x1");
    }
};

}  // namespace

TEST_F(TrayWithoutAsioTest, TheMenuHasNoAsioItem)
{
    ASSERT_EQ(driver->IsAsioSupported(), 0);
    TrayEvent(WM_RBUTTONDOWN);
    TrayEvent(WM_RBUTTONUP);
    ASSERT_NE(Tray()->GetMenu(), nullptr);
    const std::vector<std::wstring> names = ItemNames(Tray()->GetMenu());
    EXPECT_FALSE(Contains(names, L"ASIO"));
    EXPECT_TRUE(Contains(names, L"Settings"));
}
