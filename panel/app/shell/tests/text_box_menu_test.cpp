// The text-box context menu of the handler base, on a popup built from fixture markup: opened
// by a right click, items enabled by what the text box can do, the chosen command run on the
// text box, a second menu replacing the first, and a dismissed menu ending the text box's focus.
#include <filesystem>
#include <fstream>

#include "base/Resource.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "shell/BaseHandler.h"
#include "shell/UIDialog.h"
#include "ui/SkinMenu.h"
#include "ui/SkinTextBox.h"
#include "sidepaneltest/ShellWindow.h"
#include "uitest/ui_test_support.h"

namespace {

// Counts the focus losses its text box reports.
struct EditHandler : CBaseHandler {
    // The handler name is the one passed to CBaseHandler.
    EditHandler() : CBaseHandler(L"EditHandler") {}
    int validations = 0;
    // Counts every call and accepts the text; the second test uses this count to see that the text
    // box's focus ended.
    BOOL ValidateText(const std::wstring&, const std::wstring&) override
    {
        ++validations;
        return TRUE;
    }
};

// Makes an EditHandler only for the "EditWindow" markup and keeps a pointer to it, so tests reach
// the handler of the dialog they created. TranslateText returns its input, so menu item contents
// stay their key names.
struct TestApp : CNullAppServices, IMarkupHost {
    std::wstring skinFolder;
    EditHandler* handler = nullptr;
    std::wstring GetSkinFolder() const override { return skinFolder; }
    IHandler* CreateHandler(const std::wstring& name) override
    {
        if (name != L"EditWindow") return nullptr;
        handler = new EditHandler;
        return handler;
    }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
};
// One app for every test; SetUp resets its skin folder and each dialog creation replaces its
// handler pointer.
TestApp g_app;

void WriteSkinFile(const std::wstring& name, const std::string& text)
{
    // Binary mode writes the bytes unchanged, and each SetUp overwrites the previous contents.
    std::ofstream(std::filesystem::path(g_app.skinFolder + name), std::ios::binary) << text;
}

void ClearClipboard()
{
    // An empty clipboard keeps the paste item disabled at the start; if the clipboard cannot be
    // opened it is left as it is.
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
}

struct TextBoxMenu : ::testing::Test {
    INmlController* controller = nullptr;
    CUIDialog dialog{IDD_POPUP_DIALOG, nullptr};
    CxSkinTextBox* edit = nullptr;

    void SetUp() override
    {
        g_app.skinFolder = uitest::FixtureFolder();
        // An empty merged-dictionary file, so the markup loads without resources.
        WriteSkinFile(L"DesignDictResource.nml", "<ResourceDictionary.MergedDictionaries/>");
        WriteSkinFile(L"EditWindow.nml", R"(<Window Name="EditWindow" Width="200" Height="80">
            <TextBox Name="Edit" Left="10" Top="10" Width="150" Height="24"/></Window>)");
        std::string menu = R"(<SkinMenu MaxWidth="150">)";
        // One menu item per kTextBoxMenuItems entry, with name and content equal; narrowing each
        // wide character keeps the names intact only while they are ASCII.
        for (const wchar_t* item : kTextBoxMenuItems) {
            const std::wstring wide = item;
            const std::string name(wide.begin(), wide.end());
            menu += "<SkinMenuItem Name=\"" + name + "\" Content=\"" + name + "\" Height=\"20\"/>";
        }
        WriteSkinFile(L"MenuTextBox.nml", menu + "</SkinMenu>");
        // The shell is installed before the dialog is created, and TearDown removes it only after
        // destroying the dialog.
        controller = sidepaneltest::InstallShell(g_app, g_app);
        dialog.SetMarkupPath(g_app.skinFolder + L"EditWindow.nml");
        ASSERT_TRUE(dialog.Create(IDD_POPUP_DIALOG, nullptr));
        dialog.ShowWindow(SW_SHOW);
        // The handler was made through TestApp::CreateHandler during Create, so it exists here.
        edit = dynamic_cast<CxSkinTextBox*>(g_app.handler->FindControl(L"Edit"));
        ASSERT_NE(edit, nullptr);
        edit->SetText(L"hello", FALSE);
        ClearClipboard();
    }
    void TearDown() override
    {
        // A failed ASSERT in SetUp can leave no window, so the dialog is destroyed only when it
        // has one.
        if (dialog.GetSafeHwnd() != nullptr) dialog.DestroyWindow();
        sidepaneltest::UninstallShell(controller);
    }

