// The notification-area icon's fixed values as the shell receives them: the icon's id and data
// size, the flags of each call, the hidden window, the popup's timer id and delay, the close
// message's number, and what each mouse notification does.
#include <string>
#include <vector>

#include "shell/MainHandler.h"
#include "shell_window_fixture.h"
#include "ui/SkinMenu.h"

using namespace shelltest;

namespace {

using TrayRulesTest = ShellWindowTest;

// The numbers the shell and the program's own windows know the icon by.
constexpr UINT kIconId = 484;
constexpr UINT kIconDataSize = 976;
constexpr UINT_PTR kPopupTimerId = 3456;
constexpr DWORD kPopupDelayMs = 300;
constexpr UINT kClosePopupsMessage = 1136;
constexpr int kMenuAbove = 1;
constexpr int kMenuBelow = 2;

}  // namespace

TEST_F(TrayRulesTest, TheIconIsAddedWithItsIdAndTheWholeDataRecord)
{
    std::vector<DWORD> sizes;
    SetNotifyIconFunction([&](DWORD message, NOTIFYICONDATAW* data) {
        notifyCalls.push_back({message, data->uID, data->uFlags, data->uCallbackMessage, data->hWnd, data->szTip});
        sizes.push_back(data->cbSize);
        return TRUE;
    });
    ASSERT_EQ(notifyCalls.size(), 1u);
    EXPECT_EQ(notifyCalls[0].id, kIconId);

    // Each call of the icon, with the flags it carries.
    const HICON other = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32516));
    const struct {
        const char* step;
        std::function<void()> act;
        DWORD message;
        UINT flags;
    } rows[] = {
        {"hide", [&] { Tray()->HideIcon(); }, NIM_DELETE, NIF_ICON},
        {"show", [&] { Tray()->ShowIcon(); }, NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP},
        {"new icon", [&] { Tray()->SetIcon(other); }, NIM_MODIFY, NIF_ICON},
        {"remove", [&] { Tray()->RemoveIcon(); }, NIM_DELETE, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        notifyCalls.clear();
        sizes.clear();
        row.act();
        ASSERT_EQ(notifyCalls.size(), 1u);
        EXPECT_EQ(notifyCalls[0].message, row.message);
        EXPECT_EQ(notifyCalls[0].flags, row.flags);
        EXPECT_EQ(notifyCalls[0].id, kIconId);
        EXPECT_EQ(sizes[0], kIconDataSize);
    }
    EXPECT_EQ(Tray()->GetIconData().hIcon, other);
    // Removed, the icon takes no further call.
    notifyCalls.clear();
    Tray()->HideIcon();
    Tray()->ShowIcon();
    Tray()->SetIcon(other);
    EXPECT_TRUE(notifyCalls.empty());
}

// The icon's messages come to a hidden popup window of its own, or to the window it is given.
TEST_F(TrayRulesTest, TheIconsWindowIsASmallHiddenPopupUnlessAWindowIsGiven)
{
    const HWND own = Tray()->GetSafeHwnd();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(::GetWindowLongW(own, GWL_STYLE) & WS_POPUP, 0);
    EXPECT_FALSE(::IsWindowVisible(own));
    EXPECT_EQ(::GetParent(own), nullptr);
    RECT rect{};
    ::GetWindowRect(own, &rect);
    EXPECT_EQ(rect.right - rect.left, 10);
    EXPECT_EQ(rect.bottom - rect.top, 10);

    HWND given = nullptr;
    SetNotifyIconFunction([&](DWORD, NOTIFYICONDATAW* data) {
        given = data->hWnd;
        return TRUE;
    });
    CSystemTray tray;
    ASSERT_TRUE(tray.Create(dialog.get(), WM_APP + 7, L"tip", nullptr, kIconId));
    EXPECT_EQ(given, dialog->GetSafeHwnd());
}

