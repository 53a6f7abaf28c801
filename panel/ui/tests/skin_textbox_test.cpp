// The text box driven by posted keyboard and mouse input through the skinned dialog's
// filter: editing, selection, modes, the clipboard, input-method results, the hint, commit,
// the context menu, scrolling and the caret timer.
#include <functional>

#include "uitest/controls_test_support.h"
#include "ui/SkinTextBox.h"

using namespace uitest;

namespace {

using Events = std::vector<std::wstring>;
// Default box rectangle in dialog client coordinates, 200 by 30 pixels. The clicks at x 12 and
// 200, the pixel loops over 200 by 30 and the expected menu point all assume this rectangle.
const CRect kBoxRect(10, 10, 210, 40);

// Fixture that builds text boxes with fixed colours and feeds them keys, characters and clipboard
// contents. The dialog, handler, timers, clock, Click and Mouse helpers come from ControlsTest.
class TextBoxTest : public ControlsTest {
public:
    // The name becomes the box's label in handler events such as "commit:Edit=70". The rectangle
    // lets a second box sit below the first without overlapping it.
    CxSkinTextBox* MakeBox(const std::function<void(CxSkinTextBox*)>& preset = nullptr,
                           const std::wstring& name = L"Edit", const RECT& rect = kBoxRect)
    {
        // Heap-allocated. Tests that delete a box remove it from the dialog first.
        auto* box = new CxSkinTextBox;
        box->SetTextColor(0xFF000000);
        box->SetBackgroundColor(0xFFFFFFFF);
        // Runs after the default colours, so a preset can replace them (the fade test makes the
        // text red this way).
        if (preset) preset(box);
        return Add(box, rect, name);
    }

