// The skinned popup menu and its items: measuring, placement at the work area's edges with
// the pointer following the point, hover tracking with the fade, and the chosen item
// reported once when the menu hides.
#include <functional>

#include "basetest/FakeClock.h"
#include "ui/SkinMenu.h"
#include "ui/SkinToolTip.h"
#include "uitest/controls_test_support.h"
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
    // Premultiplied ARGB of the menu's back buffer at a point of its client area.
    DWORD At(int x, int y) const
    {
        std::vector<DWORD> pixels;
        CSize size;
        if (!menu.CopyBackBuffer(pixels, size) || x < 0 || y < 0 || x >= size.cx || y >= size.cy) return 0xDEADBEEF;
        return pixels[static_cast<size_t>(y) * size.cx + x];
    }
    // Whether some pixel of the rectangle satisfies the test.
    bool AnyPixel(const CRect& rect, const std::function<bool(DWORD)>& test) const
    {
        std::vector<DWORD> pixels;
        CSize size;
        if (!menu.CopyBackBuffer(pixels, size)) return false;
        for (int y = std::max(0L, rect.top); y < std::min<LONG>(size.cy, rect.bottom); ++y)
            for (int x = std::max(0L, rect.left); x < std::min<LONG>(size.cx, rect.right); ++x)
                if (test(pixels[static_cast<size_t>(y) * size.cx + x])) return true;
        return false;
    }
    // How far the back buffer's rectangle lies from a picture of it taken before: the sum of
    // every channel's difference.
    long long DistanceFrom(const std::vector<DWORD>& before, const CRect& rect) const
    {
        std::vector<DWORD> pixels;
        CSize size;
        if (!menu.CopyBackBuffer(pixels, size) || pixels.size() != before.size()) return -1;
        long long sum = 0;
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left; x < rect.right; ++x) {
                const size_t i = static_cast<size_t>(y) * size.cx + x;
                for (int shift = 0; shift < 32; shift += 8)
                    sum += std::abs(static_cast<int>((pixels[i] >> shift) & 0xFF) -
                                    static_cast<int>((before[i] >> shift) & 0xFF));
            }
        }
        return sum;
    }
    // A submenu with one item, opened by the menu's first item.
    CxSkinMenu* AddSubMenu()
    {
        auto* sub = new CxSkinMenu;  // the item owns it from SetSubMenu on
        if (!sub->CDialog::Create(kPopupTemplate, nullptr)) return nullptr;
        sub->SetMenuName(L"More");
        sub->SetMaxWidth(300);
        sub->AddItem(Item(L"Deep", 21));
        sub->SetParent(&menu);
        menu.GetItem(0)->SetSubMenuImage(SolidImage(L"arrow.png", 6, 8, kGreen));
        menu.GetItem(0)->SetSubMenu(sub);
        return sub;
    }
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

TEST_F(MenuFixture, ASubmenuOpensBesideItsItemAndHidesWhenAnotherItemIsHovered)
{
    CxSkinMenu* sub = AddSubMenu();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    handler->events.clear();
    const CRect item(menu.GetItem(0)->GetRect());
    EXPECT_EQ(At(item.right - 3, item.CenterPoint().y), kGreen);  // the submenu arrow at the right end
    const POINT open = CentreOf(0);
    Move(open.x, open.y);
    ASSERT_TRUE(sub->IsWindowVisible());
    EXPECT_TRUE(menu.IsWindowVisible());
    EXPECT_EQ(menu.GetOpenSubMenu(), sub);
    // Right of the item, its pointer at the item's middle.
    CRect onScreen = item;
    menu.ClientToScreen(&onScreen);
    CRect subRect;
    ::GetWindowRect(sub->GetSafeHwnd(), &subRect);
    EXPECT_EQ(subRect.left, onScreen.right);
    EXPECT_EQ(subRect.top, (onScreen.top + onScreen.bottom) / 2);
    EXPECT_EQ(sub->GetTrackingAlign(), kAlignRight);
    // The submenu reports to its owner's handler.
    EXPECT_EQ(handler->events, (std::vector<std::wstring>{L"show:More:1"}));
    const POINT exit = CentreOf(3);
    Move(exit.x, exit.y);
    EXPECT_FALSE(sub->IsWindowVisible());
    EXPECT_TRUE(menu.IsWindowVisible());
    EXPECT_EQ(menu.GetOpenSubMenu(), nullptr);
    EXPECT_EQ(handler->events, (std::vector<std::wstring>{L"show:More:1", L"show:More:0", L"command:More:0:"}));
}

