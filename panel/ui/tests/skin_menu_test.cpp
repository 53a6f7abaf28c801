// The skinned popup menu and its items: measuring, placement at the work area's edges with
// the pointer following the point, hover tracking with the fade, and the chosen item
// reported once when the menu hides.
#include "basetest/FakeClock.h"
#include "ui/SkinMenu.h"
#include "uitest/fake_handler.h"
#include "uitest/skin_window_support.h"

using namespace uitest;

namespace {

struct MenuHandler : FakeHandler {
    std::vector<std::wstring> events;
    void OnMenuShow(const std::wstring& name, int shown) override
    {
        events.push_back(L"show:" + name + L":" + std::to_wstring(shown));
    }
    void OnMenuCommand(const std::wstring& name, int id, const std::wstring& item) override
    {
        events.push_back(L"command:" + name + L":" + std::to_wstring(id) + L":" + item);
    }
};

CRect WorkArea()
{
    RECT area;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return CRect(area);
}

CxSkinMenuItem* Item(const std::wstring& text, int id, UINT flags = 0)
{
    auto* item = new CxSkinMenuItem;
    item->SetText(text);
    item->SetName(L"name" + std::to_wstring(id));
    item->SetId(id);
    item->SetFlags(flags);
    return item;
}

struct MenuFixture : ::testing::Test {
    FakeClock clock;  // the hover fade steps only when a test steps the time
    CxSkinMenu menu;
    MenuHandler* handler = new MenuHandler;