    // A key press with modifiers held, through the dialog's message filter.
    void Key(UINT vk, bool shift = false, bool ctrl = false)
    {
        // 0x80 is the "key down" bit that GetKeyState and GetKeyboardState report. With no flags
        // every key reads as up, so the box sees a plain press.
        BYTE state[256] = {};
        if (shift) state[VK_SHIFT] = 0x80;
        if (ctrl) state[VK_CONTROL] = 0x80;
        ::SetKeyboardState(state);
        // Pumped before the state is reset. Otherwise the box would handle the key after the
        // modifiers were cleared, and Shift+Left would move instead of select.
        dlg.Post(WM_KEYDOWN, vk, 0, 0);
        PumpPending();
        // Clears the modifiers so a later Type or Key is not read as shifted.
        BYTE none[256] = {};
        ::SetKeyboardState(none);
    }
    // One WM_CHAR per character, each pumped at once. Control codes such as "\x01" (Ctrl+A),
    // "\x03", "\x16", "\x18" and "\b" therefore reach the box the same way a real keyboard's
    // translated characters do.
    void Type(const std::wstring& text)
    {
        for (wchar_t c : text) {
            dlg.Post(WM_CHAR, c, 0, 0);
            PumpPending();
        }
    }
    static void PutOnClipboard(const std::wstring& text)
    {
        // ASSERT_TRUE in a void function ends only this helper on failure; the calling test keeps
        // running.
        ASSERT_TRUE(::OpenClipboard(nullptr));
        ::EmptyClipboard();
        // Room for the terminator: "xy" takes 3 wchar_t, so 6 bytes.
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        std::wmemcpy(static_cast<wchar_t*>(::GlobalLock(block)), text.c_str(), text.size() + 1);
        ::GlobalUnlock(block);
        ::SetClipboardData(CF_UNICODETEXT, block);
        ::CloseClipboard();
    }
    // Returns empty both when the clipboard cannot be opened and when it holds no Unicode text, so
    // an empty result cannot tell the two apart.
    static std::wstring ClipboardText()
    {
        std::wstring text;
        if (!::OpenClipboard(nullptr)) return text;
        if (HANDLE block = ::GetClipboardData(CF_UNICODETEXT)) {
            // Copies up to the first null character in the clipboard block.
            text = static_cast<const wchar_t*>(::GlobalLock(block));
            ::GlobalUnlock(block);
        }
        ::CloseClipboard();
        return text;
    }
};

// One table row: the preset, the text set before input, the input itself, and the expected text,
// caret index and anchor index. Caret equal to anchor means nothing is selected.
struct EditCase {
    const char* what;
    std::function<void(CxSkinTextBox*)> preset;
    std::wstring initial;
    std::function<void(TextBoxTest*)> act;
    std::wstring text;
    int caret;
    int anchor;
};

class TextBoxEditing : public TextBoxTest {
public:
    // Each case gets a fresh box at kBoxRect and removes it afterwards, so no state carries over
    // and the next case's clicks land on the new box.
    void Run(const EditCase& c)
    {
        CxSkinTextBox* box = MakeBox(c.preset);
        box->SetText(c.initial, TRUE);
        // Focus first, so posted keys and characters reach this box.
        box->SetFocus();
        c.act(this);
        EXPECT_EQ(box->GetText(), c.text) << c.what;
        EXPECT_EQ(box->GetCaretIndex(), c.caret) << c.what;
        EXPECT_EQ(box->GetAnchorIndex(), c.anchor) << c.what;
        dlg.RemoveChild(box);
        delete box;
    }
};

TEST_F(TextBoxEditing, KeysCharactersAndModes)
{
    // Leaves the box at MakeBox's defaults.
    auto none = [](CxSkinTextBox*) {};
    const EditCase cases[] = {
        {"typing", none, L"", [](TextBoxTest* t) { t->Type(L"abc"); }, L"abc", 3, 3},
        {"shift+left twice selects", none, L"ab",
         [](TextBoxTest* t) {
             // "ab": End puts the caret at 2. Each Shift+Left moves the caret while the anchor
             // stays at 2, giving caret 0 and anchor 2.
             t->Key(VK_END);
             t->Key(VK_LEFT, true);
             t->Key(VK_LEFT, true);
         },
         L"ab", 0, 2},
        {"typing replaces the selection", none, L"ab",
         [](TextBoxTest* t) {
             t->Key(VK_END);
             t->Key(VK_LEFT, true);
             t->Key(VK_LEFT, true);
             t->Type(L"x");
         },
         L"x", 1, 1},
        {"home, end, ctrl+left, ctrl+right", none, L"abcd",
         [](TextBoxTest* t) {
             // "abcd": End gives 4, Left gives 3, and Ctrl+Left jumps to 0 because there is one
             // word. Ctrl+Shift+Right then selects to 4, so caret 4 and anchor 0.
             t->Key(VK_END);
             t->Key(VK_LEFT);
             t->Key(VK_LEFT, false, true);
             t->Key(VK_RIGHT, true, true);
         },
         L"abcd", 4, 0},
        {"backspace and delete", none, L"abcd",
         [](TextBoxTest* t) {
             // The "\b" character removes "d" before the caret. Home and Delete then remove "a",
             // leaving "bc" with the caret at 0.
             t->Key(VK_END);
             t->Type(L"\b");
             t->Key(VK_HOME);
             t->Key(VK_DELETE);
         },
         L"bc", 0, 0},
        {"ctrl+a then typing", none, L"old", [](TextBoxTest* t) { t->Type(L"\x01new"); }, L"new", 3, 3},
        {"delete removes the selection", none, L"abcd",
         [](TextBoxTest* t) {
             t->Key(VK_HOME);
             t->Key(VK_RIGHT, true);
             t->Key(VK_RIGHT, true);
             t->Key(VK_DELETE);
         },
         L"cd", 0, 0},
        {"maximum length refuses even over a selection", [](CxSkinTextBox* b) { b->SetMaxLength(3); }, L"123",
         [](TextBoxTest* t) {
             // With a limit of 3 on "123": Home, Right gives caret 1, and Shift+Right selects "2"
             // (caret 2, anchor 1). Typing "9" would keep the length at 3, yet it is refused and
             // the selection survives.
             t->Key(VK_HOME);
             t->Key(VK_RIGHT);
             t->Key(VK_RIGHT, true);
             t->Type(L"9");
         },
         L"123", 2, 1},
        {"maximum length after a delete", [](CxSkinTextBox* b) { b->SetMaxLength(3); }, L"123",
         [](TextBoxTest* t) {
             // After Delete the text is "13" with the caret at 1. The "9" now fits, giving "193"
             // with the caret at 2.
             t->Key(VK_HOME);
             t->Key(VK_RIGHT);
             t->Key(VK_RIGHT, true);
             t->Key(VK_DELETE);
             t->Type(L"9");
         },
         L"193", 2, 2},
        {"number only", [](CxSkinTextBox* b) { b->SetNumberOnly(1); }, L"", [](TextBoxTest* t) { t->Type(L"1a-.5 "); },
         L"1-.5", 4, 4},
        {"natural", [](CxSkinTextBox* b) { b->SetNatural(1); }, L"", [](TextBoxTest* t) { t->Type(L"1-2.a3"); }, L"123",
         3, 3},
        {"read only", [](CxSkinTextBox* b) { b->SetReadOnly(1); }, L"fixed",
         [](TextBoxTest* t) {
             // Expected caret 0 after End shows that a read-only box does not move its caret for
             // End either.
             t->Type(L"x\b");
             t->Key(VK_END);
             t->Key(VK_DELETE);
         },
         L"fixed", 0, 0},
        {"up and down do nothing", none, L"ab",
         [](TextBoxTest* t) {
             // SetText leaves the caret at 0, and Up and Down do not move it.
             t->Key(VK_UP);
             t->Key(VK_DOWN);
         },
         L"ab", 0, 0},
    };
    for (const EditCase& c : cases)
        Run(c);
}

TEST_F(TextBoxEditing, MouseSelection)
{
    // "hello" is narrower than the box, so x 200 lies past its end. x 12 is just inside the left
    // edge.
    const EditCase cases[] = {
        {"click far right puts the caret at the end", nullptr, L"hello", [](TextBoxTest* t) { t->Click(200, 25); },
         L"hello", 5, 5},
        {"click far left puts it at the start", nullptr, L"hello",
         [](TextBoxTest* t) {
             // End first, so the click visibly moves the caret from 5 back to 0.
             t->Key(VK_END);
             t->Click(12, 25);
         },
         L"hello", 0, 0},
        {"drag selects from the press point", nullptr, L"hello",
         [](TextBoxTest* t) {
             // Press at the start, drag past the end: the anchor stays at the press point (0) and
             // the caret follows the pointer to 5.
             t->Mouse(WM_LBUTTONDOWN, 12, 25, MK_LBUTTON);
             t->Mouse(WM_MOUSEMOVE, 205, 25, MK_LBUTTON);
             t->Mouse(WM_LBUTTONUP, 205, 25);
         },
         L"hello", 5, 0},
        {"double click selects all", nullptr, L"hello",
         [](TextBoxTest* t) {
             // The double click lands after an ordinary click and selects the whole text, leaving
             // the caret at the end.
             t->Click(12, 25);
             t->Mouse(WM_LBUTTONDBLCLK, 12, 25, MK_LBUTTON);
             t->Mouse(WM_LBUTTONUP, 12, 25);
         },
         L"hello", 5, 0},
        {"a read-only box ignores clicks", [](CxSkinTextBox* b) { b->SetReadOnly(1); }, L"hello",
         [](TextBoxTest* t) { t->Mouse(WM_LBUTTONDBLCLK, 12, 25, MK_LBUTTON); }, L"hello", 0, 0},
    };
    for (const EditCase& c : cases)
        Run(EditCase{c.what, c.preset ? c.preset : [](CxSkinTextBox*) {}, c.initial, c.act, c.text, c.caret, c.anchor});
}

TEST_F(TextBoxTest, ClipboardCopyPasteAndRefusals)
{
    CxSkinTextBox* box = MakeBox();
    box->SetText(L"hello", TRUE);
    box->SetFocus();
    // Ctrl+A then Ctrl+C as characters; the clipboard must then hold the whole text.
    Type(L"\x01\x03");  // select all, copy
    EXPECT_EQ(ClipboardText(), L"hello");
    Key(VK_END);
    // End collapses the selection, so Ctrl+V appends rather than replaces.
    Type(L"\x16");  // paste
    EXPECT_EQ(box->GetText(), L"hellohello");
    Key(VK_HOME);
    // Home and Shift+Right select the "h" that Ctrl+X then cuts.
    Key(VK_RIGHT, true);
    Type(L"\x18");  // cut
    EXPECT_EQ(box->GetText(), L"ellohello");
    EXPECT_EQ(ClipboardText(), L"h");
    // Shift+Insert pastes the cut "h" back at caret 0, restoring "hellohello".
    Key(VK_INSERT, true);  // shift+insert pastes
    EXPECT_EQ(box->GetText(), L"hellohello");

    struct Case {
        std::function<void(CxSkinTextBox*)> preset;
        std::wstring initial;
        std::wstring clip;
        std::wstring expected;
    };
    // Rows for a plain box: any tab, apostrophe, backslash, line feed, carriage return, bell,
    // backspace, form feed or vertical tab makes the whole paste refused, while quotes and
    // parentheses pass. Natural mode refuses "12a" entirely rather than keeping its digits. Under
    // the default limit of 100, 97 plus 5 characters (102) is refused whole, while 95 plus 5
    // (exactly 100) is accepted.
    const Case cases[] = {
        {[](CxSkinTextBox*) {}, L"a", L"tab\there", L"a"},
        {[](CxSkinTextBox*) {}, L"a", L"it's", L"a"},
        {[](CxSkinTextBox*) {}, L"a", L"back\\slash", L"a"},
        {[](CxSkinTextBox*) {}, L"a", L"line\nfeed", L"a"},
        {[](CxSkinTextBox*) {}, L"a", L"carriage\rreturn", L"a"},
        {[](CxSkinTextBox*) {}, L"a", L"bell\a", L"a"},
        {[](CxSkinTextBox*) {}, L"a", L"back\bspace", L"a"},
        {[](CxSkinTextBox*) {}, L"a", L"form\ffeed", L"a"},
        {[](CxSkinTextBox*) {}, L"a", L"vertical\vtab", L"a"},
        {[](CxSkinTextBox*) {}, L"a", L"\"quoted\" (ok)", L"a\"quoted\" (ok)"},
        {[](CxSkinTextBox* b) { b->SetNatural(1); }, L"1", L"12a", L"1"},
        {[](CxSkinTextBox* b) { b->SetNumberOnly(1); }, L"1", L"-1.5", L"1-1.5"},
        {[](CxSkinTextBox* b) { b->SetReadOnly(1); }, L"a", L"b", L"a"},
        {[](CxSkinTextBox*) {}, std::wstring(97, L'x'), L"12345", std::wstring(97, L'x')},  // refused whole
        {[](CxSkinTextBox*) {}, std::wstring(95, L'x'), L"12345", std::wstring(95, L'x') + L"12345"},
    };
    for (const Case& c : cases) {
        // Placed below the main box, which stays in the dialog throughout the loop.
        CxSkinTextBox* target = MakeBox(c.preset, L"Target", CRect(10, 60, 210, 90));
        target->SetText(c.initial, FALSE);
        target->SetFocus();
        PutOnClipboard(c.clip);
        // Select all, then End to collapse the selection, so the paste goes after the initial
        // text.
        target->ExecuteCommand(L"TextBox_SelectAll");
        Key(VK_END);
        target->ExecuteCommand(L"TextBox_Paste");
        // The clip is narrowed char by char for the failure message; all clips here are ASCII.
        EXPECT_EQ(target->GetText(), c.expected) << std::string(c.clip.begin(), c.clip.end());
        dlg.RemoveChild(target);
        delete target;
    }
}

TEST_F(TextBoxTest, APasswordBoxDrawsMaskedAndRefusesCutAndCopy)
{
    // A masked box holding "ab" must draw pixel for pixel like a plain box holding "**".
    CxSkinTextBox* secret = MakeBox([](CxSkinTextBox* b) { b->SetPassword(1); }, L"Secret");
    CxSkinTextBox* stars = MakeBox(nullptr, L"Stars", CRect(10, 60, 210, 90));
    secret->SetText(L"ab", TRUE);
    stars->SetText(L"**", TRUE);
    // Repaints the whole dialog so both boxes are in the back buffer before the comparison.
    dlg.CLayerDialog::Invalidate(TRUE);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(dlg.Pixel(10 + x, 10 + y), dlg.Pixel(10 + x, 60 + y)) << x << "," << y;

    // A sentinel value: neither copy nor cut may overwrite it.
    PutOnClipboard(L"unchanged");
    secret->SetFocus();
    Type(L"\x01\x03");
    EXPECT_EQ(ClipboardText(), L"unchanged");
    Type(L"\x18");
    EXPECT_EQ(secret->GetText(), L"ab");
    // Passes if the cut command reports failure, or if the text is still "ab".
    EXPECT_FALSE(secret->ExecuteCommand(L"TextBox_Cut") && secret->GetText() != L"ab");
    EXPECT_EQ(ClipboardText(), L"unchanged");
}

TEST_F(TextBoxTest, InputMethodResultsAreBoundedFilteredAndCut)
{
    CxSkinTextBox* box = MakeBox([](CxSkinTextBox* b) { b->SetMaxLength(10); });
    box->SetFocus();
    // Exactly kCompositionBytes bytes of 'z', filled without a null.
    wchar_t full[CxSkinTextBox::kCompositionBytes / sizeof(wchar_t)];
    std::fill(std::begin(full), std::end(full), L'z');  // no terminator anywhere
    // The byte count far exceeds the buffer. The result is held to the buffer and then to the
    // limit of 10, giving ten 'z'.
    box->InsertCompositionResult(full, 100000);         // reported far more than the buffer holds
    EXPECT_EQ(box->GetText(), std::wstring(10, L'z'));

    box->SetText(L"1234567", FALSE);
    box->ExecuteCommand(L"TextBox_SelectAll");
    const wchar_t result[] = L"abcdef";
    // The count is in bytes: 3 * 2 = 6 bytes, so only "abc" of "abcdef" is inserted.
    box->InsertCompositionResult(result, 3 * sizeof(wchar_t));  // only what was reported
    EXPECT_EQ(box->GetText(), L"1234567abc");                   // the selection is not replaced
    // A negative count and a null pointer must both leave the text as it was.
    box->InsertCompositionResult(result, -1);                   // an error
    box->InsertCompositionResult(nullptr, 8);
    EXPECT_EQ(box->GetText(), L"1234567abc");

    CxSkinTextBox* natural = MakeBox([](CxSkinTextBox* b) { b->SetNatural(1); }, L"N", CRect(10, 60, 210, 90));
    natural->InsertCompositionResult(L"12a", 6);
    EXPECT_EQ(natural->GetText(), L"");
    natural->InsertCompositionResult(L"12", 4);
    EXPECT_EQ(natural->GetText(), L"12");
}

TEST_F(TextBoxTest, EnterCommitsWithLeadingZerosStrippedInNaturalMode)
{
    CxSkinTextBox* box = MakeBox([](CxSkinTextBox* b) { b->SetNatural(1); });
    for (const auto& [typed, committed] : {std::pair{L"0070", L"70"}, std::pair{L"000", L"0"}, std::pair{L"5", L"5"}}) {
        box->SetText(typed, TRUE);
        box->SetFocus();
        // Cleared each round, so only this Enter's event is compared.
        handler->events.clear();
        Key(VK_RETURN);
        EXPECT_EQ(handler->events, (Events{std::wstring(L"commit:Edit=") + committed}));
        EXPECT_EQ(box->GetText(), typed);
    }

    // Without a listener Enter does nothing, and no character 13 follows.
    dlg.RemoveChild(box);
    delete box;
    // Removes the listener; the rest checks that Enter then inserts no character 13 into the text.
    dlg.ReleaseHandler();
    handler = nullptr;
    CxSkinTextBox* alone = MakeBox(nullptr, L"Alone", CRect(10, 60, 210, 90));
    alone->SetText(L"7", TRUE);
    alone->SetFocus();
    Key(VK_RETURN);
    EXPECT_EQ(alone->GetText(), L"7");
}

TEST_F(TextBoxTest, TheHintShowsInAnEmptyUnfocusedBox)
{
    CxSkinTextBox* box = MakeBox([](CxSkinTextBox* b) { b->SetInputHintText(L"Type here"); });
    CxSkinTextBox* other = MakeBox(nullptr, L"Other", CRect(10, 60, 210, 90));
    // While the hint shows, GetText returns the hint, but HasText reports no real text.
    EXPECT_EQ(box->GetText(), L"Type here");
    EXPECT_TRUE(box->IsHintShown());
    EXPECT_FALSE(box->HasText());
    // Focusing the empty box by clicking hides the hint and empties the text.
    Click(50, 25);
    EXPECT_EQ(box->GetText(), L"");
    EXPECT_FALSE(box->IsHintShown());
    // The click lands on the second box at y 60 to 90.
    Click(50, 75);  // the focus moves away from the empty box: the hint comes back
    EXPECT_EQ(box->GetText(), L"Type here");
    EXPECT_TRUE(box->IsHintShown());
    // The one validate event reports the hint as the box's value.
    EXPECT_EQ(handler->events, (Events{L"validate:Edit=Type here"}));
    // The hint is drawn in italics: the same words typed look different.
    other->SetText(L"Type here", TRUE);
    // Removes the caret so it cannot account for the pixel differences.
    other->KillFocus();  // no caret in it
    dlg.CLayerDialog::Invalidate(TRUE);
    std::vector<DWORD> pixels;
    CSize size;
    ASSERT_TRUE(dlg.CopyBackBuffer(pixels, size));
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            differing += pixels[static_cast<size_t>(10 + y) * size.cx + 10 + x] !=
                                 pixels[static_cast<size_t>(60 + y) * size.cx + 10 + x]
                             ? 1
                             : 0;
    // More than 20 differing pixels across the 200 by 30 area shows the hint is drawn differently
    // from the same typed words.
    EXPECT_GT(differing, 20);
    other->SetText(L"x", FALSE);

    // In number-only mode a word hint never shows.
    CxSkinTextBox* number = MakeBox(
        [](CxSkinTextBox* b) {
            b->SetNumberOnly(1);
            b->SetInputHintText(L"Value");
        },
        L"Number", CRect(10, 100, 210, 130));
    // The number-only box shows an empty text despite its hint.
    EXPECT_EQ(number->GetText(), L"");
}

TEST_F(TextBoxTest, ClearOnFocusEmptiesTheBoxForTheUserOnly)
{
    CxSkinTextBox* box = MakeBox([](CxSkinTextBox* b) { b->SetClearText(1); });
    box->SetText(L"old", FALSE);
    // Focus gained through a command does not clear the text.
    box->ExecuteCommand(L"TextBox_SelectAll");  // focus from a command keeps the text
    EXPECT_EQ(box->GetText(), L"old");
    box->KillFocus();
    // Clears the dialog's focus layer so the next click is a fresh gain of focus, which does
    // clear.
    dlg.SetFocusLayer(nullptr);
    Click(50, 25);
    EXPECT_EQ(box->GetText(), L"");
}

TEST_F(TextBoxTest, ContextMenuRequestsCarryThePoint)
{
    CxSkinTextBox* box = MakeBox();
    box->SetText(L"abc", FALSE);
    Mouse(WM_RBUTTONDOWN, 60, 30, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, 60, 30);
    EXPECT_EQ(handler->events, (Events{L"menu:Edit"}));
    // The press was at dialog point (60, 30). The box starts at (10, 10), so the point is
    // box-local: (50, 20).
    EXPECT_EQ(box->GetMenuPoint().x, 50);
    EXPECT_EQ(box->GetMenuPoint().y, 20);
    handler->events.clear();
    Key(VK_APPS);
    EXPECT_EQ(handler->events, (Events{L"menu:Edit"}));
    // For the Apps key the point is the centre of the 200 by 30 box: (100, 15).
    EXPECT_EQ(box->GetMenuPoint().x, 100);
    EXPECT_EQ(box->GetMenuPoint().y, 15);
    EXPECT_TRUE(box->IsFocused());
}

TEST_F(TextBoxTest, LongTextScrollsToKeepTheCaretInView)
{
    CxSkinTextBox* box = MakeBox(nullptr, L"Edit", CRect(10, 10, 70, 40));
    box->SetText(L"a long line of text that does not fit", TRUE);
    box->SetFocus();
    Key(VK_END);
    EXPECT_GT(box->GetScrollIndex(), 0);
    // Caret position on screen: its text offset minus the offset of the first visible character,
    // plus the text rectangle's left edge. Half a pixel of slack allows for fractional widths.
    const float caretX = box->CaretXFromIndex(box->GetCaretIndex()) - box->CaretXFromIndex(box->GetScrollIndex()) +
                         box->GetTextRect().left;
    EXPECT_LE(caretX, box->GetTextRect().right + 0.5f);
    Key(VK_HOME);
    EXPECT_EQ(box->GetScrollIndex(), 0);
}

TEST_F(TextBoxTest, CaretTicksReachTheHandlerOnTheUiThreadWhileFocused)
{
    CxSkinTextBox* box = MakeBox();
    // A timer id of 0 means no caret timer.
    EXPECT_EQ(box->GetCaretTimerId(), 0u);
    box->SetFocus();
    const UINT id = box->GetCaretTimerId();
    ASSERT_TRUE(timers.IsRunning(id));
    EXPECT_EQ(timers.PeriodOf(id), ::GetCaretBlinkTime());
    EXPECT_TRUE(box->IsCaretVisible());
    // The caret blinks on the panel clock: a tick reaches the handler once the blink time has
    // passed, and the redraw it asks for flips the caret.
    clock.Advance(timers.PeriodOf(id) - 1);
    box->Invalidate(FALSE);
    EXPECT_TRUE(box->IsCaretVisible());
    EXPECT_TRUE(handler->events.empty());
    clock.Advance(1);
    EXPECT_EQ(handler->events, (Events{L"caret:Edit"}));
    // The tick must arrive on the thread running the test, which owns the dialog.
    EXPECT_EQ(handler->threads.back(), ::GetCurrentThreadId());
    box->Invalidate(FALSE);
    EXPECT_FALSE(box->IsCaretVisible());
    box->KillFocus();
    EXPECT_FALSE(timers.IsRunning(id));
    // Firing the stopped id stands for a tick already queued before KillFocus; it must add no
    // event.
    timers.Fire(id);  // queued before the stop
    EXPECT_EQ(handler->events.size(), 1u);

    // A read-only box has no caret and no timer.
    CxSkinTextBox* fixed = MakeBox([](CxSkinTextBox* b) { b->SetReadOnly(1); }, L"Fixed", CRect(10, 60, 210, 90));
    fixed->SetFocus();
    EXPECT_EQ(fixed->GetCaretTimerId(), 0u);
}

// What the box draws: the selection in its colour, the caret in its colour while focused, and
// its background faded while disabled.
TEST_F(TextBoxTest, SelectionCaretAndTheDisabledLookReachTheBackBuffer)
{
    // Exact colours, so counting equal pixels separates selection and caret from the text.
    constexpr Gdiplus::ARGB kSelection = 0xFF00FF00, kCaret = 0xFFFF0000, kWhite = 0xFFFFFFFF;
    CxSkinTextBox* box = MakeBox([](CxSkinTextBox* b) {
        b->SetBackgroundImage(SolidImage(L"boxback.png", 200, 30, kWhite));
        b->SetSelectedBackColor(kSelection);
        b->SetCaretColor(kCaret);
        b->SetTextHAlign(0);
    });
    // Counts exact matches inside kBoxRect; returns -1 if the back buffer cannot be copied, which
    // fails every check below.
    auto count = [&](Gdiplus::ARGB colour) {
        std::vector<DWORD> pixels;
        CSize size;
        if (!dlg.CopyBackBuffer(pixels, size)) return -1;
        int n = 0;
        for (int y = kBoxRect.top; y < kBoxRect.bottom; ++y)
            for (int x = kBoxRect.left; x < kBoxRect.right; ++x)
                n += pixels[static_cast<size_t>(y) * size.cx + x] == colour ? 1 : 0;
        return n;
    };
    box->SetText(L"abc", TRUE);
    EXPECT_EQ(count(kCaret), 0);  // not focused: no caret
    box->SetFocus();
    box->Invalidate(FALSE);
    // A caret line spans the text rectangle's height (24 pixels with the 3-pixel inset), so more
    // than 10 pixels match.
    EXPECT_GT(count(kCaret), 10);  // a caret line through the text rectangle's height
    EXPECT_EQ(count(kSelection), 0);
    Type(L"\x01");  // select all; it shows with the next repaint (the caret's blink)
    box->Invalidate(FALSE);
    EXPECT_GT(count(kSelection), 50);
    box->KillFocus();
    EXPECT_EQ(count(kCaret), 0);
    // Top-right of the box, past the left-aligned "abc": plain white background.
    EXPECT_EQ(dlg.Pixel(kBoxRect.right - 5, kBoxRect.top + 5), kWhite);
    box->EnableWindow(FALSE, TRUE);
    const DWORD faded = dlg.Pixel(kBoxRect.right - 5, kBoxRect.top + 5);
    EXPECT_NE(faded, kWhite);
    // Neighbouring pixels must match, so the fade applies evenly rather than as a pattern.
    EXPECT_EQ(faded, dlg.Pixel(kBoxRect.right - 6, kBoxRect.top + 6));  // one even look
}

TEST_F(TextBoxTest, CommandsAnswerWhetherTheyDidSomething)
{
    CxSkinTextBox* box = MakeBox();
    box->SetText(L"abc", FALSE);
    EXPECT_FALSE(box->ExecuteCommand(L"TextBox_Copy"));
    EXPECT_FALSE(box->ExecuteCommand(L"TextBox_Delete"));
    EXPECT_FALSE(box->ExecuteCommand(L"Unknown"));
    EXPECT_TRUE(box->IsFocused());
    EXPECT_TRUE(box->ExecuteCommand(L"TextBox_SelectAll"));
    EXPECT_TRUE(box->HasSelection());
    EXPECT_TRUE(box->ExecuteCommand(L"TextBox_Delete"));
    EXPECT_EQ(box->GetText(), L"");
    // An empty file name is refused, while a generated image is accepted.
    EXPECT_FALSE(box->SetBackgroundImage(L""));
    EXPECT_TRUE(box->SetBackgroundImage(SolidImage(L"field.png", 50, 20, kGreen)));
}

// The menu's command names, each with the whole text selected; the names are exact.
TEST_F(TextBoxTest, EachMenuCommandDoesItsOwnEdit)
{
    struct Case {
        const wchar_t* command;
        BOOL result;
        std::wstring text;
        std::wstring clipboard;
    };
    // Each command starts with "abc" all selected and "xy" on the clipboard. Paste replaces the
    // selection, Delete empties it without touching the clipboard, and names are case-sensitive,
    // so "textbox_copy" and Undo report false.
    const Case cases[] = {
        {L"TextBox_Cut", TRUE, L"", L"abc"},         {L"TextBox_Copy", TRUE, L"abc", L"abc"},
        {L"TextBox_Paste", TRUE, L"xy", L"xy"},      {L"TextBox_Delete", TRUE, L"", L"xy"},
        {L"TextBox_SelectAll", TRUE, L"abc", L"xy"}, {L"textbox_copy", FALSE, L"abc", L"xy"},
        {L"TextBox_Undo", FALSE, L"abc", L"xy"},
    };
    for (const Case& c : cases) {
        CxSkinTextBox* box = MakeBox();
        box->SetText(L"abc", FALSE);
        box->ExecuteCommand(L"TextBox_SelectAll");
        PutOnClipboard(L"xy");
        EXPECT_EQ(box->ExecuteCommand(c.command), c.result) << std::wstring(c.command);
        EXPECT_EQ(box->GetText(), c.text) << std::wstring(c.command);
        EXPECT_EQ(ClipboardText(), c.clipboard) << std::wstring(c.command);
        EXPECT_TRUE(box->IsFocused()) << std::wstring(c.command);
        dlg.RemoveChild(box);
        delete box;
    }
}

// Control characters: Enter's character commits, Ctrl+Insert copies, the other codes below 30
// do nothing, and 30 and above are typed.
TEST_F(TextBoxTest, ControlCharactersAndCtrlInsert)
{
    CxSkinTextBox* box = MakeBox();
    box->SetText(L"7", FALSE);
    box->SetFocus();
    Key(VK_END);
    // The carriage-return character commits through the handler, like the Enter key.
    Type(L"\r");
    EXPECT_EQ(handler->events, (Events{L"commit:Edit=7"}));
    Type(L"\x02\x1D");
    EXPECT_EQ(box->GetText(), L"7");
    Type(L"\x1E");
    EXPECT_EQ(box->GetText(), L"7\x1E");
    PutOnClipboard(L"none");
    Type(L"\x01");
    // Ctrl+Insert copies the Ctrl+A selection without changing the text.
    Key(VK_INSERT, false, true);
    EXPECT_EQ(ClipboardText(), L"7\x1E");
    EXPECT_EQ(box->GetText(), L"7\x1E");
}

// The stated limits and defaults: the run-time class the dialog looks for, the text rectangle
// 3 pixels inside the box, 100 characters unless set, SetText refusing 65,534 characters.
TEST_F(TextBoxTest, LimitsAndDefaults)
{
    CxSkinTextBox* box = MakeBox();
    EXPECT_STREQ(box->GetRuntimeClass()->m_lpszClassName, "CxSkinTextBox");
    EXPECT_STREQ(box->GetRuntimeClass()->m_pBaseClass->m_lpszClassName, "CxSkinCtrl");
    // The text rectangle is box-local: (3, 3, 197, 27) for the 200 by 30 box.
    EXPECT_EQ(box->GetTextRect(), CRect(3, 3, kBoxRect.Width() - 3, kBoxRect.Height() - 3));

    box->SetText(std::wstring(99, L'x'), FALSE);
    box->SetFocus();
    Key(VK_END);
    // The default limit is 100, so after 99 characters only "a" fits and "b" is refused.
    Type(L"ab");
    EXPECT_EQ(box->GetText(), std::wstring(99, L'x') + L"a");

    // kTextLimit - 2, so SetText accepts up to this length and refuses one more, keeping the
    // previous text.
    const std::wstring longest(CxSkinTextBox::kTextLimit - 2, L'y');  // 65,533
    box->SetText(longest, FALSE);
    EXPECT_EQ(box->GetText().size(), longest.size());
    box->SetText(longest + L"y", FALSE);  // 65,534: refused
    EXPECT_EQ(box->GetText().size(), longest.size());
}

// Unless set, the selection is filled in 0xFF96B5DA and the caret drawn in black; the
// background image fades to 40 % when disabled and by the transparency, both multiplied.
TEST_F(TextBoxTest, DefaultColoursAndTheFadeReachTheBackBuffer)
{
    constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;
    CxSkinTextBox* box = MakeBox([](CxSkinTextBox* b) {
        b->SetBackgroundImage(SolidImage(L"boxback.png", 200, 30, kWhite));
        // Red text, so every black pixel counted below is the caret.
        b->SetTextColor(0xFFFF0000);  // no black from the text
        b->SetTextHAlign(0);
    });
    auto count = [&](Gdiplus::ARGB colour) {
        std::vector<DWORD> pixels;
        CSize size;
        if (!dlg.CopyBackBuffer(pixels, size)) return -1;
        int n = 0;
        for (int y = kBoxRect.top; y < kBoxRect.bottom; ++y)
            for (int x = kBoxRect.left; x < kBoxRect.right; ++x)
                n += pixels[static_cast<size_t>(y) * size.cx + x] == colour ? 1 : 0;
        return n;
    };
    box->SetText(L"abc", TRUE);
    box->SetFocus();
    box->Invalidate(FALSE);
    EXPECT_GT(count(0xFF000000), 10);  // the caret
    Type(L"\x01");
    box->Invalidate(FALSE);
    EXPECT_GT(count(0xFF96B5DA), 50);
    box->KillFocus();

    // A point right of the box, showing the dialog's background behind it.
    const DWORD background = dlg.Pixel(kBoxRect.right + 20, kBoxRect.top + 5);
    // Blends white at the given alpha over that background, channel by channel with rounding. For
    // example, on a black background an alpha of 0.4 gives 0.4 * 255 = 102 (0x66) in each channel.
    auto over = [background](double alpha) {
        Gdiplus::ARGB result = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) {
            const double mixed = alpha * 255 + (1 - alpha) * ((background >> shift) & 0xFF);
            result |= static_cast<Gdiplus::ARGB>(mixed + 0.5) << shift;
        }
        return result;
    };
    struct Case {
        const char* what;
        BOOL enabled;
        int transparency;
        double alpha;
    };
    // Transparency 50 means alpha 0.5, and disabled means 0.4. Both together multiply: 0.4 * 0.5 =
    // 0.2.
    const Case cases[] = {
        {"disabled", FALSE, 0, 0.4},
        {"half transparent", TRUE, 50, 0.5},
        {"disabled and half transparent", FALSE, 50, 0.2},
    };
    for (const Case& c : cases) {
        box->SetTransparency(c.transparency);
        box->EnableWindow(c.enabled, TRUE);
        // Compared with ArgbNear and 3, not exact equality.
        EXPECT_TRUE(ArgbNear(dlg.Pixel(kBoxRect.right - 5, kBoxRect.top + 5), over(c.alpha), 3)) << c.what;
    }
}

}  // namespace

