// The text box's stated rules not met by ordinary editing: Backspace and Delete scrolling back
// by one character, a click taking the side of the character's middle it lies on, a read-only
// box's right click, and the buffer's limits for one character and for a string.
#include <string>

#include "uitest/controls_test_support.h"
#include "ui/SkinTextBox.h"

using namespace uitest;

namespace {

const CRect kBoxRect(10, 10, 210, 40);

class TextBoxRulesTest : public ControlsTest {
public:
    CxSkinTextBox* MakeBox(const RECT& rect = kBoxRect, const std::wstring& name = L"Edit")
    {
        auto* box = new CxSkinTextBox;
        box->SetTextColor(0xFF000000);
        box->SetTextHAlign(0);
        return Add(box, rect, name);
    }
    void Key(UINT vk)
    {
        dlg.Post(WM_KEYDOWN, vk, 0, 0);
        PumpPending();
    }
    void Type(const std::wstring& text)
    {
        for (wchar_t c : text) {
            dlg.Post(WM_CHAR, c, 0, 0);
            PumpPending();
        }
    }
};

}  // namespace

// With the text scrolled, Backspace and Delete each take the first shown character back by one.
TEST_F(TextBoxRulesTest, BackspaceAndDeleteScrollBackByOneCharacter)
{
    CxSkinTextBox* box = MakeBox(CRect(10, 10, 70, 40));
    box->SetText(L"a long line of text that does not fit in the box", TRUE);
    box->SetFocus();
    Key(VK_END);
    const int scrolled = box->GetScrollIndex();
    ASSERT_GT(scrolled, 2);
    Type(L"\b");
    EXPECT_EQ(box->GetScrollIndex(), scrolled - 1) << "Backspace";
    Key(VK_LEFT);
    Key(VK_DELETE);
    EXPECT_EQ(box->GetScrollIndex(), scrolled - 2) << "Delete";
    // At the first character nothing is taken back below 0.
    Key(VK_HOME);
    ASSERT_EQ(box->GetScrollIndex(), 0);
    Key(VK_DELETE);
    EXPECT_EQ(box->GetScrollIndex(), 0);
}

// A click left of a character's middle puts the caret before it, right of it behind it.
TEST_F(TextBoxRulesTest, AClickTakesTheSideOfTheCharactersMiddle)
{
    CxSkinTextBox* box = MakeBox();
    box->SetText(L"WWWW", TRUE);
    const float start = box->CaretXFromIndex(1);
    const float end = box->CaretXFromIndex(2);
    ASSERT_GT(end - start, 6.0f);
    const int y = kBoxRect.top + kBoxRect.Height() / 2;
    const struct {
        const char* what;
        float at;  // share of the second character's width
        int caret;
    } rows[] = {
        {"just after its start", 0.2f, 1},
        {"left of the middle", 0.4f, 1},
        {"right of the middle", 0.6f, 2},
        {"just before its end", 0.8f, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int x = kBoxRect.left + static_cast<int>(start + (end - start) * row.at + 0.5f);
        Click(x, y);
        EXPECT_EQ(box->GetCaretIndex(), row.caret) << "x " << x << " between " << start << " and " << end;
    }
}

// A read-only box asks for no menu, from the mouse or from the menu key.
TEST_F(TextBoxRulesTest, AReadOnlyBoxAsksForNoMenu)
{
    CxSkinTextBox* box = MakeBox();
    box->SetText(L"fixed", TRUE);
    EXPECT_TRUE(box->SetReadOnly(2));
    Mouse(WM_RBUTTONDOWN, 60, 25, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, 60, 25);
    box->SetFocus();
    Key(VK_APPS);
    EXPECT_TRUE(handler->events.empty());
    EXPECT_FALSE(box->SetReadOnly(0));
    Mouse(WM_RBUTTONDOWN, 60, 25, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, 60, 25);
    EXPECT_EQ(handler->events, (std::vector<std::wstring>{L"menu:Edit"}));
}

// One character more is refused from 65,534 characters on; a string is refused when the text
// would reach 65,535. The caret stays at the start, so the long text is measured only whole.
TEST_F(TextBoxRulesTest, TheBufferLimitsForACharacterAndForAString)
{
    CxSkinTextBox* box = MakeBox(CRect(10, 10, 30, 40));
    box->SetMaxLength(100000);
    box->SetFocus();
    const std::wstring longest(CxSkinTextBox::kTextLimit - 2, L'y');  // 65,533
    box->SetText(longest, FALSE);
    Type(L"a");
    ASSERT_EQ(box->GetText().size(), 65534u);
    Key(VK_HOME);
    Type(L"b");
    EXPECT_EQ(box->GetText().size(), 65534u) << "a character at 65,534";

    const wchar_t two[] = L"xy";
    box->SetText(longest, FALSE);
    box->InsertCompositionResult(two, 2 * sizeof(wchar_t));
    EXPECT_EQ(box->GetText().size(), 65533u) << "a string reaching 65,535";
    box->SetText(longest.substr(1), FALSE);
    box->InsertCompositionResult(two, 2 * sizeof(wchar_t));
    EXPECT_EQ(box->GetText().size(), 65534u) << "a string reaching 65,534";
}