TEST_F(MenuFixture, ChoosingInASubmenuHidesItAndItsParent)
{
    CxSkinMenu* sub = AddSubMenu();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    const POINT open = CentreOf(0);
    Move(open.x, open.y);
    ASSERT_TRUE(sub->IsWindowVisible());
    handler->events.clear();
    const POINT deep = CRect(sub->GetItem(0)->GetRect()).CenterPoint();
    ::PostMessageW(sub->GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(deep.x, deep.y));
    PumpPending();
    EXPECT_FALSE(sub->IsWindowVisible());
    EXPECT_FALSE(menu.IsWindowVisible());
    EXPECT_EQ(handler->events, (std::vector<std::wstring>{L"show:More:0", L"command:More:21:name21", L"show:Tray:0",
                                                          L"command:Tray:0:"}));
}

// The glow of the hovered item is drawn once more on every tick, so it strengthens until the
// tenth; the item hovered before goes back to its plain look.
TEST_F(MenuFixture, TheHoverGlowBuildsUpTickByTickAndLeavesWithTheHover)
{
    for (int index : {0, 3})
        menu.GetItem(index)->SetEffect(3);
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    std::vector<DWORD> plain;
    CSize size;
    ASSERT_TRUE(menu.CopyBackBuffer(plain, size));
    const CRect open(menu.GetItem(0)->GetRect());
    const POINT centre = CentreOf(0);
    Move(centre.x, centre.y);
    std::vector<long long> glow;
    for (int tick = 1; tick <= CxSkinMenu::kFadeSteps; ++tick) {
        clock.Advance(CxSkinMenu::kFadeStepMs);
        glow.push_back(DistanceFrom(plain, open));
    }
    EXPECT_GT(glow[0], 0);
    EXPECT_GT(glow[4], glow[0]);
    EXPECT_GT(glow[9], glow[4]);
    const POINT exit = CentreOf(3);
    Move(exit.x, exit.y);
    EXPECT_EQ(DistanceFrom(plain, open), 0);
    clock.Advance(CxSkinMenu::kFadeStepMs);
    EXPECT_GT(DistanceFrom(plain, CRect(menu.GetItem(3)->GetRect())), 0);
}

// A checked item shows its check image in the middle of the title column; a disabled one draws
// its content image grey at half alpha and its text grey.
TEST_F(MenuFixture, CheckedAndDisabledItemsDrawTheirMarks)
{
    const std::wstring check = SolidImage(L"check.png", 8, 8, kGreen);
    const std::wstring content = SolidImage(L"content.png", 10, 10, kRed);
    menu.GetItem(0)->SetFlags(kMenuItemChecked);
    for (int index : {0, 2, 3}) {
        menu.GetItem(index)->SetCheckImage(check);
        menu.GetItem(index)->SetItemContentImage(0, content);
        menu.GetItem(index)->SetStateTextColor(0, kBlue);
    }
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    const CRect checked(menu.GetItem(0)->GetRect());
    const CRect disabled(menu.GetItem(2)->GetRect());
    const CRect plain(menu.GetItem(3)->GetRect());
    const DWORD background = At(plain.right - 2, plain.top + 2);
    ASSERT_EQ(background, 0xFFFFFFFFu);
    // Check image 8 x 8 centred in the 24-pixel title column of a 24-pixel row.
    EXPECT_EQ(At(checked.left + 8, checked.top + 8), kGreen);
    EXPECT_EQ(At(checked.left + 15, checked.top + 15), kGreen);
    EXPECT_EQ(At(checked.left + 7, checked.top + 8), background);
    EXPECT_EQ(At(plain.left + 12, plain.top + 12), background);  // not checked: no mark
    // Content image after the title column.
    EXPECT_EQ(At(plain.left + 24 + 5, plain.top + 5), kRed);
    const int grey = static_cast<int>(0.5 * 0.299 * 255 + 0.5 * 255);
    EXPECT_TRUE(ArgbNear(At(disabled.left + 24 + 5, disabled.top + 5), 0xFF000000u | grey << 16 | grey << 8 | grey, 3));
    // Text: blue in the enabled item, only greys in the disabled one.
    const auto blue = [](DWORD p) { return static_cast<int>(p & 0xFF) - static_cast<int>((p >> 16) & 0xFF) > 60; };
    const auto tinted = [](DWORD p) {
        return std::abs(static_cast<int>(p & 0xFF) - static_cast<int>((p >> 16) & 0xFF)) > 20;
    };
    const auto inked = [](DWORD p) { return (p & 0xFF) < 0xE0; };
    const CRect plainText(plain.left + 34, plain.top, plain.right, plain.bottom);
    const CRect disabledText(disabled.left + 34, disabled.top, disabled.right, disabled.bottom);
    EXPECT_TRUE(AnyPixel(plainText, blue));
    EXPECT_TRUE(AnyPixel(disabledText, inked));
    EXPECT_FALSE(AnyPixel(disabledText, tinted));
}