// A left click opens the popup on the timer of its own id after 300 ms; a right press, a
// click of another icon or a release without a press open nothing.
TEST_F(TrayRulesTest, ThePopupWaitsForItsOwnTimer)
{
    TrayEvent(WM_LBUTTONDOWN);
    TrayEvent(WM_LBUTTONUP);
    clock.Advance(kPopupDelayMs - 1);
    EXPECT_EQ(Tray()->GetPopup(), nullptr);
    clock.Advance(1);
    EXPECT_NE(Tray()->GetPopup(), nullptr);

    // The timer's id is what opens it.
    Tray()->PostClosePopups();
    uitest::PumpPending();
    ASSERT_EQ(Tray()->GetPopup(), nullptr);
    Tray()->SendMessage(WM_TIMER, kPopupTimerId + 1, 0);
    EXPECT_EQ(Tray()->GetPopup(), nullptr);
    Tray()->SendMessage(WM_TIMER, kPopupTimerId, 0);
    EXPECT_NE(Tray()->GetPopup(), nullptr);
    Tray()->PostClosePopups();
    uitest::PumpPending();

    const UINT callback = ::RegisterWindowMessageW(L"Glimmora tray notification");
    const struct {
        const char* step;
        std::vector<std::pair<UINT, UINT>> events;  // icon id, mouse message
    } rows[] = {
        {"right press after a click", {{kIconId, WM_LBUTTONDOWN}, {kIconId, WM_LBUTTONUP}, {kIconId, WM_RBUTTONDOWN}}},
        {"another icon", {{kIconId + 1, WM_LBUTTONDOWN}, {kIconId + 1, WM_LBUTTONUP}}},
        {"release without a press", {{kIconId, WM_LBUTTONUP}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        for (const auto& event : row.events)
            ::SendMessageW(Tray()->GetSafeHwnd(), callback, event.first, event.second);
        EXPECT_FALSE(Tray()->IsPopupTimerRunning());
        clock.Advance(kPopupDelayMs);
        EXPECT_EQ(Tray()->GetPopup(), nullptr);
    }
}

// Message 1136 to the icon's window closes the popup and the menu.
TEST_F(TrayRulesTest, MessageNumber1136ClosesBothPopups)
{
    TrayEvent(WM_LBUTTONDOWN);
    TrayEvent(WM_LBUTTONUP);
    PopupDelayPassed();
    TrayEvent(WM_RBUTTONDOWN);
    TrayEvent(WM_RBUTTONUP);
    ASSERT_NE(Tray()->GetPopup(), nullptr);
    ASSERT_NE(Tray()->GetMenu(), nullptr);
    ::PostMessageW(Tray()->GetSafeHwnd(), kClosePopupsMessage, 0, 0);
    uitest::PumpPending();
    EXPECT_EQ(Tray()->GetPopup(), nullptr);
    EXPECT_EQ(Tray()->GetMenu(), nullptr);
}

// The menu opens above the icon, below it when the taskbar is at the top, and at the pointer
// when the icon cannot be found.
TEST_F(TrayRulesTest, TheMenuOpensAgainstTheIconOrAtThePointer)
{
    const struct {
        const char* step;
        int edge;
        int align;
    } rows[] = {
        {"taskbar at the bottom", kTaskbarBottom, kMenuAbove},
        {"taskbar at the top", kTaskbarTop, kMenuBelow},
        {"taskbar on the left", kTaskbarLeft, kMenuAbove},
        {"taskbar on the right", kTaskbarRight, kMenuAbove},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        taskbarEdge = row.edge;
        iconRect = row.edge == kTaskbarTop ? RECT{900, 4, 916, 20} : RECT{900, 740, 916, 756};
        TrayEvent(WM_RBUTTONDOWN);
        TrayEvent(WM_RBUTTONUP);
        CxSkinMenu* menu = Tray()->GetMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetTrackingAlign(), row.align);
        CRect window;
        menu->GetWindowRect(&window);
        if (row.align == kMenuBelow) {
            EXPECT_GE(window.top, iconRect.bottom);
        } else {
            EXPECT_LE(window.bottom, iconRect.top);
        }
    }

    SetTrayIconLocator([](const std::wstring&, RECT&, int&) { return FALSE; });
    ::SetCursorPos(300, 400);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    TrayEvent(WM_RBUTTONDOWN);
    TrayEvent(WM_RBUTTONUP);
    CxSkinMenu* menu = Tray()->GetMenu();
    ASSERT_NE(menu, nullptr);
    CRect window;
    menu->GetWindowRect(&window);
    EXPECT_LE(std::abs(window.left - cursor.x), 1) << window.left << " " << cursor.x;
    EXPECT_TRUE(window.top <= cursor.y + 1 && window.bottom >= cursor.y - 1) << window.top << " " << cursor.y;
}
