// The combo box and its drop list: selection reported to the handler, the list's keys,
// wheel and scroll buttons, the cancelled drop-down that keeps the selection, the dynamic
// width, and what the label and the list show.
#include <windows.h>
#include <commctrl.h>

#include "ui/SkinComboBox.h"
#include "ui/SkinDropList.h"
#include "ui/SkinSlider.h"
#include "ui/SkinToolTip.h"
#include "uitest/controls_test_support.h"
#include "uitest/fake_handler.h"
#include "uitest/skin_window_support.h"

using namespace uitest;

namespace {

struct ComboHandler : FakeHandler {
    std::vector<std::pair<std::wstring, int>> selections;
    void OnComboSelChanged(const std::wstring& name, int index) override { selections.emplace_back(name, index); }
};

std::wstring Png(const wchar_t* name, int w, int h, Gdiplus::ARGB colour)
{
    const std::wstring path = FixtureFolder() + name;
    auto bitmap = MakeBitmap(w, h, [colour](int, int) { return colour; });
    SavePng(bitmap.get(), path);
    return path;
}

struct ComboWindow : uitest::ControlWindow<ComboHandler, CxSkinComboBox> {
    CxSkinComboBox*& combo = control;

    void SetUp() override
    {
        OpenWithHandler(300, 200);
        if (HasFatalFailure()) return;
        combo->SetName(L"Rate");
        uitest::Place(combo, &dialog, 20, 20, 120, 24);
        combo->SetLabelRect(4, 0, 90, 24);
        combo->SetDropButtonLeft(100);
        combo->SetDropButtonTop(2);
        combo->SetDropButtonWidth(20);
        combo->SetDropButtonHeight(20);
        combo->SetDropButtonImageNormal(Png(L"drop.png", 20, 20, kBlue));
        combo->SetDropButtonImageSelected(Png(L"dropdown.png", 20, 20, kGreen));
        combo->SetLabelBkImage(Png(L"label.png", 120, 24, kYellow));
        combo->SetItemHeight(20);
        combo->SetDropListHeight(60);
        combo->SetItemBackColor(0, kRed);
        combo->SetScrollBackgroundImage(Png(L"track.png", 10, 40, kBlue));
        combo->SetScrollThumbImage(Png(L"thumb.png", 10, 8, kGreen));
        combo->SetScrollButtonImage(Png(L"up.png", 10, 10, kGreen), 1, 0);
        combo->SetScrollButtonImage(Png(L"down.png", 10, 10, kGreen), 0, 0);
        for (const wchar_t* rate : {L"44100", L"48000", L"88200", L"96000", L"192000"})
            combo->AddItem(rate);
        ASSERT_TRUE(combo->Create());
        dialog.CLayerDialog::Invalidate(TRUE);
    }
    void TearDown() override
    {
        if (combo->GetDropList()->GetSafeHwnd() != nullptr && combo->GetDropList()->IsWindowVisible())
            combo->GetDropList()->ShowWindow(SW_HIDE);
    }
    CxSkinDropList* List() { return combo->GetDropList(); }
    void Open()
    {
        combo->ToggleDropDown();
        PumpPending();
    }
    void Key(UINT key)
    {
        ::PostMessageW(List()->GetSafeHwnd(), WM_KEYDOWN, key, 0);
        PumpPending();
    }
    void ClickList(int x, int y)
    {
        ::PostMessageW(List()->GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        PumpPending();
    }
};

TEST_F(ComboWindow, FiveRowsInSixtyPixelsScrollByWheelAndStopAtTheEnd)
{
    Open();
    ASSERT_TRUE(List()->IsWindowVisible());
    EXPECT_EQ(List()->GetListArea().Height(), 60);
    ASSERT_TRUE(List()->IsScrollBarShown());
    EXPECT_EQ(List()->GetScrollBar()->GetMaximum(), 40);
    EXPECT_FLOAT_EQ(List()->GetScrollBar()->GetPos(), 40);
    const HWND list = List()->GetSafeHwnd();
    for (int expected : {20, 40, 40}) {
        ::SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
        EXPECT_EQ(List()->GetScrollOffset(), expected);
        EXPECT_FLOAT_EQ(List()->GetScrollBar()->GetPos(), 40 - expected);  // the thumb follows
    }
    ::SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(List()->GetScrollOffset(), 20);
    EXPECT_FLOAT_EQ(List()->GetScrollBar()->GetPos(), 20);
}

TEST_F(ComboWindow, OpeningScrollsTheSelectionIntoViewAndKeysMoveTheHighlight)
{
    combo->SetCurSel(3, FALSE);
    Open();
    EXPECT_EQ(List()->GetHighlight(), 3);
    EXPECT_EQ(List()->GetScrollOffset(), 20);
    Key(VK_DOWN);
    EXPECT_EQ(List()->GetHighlight(), 4);
    EXPECT_EQ(List()->GetScrollOffset(), 40);
    Key(VK_DOWN);  // the last row: nothing changes
    EXPECT_EQ(List()->GetHighlight(), 4);
    for (int i = 0; i < 4; ++i)
        Key(VK_UP);
    EXPECT_EQ(List()->GetHighlight(), 0);
    EXPECT_EQ(List()->GetScrollOffset(), 0);
}

TEST_F(ComboWindow, EscapeCancelsAndKeepsTheSelection)
{
    combo->SetCurSel(1, TRUE);
    EXPECT_EQ(combo->GetDisplayText(), L"48000");
    Open();
    Key(VK_ESCAPE);
    EXPECT_FALSE(List()->IsWindowVisible());
    EXPECT_EQ(combo->GetCurSel(), 1);  // never -2
    EXPECT_EQ(combo->GetDisplayText(), L"48000");
    EXPECT_TRUE(handler->selections.empty());
    EXPECT_FALSE(combo->IsDroppedDown());
}

TEST_F(ComboWindow, AClickOnARowSelectsItAndTellsTheHandlerEachTime)
{
    Open();
    ClickList(30, 30);  // the second row
    EXPECT_FALSE(List()->IsWindowVisible());
    ASSERT_EQ(handler->selections.size(), 1U);
    EXPECT_EQ(handler->selections[0], std::make_pair(std::wstring(L"Rate"), 1));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(combo->GetDisplayText(), L"48000");
    Open();
    ClickList(30, 30);  // the same row again: reported again
    EXPECT_EQ(handler->selections.size(), 2U);
    // The label shows the text over its image.
    dialog.CLayerDialog::Invalidate(TRUE);
    int textPixels = 0;
    for (int x = 24; x < 110; ++x)
        for (int y = 22; y < 42; ++y)
            if (dialog.Pixel(x, y) != kYellow) ++textPixels;
    EXPECT_GT(textPixels, 20);
}

TEST_F(ComboWindow, ScrollButtonsScrollOnTheUiThread)
{
    FakeClock clock;
    FakeTimers timers{clock};  // no repeat tick unless the test steps the clock
    Open();
    const CRect area = List()->GetListArea();
    // The down button sits below the scroll bar at the right of the list area.
    ::PostMessageW(List()->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(area.right + 5, area.bottom - 5));
    ::PostMessageW(List()->GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(area.right + 5, area.bottom - 5));
    PumpPending();
    EXPECT_EQ(List()->GetScrollOffset(), 20);
    EXPECT_EQ(List()->GetLastScrollThread(), ::GetCurrentThreadId());
    EXPECT_TRUE(List()->IsWindowVisible());
}

// The drop button shows its selected picture while the list is open.
TEST_F(ComboWindow, TheDropButtonLooksPressedWhileTheListIsOpen)
{
    const int x = 20 + 110, y = 20 + 12;  // the middle of the drop button
    EXPECT_EQ(dialog.Pixel(x, y), kBlue);
    Open();
    EXPECT_EQ(dialog.Pixel(x, y), kGreen);
    Key(VK_ESCAPE);
    EXPECT_EQ(dialog.Pixel(x, y), kBlue);
}

// A click on the drop button reaches the combo box once: it opens the list (the button shows
// its pressed picture), and again once the list was closed.
TEST_F(ComboWindow, AClickOnTheDropButtonReachesTheComboBoxOnce)
{
    const int x = 20 + 110, y = 20 + 12;  // the middle of the drop button
    auto click = [&] {
        dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        dialog.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        PumpPending();
    };
    click();
    EXPECT_TRUE(List()->IsWindowVisible());
    EXPECT_TRUE(combo->IsDroppedDown());
    EXPECT_EQ(dialog.Pixel(x, y), kGreen);
    Key(VK_ESCAPE);
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(dialog.Pixel(x, y), kBlue);
    click();
    EXPECT_TRUE(combo->IsDroppedDown());
    Key(VK_ESCAPE);
    // Pressed on the label, released on the button: still one click.
    dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    dialog.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    PumpPending();
    EXPECT_TRUE(combo->IsDroppedDown());
    EXPECT_TRUE(List()->IsWindowVisible());
    EXPECT_TRUE(handler->selections.empty());
}

// A click on the combo box while its list is open: the list loses the focus and closes, and
// that click does not open it again; the next one does.
TEST_F(ComboWindow, AClickOnTheComboBoxClosesTheOpenListWithoutReopeningIt)
{
    Open();
    ASSERT_TRUE(List()->IsWindowVisible());
    POINT onLabel{40, 30};
    ::ClientToScreen(dialog.GetSafeHwnd(), &onLabel);
    ::SetCursorPos(onLabel.x, onLabel.y);
    dialog.SetFocus();  // what the press does to the list
    PumpPending();
    EXPECT_FALSE(List()->IsWindowVisible());
    EXPECT_FALSE(combo->IsDroppedDown());
    dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    dialog.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
    PumpPending();
    EXPECT_FALSE(List()->IsWindowVisible());
    dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    dialog.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
    PumpPending();
    EXPECT_TRUE(List()->IsWindowVisible());
    ::SetCursorPos(0, 0);
    EXPECT_TRUE(handler->selections.empty());
}

// The row under the pointer is highlighted and drawn with the highlighted picture.
TEST_F(ComboWindow, TheRowUnderThePointerIsDrawnHighlighted)
{
    combo->ResetContent();
    combo->SetItemImage(1, Png(L"rowselected.png", 20, 20, kGreen));
    for (const wchar_t* rate : {L"44100", L"48000", L"88200"})
        combo->AddItem(rate);
    Open();
    auto rowColour = [&](int row) {
        std::vector<DWORD> pixels;
        CSize size;
        if (!List()->CopyBackBuffer(pixels, size)) return DWORD{0};
        return pixels[static_cast<size_t>(row * 20 + 10) * size.cx + size.cx - 40];  // right of the text
    };
    ::PostMessageW(List()->GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(30, 50));  // the third row
    PumpPending();
    EXPECT_EQ(List()->GetHighlight(), 2);
    EXPECT_EQ(rowColour(2), kGreen);
    EXPECT_EQ(rowColour(0), kRed);
    ::PostMessageW(List()->GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(30, 10));
    PumpPending();
    EXPECT_EQ(List()->GetHighlight(), 0);
    EXPECT_EQ(rowColour(0), kGreen);
    EXPECT_EQ(rowColour(2), kRed);
}

// The system tooltip window owned by a window of this thread.
HWND ToolTipOwnedBy(HWND owner)
{
    struct Search {
        HWND owner;
        HWND found;
    } search{owner, nullptr};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            if (std::wstring(name) == TOOLTIPS_CLASSW && ::GetWindow(window, GW_OWNER) == s->owner) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A row whose text does not fit gets a tool with its whole text; rows that fit get none.
TEST_F(ComboWindow, ATruncatedRowCarriesItsWholeTextAsATooltip)
{
    const std::wstring longText = L"A sample rate with a name far too long for the list";
    combo->SetDropListDynamicWidth(0);
    combo->ResetContent();
    combo->AddItem(L"44100");
    combo->AddItem(longText);
    Open();
    HWND tip = ToolTipOwnedBy(List()->GetSafeHwnd());
    ASSERT_NE(tip, nullptr);
    ASSERT_EQ(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t text[128] = {};
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.lpszText = text;
    ASSERT_TRUE(::SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(std::wstring(text), longText);
    EXPECT_EQ(CRect(info.rect).top, 20);  // the second row
    Key(VK_ESCAPE);
    Open();  // each paint replaces the tools of the last one
    EXPECT_EQ(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
}

// The combo box's tooltip carries the text of the item the user chose.
TEST_F(ComboWindow, TheTooltipShowsTheChosenText)
{
    FakeClock clock;  // the tooltip's delay passes only when the test steps it
    Open();
    ClickList(30, 30);  // the second row
    CxSkinToolTip* tip = dialog.GetToolTip();
    ASSERT_NE(tip, nullptr);
    auto restAt = [&](int x, int y) {
        POINT screen{x, y};
        ::ClientToScreen(dialog.GetSafeHwnd(), &screen);
        ::SetCursorPos(screen.x, screen.y);
        dialog.Post(WM_MOUSEMOVE, 0, x, y);
        PumpPending();
    };
    restAt(200, 150);
    restAt(40, 30);
    clock.Advance(500);
    EXPECT_EQ(tip->GetShownText(), L"48000");
    tip->Hide();
    ::SetCursorPos(0, 0);
}

// Disabled, the label's image is drawn faded.
TEST_F(ComboWindow, ADisabledComboBoxDrawsItsLabelFaded)
{
    EXPECT_EQ(dialog.Pixel(30, 40), kYellow);
    combo->EnableWindow(FALSE, TRUE);
    const DWORD faded = dialog.Pixel(30, 40);
    EXPECT_NE(faded, kYellow);
    EXPECT_EQ(faded, dialog.Pixel(40, 40));
}

// The list's background keeps its bottom rows unstretched below the stretched top part.
TEST_F(ComboWindow, TheListBackgroundKeepsItsBottomRows)
{
    const std::wstring path = FixtureFolder() + L"listback.png";
    auto bitmap = MakeBitmap(120, 40, [](int, int y) { return y < 34 ? kRed : kBlue; });
    ASSERT_TRUE(SavePng(bitmap.get(), path));
    combo->SetDropListBackgroundImage(path);
    combo->SetDropListBottomHeight(6);
    Open();
    std::vector<DWORD> pixels;
    CSize size;
    ASSERT_TRUE(List()->CopyBackBuffer(pixels, size));
    ASSERT_EQ(size.cy, 60);
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * size.cx + x]; };
    EXPECT_EQ(at(80, 58), kBlue);  // the last 6 rows
    EXPECT_EQ(at(80, 54), kBlue);
    EXPECT_EQ(at(80, 52), kRed);  // the stretched top part down to row 53
}

TEST_F(ComboWindow, SelectionOperationsValidateAndStaySilent)
{
    EXPECT_EQ(combo->SetCurSel(7, TRUE), -1);
    EXPECT_EQ(combo->SetCurSel(2, TRUE), 2);
    EXPECT_EQ(combo->SetCurSel(-1, TRUE), -1);
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->GetDisplayText(), L"88200");  // -1 keeps the text
    combo->SetCurSel(3, FALSE);
    EXPECT_EQ(combo->DeleteItem(0), 4);
    EXPECT_EQ(combo->GetCurSel(), 2);  // shifted down
    EXPECT_EQ(combo->GetDisplayText(), L"96000");
    EXPECT_EQ(combo->DeleteItem(2), 3);
    EXPECT_EQ(combo->GetDisplayText(), L"");
    EXPECT_EQ(combo->DeleteItem(9), -1);
    EXPECT_EQ(combo->GetItemData(9), -1);
    EXPECT_EQ(combo->SetItemName(1, L"n"), 1);
    EXPECT_EQ(combo->GetItemName(1), L"n");
    EXPECT_TRUE(handler->selections.empty());
}

TEST(DropList, PreferredSizeOfAnEmptyListIsThreeRowsAndNoWidth)
{
    CxSkinDropList list;
    list.SetItemHeight(18);
    list.SetMargins(2, 3, 4, 5);
    const SIZE size = list.GetPreferredSize();
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 3 + 5 + 3 * 18);
    EXPECT_EQ(list.GetStyle(1).backColor, 0xFF87CEFAu);
    EXPECT_EQ(list.GetStyle(0).size, 10);
}

TEST_F(ComboWindow, DynamicWidthStaysBetweenOnceAndTwiceTheListWidth)
{
    combo->SetDropListWidth(60);
    Open();
    CRect rect;
    ::GetWindowRect(List()->GetSafeHwnd(), &rect);
    EXPECT_GE(rect.Width(), 60);
    EXPECT_LE(rect.Width(), 120);
    List()->ShowWindow(SW_HIDE);
    PumpPending();
    combo->AddItem(L"A very long sampling rate description that is much wider");
    Open();
    ::GetWindowRect(List()->GetSafeHwnd(), &rect);
    EXPECT_EQ(rect.Width(), 120);
}

}  // namespace

namespace {

// Markup that names no list height: the list opens with its rows (up to eight), drawn whole.
TEST_F(ComboWindow, WithoutAListHeightTheRowsDecideTheHeight)
{
    struct Case {
        int extraItems;
        int height;
        bool scrolls;
    };
    combo->SetDropListHeight(0);
    for (const Case& c : {Case{0, 5 * 20, false}, Case{7, 8 * 20, true}}) {
        SCOPED_TRACE(c.extraItems);
        for (int i = 0; i < c.extraItems; ++i)
            combo->AddItem(L"384000");
        Open();
        ASSERT_TRUE(List()->IsWindowVisible());
        CRect rect;
        ::GetWindowRect(List()->GetSafeHwnd(), &rect);
        EXPECT_EQ(rect.Height(), c.height);
        EXPECT_EQ(List()->IsScrollBarShown() != FALSE, c.scrolls);
        std::vector<DWORD> pixels;
        CSize size;
        ASSERT_TRUE(List()->CopyBackBuffer(pixels, size));
        ASSERT_EQ(size.cy, c.height);
        // The last row's background is there, in the list colour.
        EXPECT_EQ(pixels[static_cast<size_t>(c.height - 3) * size.cx + 2], kRed);
        List()->ShowWindow(SW_HIDE);
        PumpPending();
    }
}

}  // namespace