    void SetUp() override
    {
        ::SetCursorPos(0, 0);
        ASSERT_TRUE(menu.CDialog::Create(kPopupTemplate, nullptr));
        menu.AttachHandler(handler);
        menu.SetMenuName(L"Tray");
        menu.SetMaxWidth(300);
        menu.SetItemMargin(4, 6, 4, 6);
        menu.SetBackgroundMargin(8, 0, 0, 8);
        menu.AddItem(Item(L"Open", 11));
        menu.AddItem(Item(L"", 0, kMenuItemSeparator));
        menu.AddItem(Item(L"Settings", 12, kMenuItemDisabled));
        menu.AddItem(Item(L"Exit", 13));
    }
    void Move(int x, int y)
    {
        ::PostMessageW(menu.GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        PumpPending();
    }
    void Release(int x, int y)
    {
        ::PostMessageW(menu.GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        PumpPending();
    }
    CRect WindowRect() const
    {
        CRect rect;
        ::GetWindowRect(menu.GetSafeHwnd(), &rect);
        return rect;
    }
    POINT CentreOf(int index) { return CRect(menu.GetItem(index)->GetRect()).CenterPoint(); }
};

TEST_F(MenuFixture, MeasuresItemsAndStacksThemInsideTheMargins)
{
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    // The separator has no image: no height.
    EXPECT_EQ(menu.GetMenuSize().cy, 6 + 24 + 0 + 24 + 24 + 6);
    EXPECT_EQ(menu.GetItemsArea().top, 6);
    EXPECT_EQ(menu.GetItemWidth(), menu.GetMenuSize().cx - 8);
    EXPECT_EQ(menu.GetItem(1)->GetText(), L"");
    EXPECT_EQ(menu.GetItem(1)->GetId(), 0);
    EXPECT_EQ(CRect(menu.GetItem(3)->GetRect()).top, 6 + 24 + 24);
    EXPECT_EQ(menu.GetItemsArea().Width(), menu.GetItemWidth());
    // The measured width is the text plus the title column and the gap.
    const int open = menu.GetItem(0)->MeasureWidth(nullptr);
    EXPECT_GT(open, 24 + 10);
    const int exit = menu.GetItem(3)->MeasureWidth(nullptr);
    EXPECT_EQ(menu.GetMenuSize().cx, std::max({open, exit, menu.GetItem(2)->MeasureWidth(nullptr)}) + 8);
}

TEST_F(MenuFixture, AnEmptyMenuShowsNothing)
{
    CxSkinMenu empty;
    EXPECT_EQ(empty.TrackPopup(10, 10), 0);
}

TEST_F(MenuFixture, PlacementAtTheWorkAreaEdges)
{
    const CRect work = WorkArea();
    // Below the point near the right edge: shifted left, pointer tip moved right by as much.
    menu.SetTrackingAlign(kAlignBelow);
    ASSERT_EQ(menu.TrackPopup(work.right - 20, 50), 1);
    CRect rect = WindowRect();
    EXPECT_EQ(rect.right, work.right);
    const int w = menu.GetMenuSize().cx;
    const int dx = work.right - (work.right - 20 + w);
    const int u = std::min(12 - dx, w - 2 * 8 - 12);
    EXPECT_EQ(menu.GetOutline()[4].x, 8 + u);  // the tip
    EXPECT_EQ(menu.GetOutline()[4].y, -1);
    EXPECT_EQ(menu.GetItemMargin().top, 6);
    menu.ShowWindow(SW_HIDE);
    // Right of the point near the bottom: shifted up, never sideways.
    menu.SetTrackingAlign(kAlignRight);
    ASSERT_EQ(menu.TrackPopup(work.right - 5, work.bottom - 10), 1);
    rect = WindowRect();
    EXPECT_EQ(rect.bottom, work.bottom);
    EXPECT_EQ(rect.left, work.right - 5);
    menu.ShowWindow(SW_HIDE);
    // Above the point: moved up by its height.
    menu.SetTrackingAlign(kAlignAbove);
    ASSERT_EQ(menu.TrackPopup(300, 400), 1);
    rect = WindowRect();
    EXPECT_EQ(rect.bottom, 400);
    EXPECT_EQ(rect.left, 300);
    EXPECT_EQ(menu.GetOutline()[4].y, menu.GetMenuSize().cy - 1);
}

TEST_F(MenuFixture, HoverFollowsThePointerAndSkipsSeparatorsAndDisabledItems)
{
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    const POINT open = CentreOf(0);
    Move(open.x, open.y);
    EXPECT_EQ(menu.GetHoverIndex(), 0);
    // The hover fades in one step per timer tick and the timer stops with the last step.
    EXPECT_EQ(menu.GetFadeStep(), 0);
    clock.Advance(CxSkinMenu::kFadeStepMs);
    EXPECT_EQ(menu.GetFadeStep(), 1);
    clock.Advance(CxSkinMenu::kFadeStepMs * (CxSkinMenu::kFadeSteps - 1));
    EXPECT_EQ(menu.GetFadeStep(), CxSkinMenu::kFadeSteps);
    EXPECT_FALSE(clock.IsTimerRunning(menu.GetSafeHwnd(), CxSkinMenu::kFadeTimer));
    menu.FadeTick();  // a tick queued before the stop changes nothing
    EXPECT_EQ(menu.GetFadeStep(), CxSkinMenu::kFadeSteps);
    const POINT settings = CentreOf(2);
    Move(settings.x, settings.y);
    EXPECT_EQ(menu.GetHoverIndex(), -1);
    const POINT exit = CentreOf(3);
    Move(exit.x, exit.y);
    EXPECT_EQ(menu.GetHoverIndex(), 3);
}

TEST_F(MenuFixture, TheChosenItemIsReportedOnceWhenTheMenuHides)
{
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    handler->events.clear();
    const POINT settings = CentreOf(2);
    Release(settings.x, settings.y);  // disabled: stays open
    EXPECT_TRUE(menu.IsWindowVisible());
    const POINT exit = CentreOf(3);
    Release(exit.x, exit.y);
    EXPECT_FALSE(menu.IsWindowVisible());
    ASSERT_EQ(handler->events.size(), 2U);
    EXPECT_EQ(handler->events[0], L"show:Tray:0");
    EXPECT_EQ(handler->events[1], L"command:Tray:13:name13");
    // Shown again and closed without a choice: (0, empty).
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    handler->events.clear();
    menu.ShowWindow(SW_HIDE);
    ASSERT_EQ(handler->events.size(), 2U);
    EXPECT_EQ(handler->events[1], L"command:Tray:0:");
}

TEST_F(MenuFixture, TheBackBufferShowsTheOutlineAndItsColours)
{
    menu.SetMenuBackgroundColor(kBlue);
    menu.SetBorderColor(kRed);
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    std::vector<DWORD> pixels;
    CSize size;
    ASSERT_TRUE(menu.CopyBackBuffer(pixels, size));
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * size.cx + x]; };
    EXPECT_EQ(at(size.cx - 3, size.cy / 2), kBlue);
    EXPECT_TRUE(ArgbNear(at(size.cx - 1, size.cy / 2), kRed, 80));
    EXPECT_EQ(at(2, 2) >> 24, 0u);  // left of the pointer column: transparent
}

TEST(MenuItem, StatesOutOfRangeAreRefusedAndLooksHaveDefaults)
{
    CxSkinMenuItem item;
    EXPECT_EQ(item.GetStateFontSize(0), 10);
    EXPECT_EQ(item.GetStateTextColor(1), 0xFFD3D3D3u);
    EXPECT_EQ(item.GetLightColor(), 0x3C288CF0u);
    EXPECT_EQ(item.GetHeight(), 24);
    try {
        item.SetStateTextColor(3, kRed);
        ADD_FAILURE() << "no exception";
    } catch (CxSkinControlsException* e) {
        e->Delete();
    }
    try {
        item.SetCheckImage(L"C:\\missing.png");
        ADD_FAILURE() << "no exception";
    } catch (CxSkinControlsException* e) {
        EXPECT_EQ(e->GetMessage(), L"LoadImage: failed to load C:\\missing.png");
        e->Delete();
    }
    item.SetFlags(kMenuItemSeparator);
    EXPECT_EQ(item.GetHeight(), 0);
    item.SetBounds(POINT{0, 0}, SIZE{100, 24});
    EXPECT_FALSE(item.HitTest(POINT{5, 5}));
    item.SetFlags(kMenuItemChecked);
    EXPECT_TRUE(item.HitTest(POINT{5, 5}));
    item.SetFlags(kMenuItemGrayed);
    EXPECT_FALSE(item.HitTestHover(POINT{5, 5}));
}

TEST(MenuItem, ALongTextIsTruncated)
{
    auto canvas = MakeCanvas(200, 30);
    Gdiplus::Graphics g(canvas.get());
    HDC hdc = g.GetHDC();
    CxSkinMenuItem item;
    item.SetText(L"A rather long menu entry that cannot fit");
    item.SetBounds(POINT{0, 0}, SIZE{80, 24});
    item.DrawItem(hdc, FALSE);
    EXPECT_TRUE(item.IsTextTruncated());
    item.SetText(L"Ok");
    item.DrawItem(hdc, FALSE);
    EXPECT_FALSE(item.IsTextTruncated());
    g.ReleaseHDC(hdc);
}

}  // namespace
