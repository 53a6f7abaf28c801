// The notification-area icon's guards: no icon on a system whose major version is 3 or less,
// no second notification handled inside the first, and popups whose markup cannot be loaded
// closed again at once.
#include <string>
#include <vector>

#include "basetest/TempFolder.h"
#include "shell_window_fixture.h"
#include "ui/SkinMenu.h"

using namespace shelltest;

namespace {

using TrayGuardsTest = ShellWindowTest;

// The system's version word as the icon sees it, for the life of this object.
struct VersionOverride {
    explicit VersionOverride(DWORD version)
    {
        SetTrayVersionFunction([version] { return version; });
    }
    ~VersionOverride() { SetTrayVersionFunction(nullptr); }
};

}  // namespace

// Only the low byte of the version word is the major version; from 4 on the icon is added.
TEST_F(TrayGuardsTest, TheIconNeedsAMajorVersionAbove3)
{
    const struct {
        const char* what;
        DWORD version;
        bool added;
    } rows[] = {
        {"3.0", 0x00000003, false}, {"3.95", 0x00005F03, false}, {"2.0, high word set", 0x80000002, false},
        {"4.0", 0x00000004, true},  {"4.3", 0x00000304, true},   {"6.1", 0x00000106, true},
        {"10.0", 0x0000000A, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        VersionOverride version(row.version);
        notifyCalls.clear();
        CSystemTray tray;
        EXPECT_EQ(tray.Create(nullptr, WM_APP + 7, L"tip", nullptr, TRAY_ICON_ID) != FALSE, row.added);
        EXPECT_EQ(tray.IsEnabled() != FALSE, row.added);
        EXPECT_EQ(tray.GetSafeHwnd() != nullptr, row.added);
        EXPECT_EQ(notifyCalls.size(), row.added ? 1u : 0u);
        // A refused icon takes no call at all.
        notifyCalls.clear();
        tray.HideIcon();
        tray.ShowIcon();
        tray.SetIcon(nullptr);
        tray.RemoveIcon();
        EXPECT_EQ(notifyCalls.size(), row.added ? 4u : 0u);
    }
}

// A notification that arrives while one is being handled is answered and dropped; once the
// first is done the next one is handled again. Another icon's notification is not answered.
TEST_F(TrayGuardsTest, ANotificationInsideAnotherIsDropped)
{
    LRESULT nested = -1;
    bool armed = true;
    SetTrayIconLocator([&](const std::wstring&, RECT& rect, int& edge) {
        // The icon's rectangle is looked up while the left click is handled.
        if (armed) {
            armed = false;
            nested = Tray()->OnTrayNotification(TRAY_ICON_ID, WM_RBUTTONUP);
        }
        rect = iconRect;
        edge = taskbarEdge;
        return TRUE;
    });
    TrayEvent(WM_LBUTTONDOWN);
    TrayEvent(WM_LBUTTONUP);
    EXPECT_FALSE(armed);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(Tray()->GetMenu(), nullptr) << "the right click inside the left one was handled";
    EXPECT_TRUE(Tray()->IsPopupTimerRunning());

    EXPECT_EQ(Tray()->OnTrayNotification(TRAY_ICON_ID, WM_RBUTTONDOWN), 1);
    EXPECT_FALSE(Tray()->IsPopupTimerRunning());
    EXPECT_EQ(Tray()->OnTrayNotification(TRAY_ICON_ID, WM_RBUTTONUP), 1);
    EXPECT_NE(Tray()->GetMenu(), nullptr);
    EXPECT_EQ(Tray()->OnTrayNotification(TRAY_ICON_ID + 1, WM_RBUTTONUP), 0);
}

// With no markup to load, neither the menu nor the popup stays open.
TEST_F(TrayGuardsTest, PopupsWhoseMarkupFailsAreClosedAgain)
{
    TempFolder emptySkin{L"qyx_tray_no_skin"};
    App().skinFolder = emptySkin.Path();
    TrayEvent(WM_RBUTTONDOWN);
    TrayEvent(WM_RBUTTONUP);
    EXPECT_EQ(Tray()->GetMenu(), nullptr);
    TrayEvent(WM_LBUTTONDOWN);
    TrayEvent(WM_LBUTTONUP);
    PopupDelayPassed();
    EXPECT_EQ(Tray()->GetPopup(), nullptr);

    // With the skin back, both open as usual.
    App().skinFolder.clear();
    TrayEvent(WM_RBUTTONDOWN);
    TrayEvent(WM_RBUTTONUP);
    EXPECT_NE(Tray()->GetMenu(), nullptr);
    TrayEvent(WM_LBUTTONDOWN);
    TrayEvent(WM_LBUTTONUP);
    PopupDelayPassed();
    EXPECT_NE(Tray()->GetPopup(), nullptr);
}