// In the back buffer: a disabled or grayed item's text is mid grey, 0xFF808080, whatever its
// normal colour; enabled, checked and hovered items keep their looks' colours. Large bold text,
// so that whole pixels show the colour itself.
TEST_F(MenuFixture, TextColourFollowsTheStateAndADisabledItemIsMidGrey)
{
    menu.AddItem(Item(L"IIII", 14, kMenuItemGrayed));
    menu.AddItem(Item(L"IIII", 15, kMenuItemChecked));
    for (int index = 0; index < menu.GetItemCount(); ++index) {
        IxSkinMenuItem* item = menu.GetItem(index);
        item->SetText(index == 1 ? L"" : L"IIII");
        item->SetHeight(40);
        for (int state : {0, 1}) {
            item->SetStateFontSize(state, 26);
            item->SetStateFontStyle(state, 1);
        }
        item->SetStateTextColor(0, kBlue);
        item->SetStateTextColor(1, kRed);
    }
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    std::vector<DWORD> pixels;
    CSize size;
    auto darkest = [&](int index) {
        const CRect rect(menu.GetItem(index)->GetRect());
        auto brightness = [](DWORD p) { return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF); };
        DWORD result = 0xFFFFFFFF;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x) {
                const DWORD p = pixels[static_cast<size_t>(y) * size.cx + x];
                if (p >> 24 == 0xFF && brightness(p) < brightness(result)) result = p;
            }
        return result;
    };
    struct Case {
        const char* what;
        int index;
        Gdiplus::ARGB expected;
    };
    const Case cases[] = {
        {"enabled", 0, kBlue}, {"disabled", 2, 0xFF808080}, {"grayed", 4, 0xFF808080}, {"checked", 5, kBlue}};
    ASSERT_TRUE(menu.CopyBackBuffer(pixels, size));
    for (const Case& c : cases)
        EXPECT_TRUE(ArgbNear(darkest(c.index), c.expected, 6)) << c.what;
    const POINT centre = CentreOf(3);
    Move(centre.x, centre.y);
    clock.Advance(CxSkinMenu::kFadeStepMs);
    ASSERT_TRUE(menu.CopyBackBuffer(pixels, size));
    EXPECT_TRUE(ArgbNear(darkest(3), kRed, 6)) << "hovered";
}

// A release outside the menu, or the menu losing the activation (a click elsewhere), hides it
// with no choice.
TEST_F(MenuFixture, AReleaseOutsideOrLosingTheActivationHidesItWithoutAChoice)
{
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    handler->events.clear();
    Release(-5, -5);
    EXPECT_FALSE(menu.IsWindowVisible());
    EXPECT_EQ(handler->events, (std::vector<std::wstring>{L"show:Tray:0", L"command:Tray:0:"}));

    TestDialog other;
    ASSERT_TRUE(other.Open(50, 50));
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    menu.SetActiveWindow();
    PumpPending();
    ASSERT_TRUE(menu.IsWindowVisible());
    handler->events.clear();
    other.SetActiveWindow();
    PumpPending();
    EXPECT_FALSE(menu.IsWindowVisible());
    EXPECT_EQ(handler->events, (std::vector<std::wstring>{L"show:Tray:0", L"command:Tray:0:"}));
    other.DestroyWindow();
}