    CxSkinMenu* RightClickEdit()
    {
        // Pending messages are pumped before the click so earlier work does not interleave with
        // it, and after it so the menu is shown. The point (40, 20) lies inside the text box at
        // 10,10 to 160,34.
        uitest::PumpPending();
        dialog.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 20));
        dialog.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(40, 20));
        uitest::PumpPending();
        return g_app.handler->GetTextBoxMenu();
    }
    static BOOL Enabled(CxSkinMenu* menu, int index)
    {
        // An item counts as enabled only when neither the disabled nor the grayed flag is set.
        return (static_cast<CxSkinMenuItem*>(menu->GetItem(index))->GetFlags() &
                (kMenuItemDisabled | kMenuItemGrayed)) == 0;
    }
    static void Choose(CxSkinMenu* menu, int index)
    {
        // The click goes to the item's centre; the mouse move comes first so the menu tracks that
        // item before the press.
        const RECT item = menu->GetItem(index)->GetRect();
        const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        menu->SendMessage(WM_MOUSEMOVE, 0, at);
        menu->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        menu->SendMessage(WM_LBUTTONUP, 0, at);
        uitest::PumpPending();
    }
};

}  // namespace

TEST_F(TextBoxMenu, ItemsFollowTheSelectionAndTheClipboardAndTheChoiceRunsOnTheTextBox)
{
    CxSkinMenu* menu = RightClickEdit();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsWindowVisible());
    ASSERT_EQ(menu->GetItemCount(), 5);
    // Nothing selected, nothing on the clipboard: only delete and select-all.
    const BOOL withoutSelection[] = {FALSE, FALSE, FALSE, TRUE, TRUE};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Enabled(menu, i), withoutSelection[i]) << i;

    Choose(menu, 4);  // "TextBox_SelectAll"
    EXPECT_FALSE(menu->IsWindowVisible());
    EXPECT_TRUE(edit->HasSelection());

    // A second menu replaces the first; with a selection cut and copy are offered.
    const HWND first = menu->GetSafeHwnd();
    menu = RightClickEdit();
    ASSERT_NE(menu, nullptr);
    // Opening the second menu destroyed the first menu's window.
    EXPECT_FALSE(::IsWindow(first));
    EXPECT_TRUE(Enabled(menu, 0));
    EXPECT_TRUE(Enabled(menu, 1));
    // The clipboard is still empty from SetUp, so this item stays disabled.
    EXPECT_FALSE(Enabled(menu, 2));
    Choose(menu, 1);  // "TextBox_Copy"
    // The copy put text on the clipboard, so paste becomes possible while the text itself is
    // unchanged.
    EXPECT_TRUE(edit->CanPaste());
    EXPECT_EQ(edit->GetText(), L"hello");
    // Cleared again so the copied text does not carry into later tests.
    ClearClipboard();
}

TEST_F(TextBoxMenu, AMenuClosedWithoutAChoiceEndsTheTextBoxFocus)
{
    CxSkinMenu* menu = RightClickEdit();
    ASSERT_NE(menu, nullptr);
    const int before = g_app.handler->validations;
    // Hiding the menu without choosing an item is how it gets dismissed.
    menu->ShowWindow(SW_HIDE);
    uitest::PumpPending();
    EXPECT_EQ(g_app.handler->validations, before + 1);
    EXPECT_FALSE(edit->IsFocused());
    // A command for a menu the handler did not open is ignored.
    g_app.handler->OnMenuCommand(L"Other", 5, L"TextBox_Delete");
    EXPECT_EQ(edit->GetText(), L"hello");
}