// A value box as the volume pages have it (light text on a dark box, a number typed and
// committed with Enter, the page writing the formatted value back): the caret stays after the
// text, clear of its minus sign, in every alignment.
TEST_F(TextBoxTest, AfterACommitTheValueWrittenBackKeepsTheCaretAfterIt)
{
    // Colours of a dark value box; kCaret differs from both, so the caret's pixels stand out.
    constexpr Gdiplus::ARGB kDark = 0xFF141921, kLight = 0xFFE8EDF2, kCaret = 0xFF2EC4B6;
    const CRect rect(10, 60, 66, 86);
    const std::wstring kWrittenBack = L"-6.0";
    struct Case {
        const char* what;
        int align;
    };
    const Case cases[] = {{"left", 0}, {"centre", 1}, {"right", 2}};
    for (const Case& c : cases) {
        CxSkinTextBox* box = MakeBox(
            [&](CxSkinTextBox* b) {
                b->SetBackgroundImage(SolidImage(L"darkbox.png", rect.Width(), rect.Height(), kDark));
                b->SetTextColor(kLight);
                b->SetFontFamily(L"Tahoma");
                b->SetFontSize(12);
                b->SetCaretColor(kCaret);
                b->SetNumberOnly(1);
                b->SetTextHAlign(c.align);
            },
            L"LdB", rect);
        handler->onCommit = [&](const std::wstring&, const std::wstring&) { box->SetText(kWrittenBack, FALSE); };
        box->SetText(L"0.0", TRUE);
        box->SetFocus();
        // Ctrl+A then "-6" replaces "0.0" in this number-only box.
        Type(L"\x01-6");
        Key(VK_RETURN);
        EXPECT_EQ(box->GetText(), kWrittenBack) << c.what;
        // After the write-back the caret sits after all 4 characters of "-6.0", with no selection.
        EXPECT_EQ(box->GetCaretIndex(), static_cast<int>(kWrittenBack.size())) << c.what;
        EXPECT_EQ(box->GetAnchorIndex(), box->GetCaretIndex()) << c.what;

        // The caret's columns are those the focused picture has on top of the unfocused one.
        std::vector<DWORD> withCaret, text;
        CSize size;
        box->Invalidate(FALSE);
        ASSERT_TRUE(dlg.CopyBackBuffer(withCaret, size));
        box->KillFocus();
        ASSERT_TRUE(dlg.CopyBackBuffer(text, size));
        // firstCaret is the leftmost column where the focused and unfocused pictures differ.
        // lastGlyph is the rightmost column where the unfocused picture differs from the
        // background sampled in row top + 1.
        int firstCaret = -1, lastGlyph = -1;
        for (int x = rect.left; x < rect.right; ++x) {
            for (int y = rect.top; y < rect.bottom; ++y) {
                const size_t i = static_cast<size_t>(y) * size.cx + x;
                if (withCaret[i] != text[i] && firstCaret < 0) firstCaret = x;
                if (text[i] != text[static_cast<size_t>(rect.top + 1) * size.cx + x]) lastGlyph = x;
            }
        }
        EXPECT_GE(firstCaret, 0) << c.what << ": no caret";
        EXPECT_GT(lastGlyph, rect.left) << c.what << ": no text";
        // The caret must start right of the last text column in each alignment.
        EXPECT_GT(firstCaret, lastGlyph) << c.what << ": the caret is not after the text";
        handler->onCommit = nullptr;
        dlg.RemoveChild(box);
        // Removed and deleted so the next alignment's box takes the same rectangle.
        delete box;
    }
}