// EnableItem switches an item by its name: disabled it cannot be chosen, enabled again it can.
TEST_F(MenuFixture, EnableItemSwitchesAnItemByName)
{
    menu.EnableItem(L"name13", FALSE);
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    const POINT exit = CentreOf(3);
    Release(exit.x, exit.y);
    EXPECT_TRUE(menu.IsWindowVisible());
    menu.EnableItem(L"name13", TRUE);
    Release(exit.x, exit.y);
    EXPECT_FALSE(menu.IsWindowVisible());
}

// The max width limits the item column; a text cut by it carries its whole text as a tooltip.
TEST_F(MenuFixture, AnItemCutByTheMaxWidthCarriesItsTextAsATooltip)
{
    const std::wstring longText = L"Open the control panel of the speakers and headphones";
    menu.GetItem(0)->SetText(longText);
    menu.SetMaxWidth(120);
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    EXPECT_EQ(menu.GetMenuSize().cx, 120 + 8);
    CxSkinToolTip* tip = menu.GetToolTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetToolCount(), 1u);
    const POINT open = CentreOf(0);
    POINT screen = open;
    menu.ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    Move(open.x, open.y);
    clock.Advance(500);
    EXPECT_EQ(tip->GetShownText(), longText);
    tip->Hide();
    ::SetCursorPos(0, 0);
}

// Effect 2 outlines the hovered item in the over background colour, leaving the title column
// out when asked.
TEST_F(MenuFixture, TheOutlineEffectFramesTheHoveredItem)
{
    menu.GetItem(3)->SetEffect(2);
    menu.GetItem(3)->SetStateBackgroundColor(1, kRed);
    menu.GetItem(0)->SetEffect(2);
    menu.GetItem(0)->SetStateBackgroundColor(1, kRed);
    menu.GetItem(0)->SetSkipTitleDrawing(1);
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    const CRect exit(menu.GetItem(3)->GetRect());
    EXPECT_FALSE(ArgbNear(At(exit.CenterPoint().x, exit.top), kRed, 90));
    const POINT centre = CentreOf(3);
    Move(centre.x, centre.y);
    clock.Advance(CxSkinMenu::kFadeStepMs);  // the highlight is drawn by the fade's ticks
    EXPECT_TRUE(ArgbNear(At(exit.CenterPoint().x, exit.top), kRed, 90));
    EXPECT_TRUE(ArgbNear(At(exit.right, exit.CenterPoint().y), kRed, 90));
    EXPECT_FALSE(ArgbNear(At(exit.CenterPoint().x, exit.CenterPoint().y), kRed, 90));
    const CRect open(menu.GetItem(0)->GetRect());
    const POINT openCentre = CentreOf(0);
    Move(openCentre.x, openCentre.y);
    clock.Advance(CxSkinMenu::kFadeStepMs);
    EXPECT_TRUE(ArgbNear(At(open.left + 24, open.CenterPoint().y), kRed, 90));  // the frame starts after the title
    EXPECT_FALSE(ArgbNear(At(open.left + 12, open.top), kRed, 90));
}

// Hovered (effect 0), an item changes only to its over look: its over content image and over
// text colour.
TEST_F(MenuFixture, AHoveredItemTakesItsOverLook)
{
    IxSkinMenuItem* exit = menu.GetItem(3);
    exit->SetItemContentImage(0, SolidImage(L"plain.png", 10, 10, kGreen));
    exit->SetItemContentImage(1, SolidImage(L"lit.png", 10, 10, kYellow));
    exit->SetStateTextColor(0, kBlue);
    exit->SetStateTextColor(1, kRed);
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    const CRect rect(exit->GetRect());
    const CRect text(rect.left + 34, rect.top, rect.right, rect.bottom);
    const auto reddish = [](DWORD p) { return ((p >> 16) & 0xFF) > 150 && (p & 0xFF) < 100; };
    const auto bluish = [](DWORD p) { return (p & 0xFF) > 150 && ((p >> 16) & 0xFF) < 100; };
    EXPECT_EQ(At(rect.left + 24 + 5, rect.top + 5), kGreen);
    EXPECT_TRUE(AnyPixel(text, bluish));
    EXPECT_FALSE(AnyPixel(text, reddish));
    const POINT centre = CentreOf(3);
    Move(centre.x, centre.y);
    clock.Advance(CxSkinMenu::kFadeStepMs);
    EXPECT_EQ(At(rect.left + 24 + 5, rect.top + 5), kYellow);
    EXPECT_TRUE(AnyPixel(text, reddish));
    EXPECT_FALSE(AnyPixel(text, bluish));
}

// A separator draws its image after the title column, as high as the image; a background
// image fills the menu.
TEST_F(MenuFixture, SeparatorAndBackgroundImages)
{
    menu.GetItem(1)->SetSeparatorImage(SolidImage(L"separator.png", 20, 6, kBlue));
    menu.SetMenuBackgroundImage(SolidImage(L"menuback.png", 50, 50, kYellow));
    ASSERT_EQ(menu.TrackPopup(100, 100), 1);
    PumpPending();
    const CRect separator(menu.GetItem(1)->GetRect());
    EXPECT_EQ(separator.Height(), 6);
    EXPECT_EQ(At(separator.left + 30, separator.top + 3), kBlue);
    EXPECT_EQ(At(separator.left + 10, separator.top + 3), kYellow);
    EXPECT_EQ(At(menu.GetMenuSize().cx - 3, 3), kYellow);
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

// Where an item's text lands and in what colour, as drawn into a white canvas: the ink's
// bounds and its darkest pixel.
struct ItemInk {
    CRect bounds;
    DWORD darkest = 0xFFFFFFFF;
};

ItemInk DrawItemInk(CxSkinMenuItem& item, const RECT& rect, BOOL highlighted)
{
    auto canvas = MakeCanvas(320, 80);
    {
        Gdiplus::Graphics g(canvas.get());
        g.Clear(Gdiplus::Color(0xFFFFFFFF));
        HDC hdc = g.GetHDC();
        item.SetBounds(POINT{rect.left, rect.top}, SIZE{rect.right - rect.left, rect.bottom - rect.top});
        item.DrawItem(hdc, highlighted);
        g.ReleaseHDC(hdc);
    }
    ItemInk ink;
    ink.bounds = CRect(INT_MAX, INT_MAX, -1, -1);
    auto brightness = [](DWORD p) { return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF); };
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 320; ++x) {
            const DWORD p = PixelAt(canvas.get(), x, y);
            if (p == 0xFFFFFFFF) continue;
            ink.bounds = CRect(std::min<LONG>(ink.bounds.left, x), std::min<LONG>(ink.bounds.top, y),
                               std::max<LONG>(ink.bounds.right, x + 1), std::max<LONG>(ink.bounds.bottom, y + 1));
            if (brightness(p) < brightness(ink.darkest)) ink.darkest = p;
        }
    }
    return ink;
}

// The text starts right after the title column and the content image, on the item's middle
// line; the measured width leaves room for exactly that.
TEST(MenuItem, TextIsLeftAlignedAfterTheTitleAndContentAndCentredVertically)
{
    struct Case {
        const char* what;
        int titleWidth;
        int contentWidth;  // 0: none
        RECT rect;
    };
    const Case cases[] = {
        {"default title column", 24, 0, {0, 10, 300, 34}},
        {"wide title column", 60, 0, {0, 0, 300, 60}},
        {"with a content image", 24, 30, {10, 20, 310, 70}},
    };
    for (const Case& c : cases) {
        CxSkinMenuItem item;
        item.SetText(L"HIH");
        item.SetTitleWidth(c.titleWidth);
        item.SetStateTextColor(0, 0xFF000000);
        if (c.contentWidth > 0) {
            // As light as the canvas: only the text leaves ink.
            item.SetItemContentImage(0, SolidImage(L"blank.png", c.contentWidth, 4, 0xFFFFFFFF));
        }
        const ItemInk ink = DrawItemInk(item, c.rect, FALSE);
        const int textLeft = c.rect.left + c.titleWidth + c.contentWidth;
        EXPECT_GE(ink.bounds.left, textLeft) << c.what;
        EXPECT_LE(ink.bounds.left, textLeft + 6) << c.what;
        const int middle = (c.rect.top + c.rect.bottom) / 2;
        EXPECT_LE(std::abs(static_cast<int>((ink.bounds.top + ink.bounds.bottom) / 2) - middle), 2) << c.what;
    }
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
