// The shell's fixed message boxes and the dialogs' repaint messages: each fixed message with
// its text, caption and type, each guarded against a second copy while it is open, and the
// messages 1126 and 1133 with a control of another dialog.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/GlimmoraApp.h"
#include "app/HandlerTable.h"
#include "base/Resource.h"
#include "base/WindowMessages.h"
#include "basetest/TempFolder.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "shell/BaseHandler.h"
#include "shell/MessageBox.h"
#include "shell/UIDialog.h"
#include "uitest/skin_window_support.h"
#include "uitest/ui_test_support.h"
#include "app_test_support.h"
#include "sidepaneltest/ShellWindow.h"

using namespace apptest;

namespace {

// Stands in for the message box's own handler: counts the boxes that open, runs the test's
// step inside the first, and closes each box at once.
struct OpenedBox : CBaseHandler {
    explicit OpenedBox(std::function<void()>* inside, int* opened) : m_inside(inside), m_opened(opened) {}
    void InitUI() override
    {
        if (++*m_opened == 1 && *m_inside) (*m_inside)();
        if (m_pWindow != nullptr) m_pWindow->PostMessage(WM_COMMAND, IDCANCEL, 0);
    }
    std::function<void()>* m_inside;
    int* m_opened;
};

struct MessagesApp : apptest::LanguageTableApp {
    std::function<void()> insideFirstBox;
    int boxesOpened = 0;

    IHandler* CreateHandler(const std::wstring& name) override
    {
        if (name == L"DialogMessageBox") return new OpenedBox(&insideFirstBox, &boxesOpened);
        return ::CreateHandler(name);
    }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
};
MessagesApp g_app;

struct MessageBoxesTest : ::testing::Test {
    TempFolder noSkin{L"qyx_message_boxes"};
    INmlController* controller = nullptr;

    void SetUp() override
    {
        g_app.language = {{L"ml_Main_Info", L"Information"},
                          {L"ml_Main_DeviceNotExist", L"No device."},
                          {L"ml_Main_DeviceJackEmpty", L"Nothing plugged in."}};
        g_app.skinFolder.clear();
        g_app.insideFirstBox = nullptr;
        g_app.boxesOpened = 0;
        controller = sidepaneltest::InstallShell(g_app, g_app);
    }
    void TearDown() override
    {
        sidepaneltest::UninstallShell(controller);
        g_app.insideFirstBox = nullptr;
    }
};

struct FixedMessage {
    const char* what;
    void (*show)();
    const wchar_t* text;
};
const FixedMessage kFixedMessages[] = {
    {"device missing", ShowDeviceNotExistMessage, L"No device."},
    {"jack empty", ShowDeviceJackEmptyMessage, L"Nothing plugged in."},
    {"launcher missing", ShowNahimicMissingMessage, L"Can't find Nahimic CPL."},
};

}  // namespace

// Each fixed message: its text, the information caption, type 16 (error icon, one button).
TEST_F(MessageBoxesTest, EachFixedMessageHasItsTextTheInformationCaptionAndType16)
{
    // A skin without the box: each call ends at once, leaving what the box would have read.
    g_app.skinFolder = noSkin.Path();
    for (const FixedMessage& message : kFixedMessages) {
        SCOPED_TRACE(message.what);
        g_app.language.erase(L"Message_Text");
        g_app.language.erase(L"Message_Title");
        g_app.language.erase(L"Message_Type");
        message.show();
        EXPECT_EQ(g_app.GetLanguageString(L"Message_Text"), message.text);
        EXPECT_EQ(g_app.GetLanguageString(L"Message_Title"), L"Information");
        EXPECT_EQ(g_app.GetLanguageString(L"Message_Type"), L"16");
    }
}

// A second request of a fixed message while its box is open opens nothing; each message has a
// guard of its own, and the guard is lifted when the box closes.
TEST_F(MessageBoxesTest, AFixedMessageOpensOnceWhileItIsOpen)
{
    for (const FixedMessage& outer : kFixedMessages) {
        for (const FixedMessage& inner : kFixedMessages) {
            SCOPED_TRACE(std::string(outer.what) + " then " + inner.what);
            g_app.boxesOpened = 0;
            g_app.insideFirstBox = inner.show;
            outer.show();
            EXPECT_EQ(g_app.boxesOpened, &outer == &inner ? 1 : 2);
        }
    }
    g_app.insideFirstBox = nullptr;
    g_app.boxesOpened = 0;
    for (const FixedMessage& message : kFixedMessages)
        message.show();
    EXPECT_EQ(g_app.boxesOpened, 3);
}

namespace {

// A popup without markup, shown, with one control of the test's that fills itself in its
// colour; the colour changes only on screen when the control repaints.
class PlainDialog : public CUIDialog {
public:
    PlainDialog() : CUIDialog(IDD_POPUP_DIALOG, nullptr) {}
    bool Open(int left)
    {
        if (!CDialog::Create(IDD_POPUP_DIALOG, nullptr)) return false;
        SetSize(60, 40);
        CxSkinDialog::Create();
        SetWindowPos(nullptr, left, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(SW_SHOWNOACTIVATE);
        uitest::PumpPending();
        control = AddCtrl(&log);
        CLayerDialog::Invalidate(TRUE);
        uitest::PumpPending();
        return true;
    }
    uitest::LoggingCtrl* AddCtrl(uitest::Log* into)
    {
        auto* ctrl = new uitest::LoggingCtrl(into, "fill");
        uitest::Place(ctrl, this, 10, 10, 20, 20);
        ctrl->Create();
        return ctrl;
    }
    Gdiplus::ARGB Shown() const
    {
        std::vector<DWORD> pixels;
        CSize size;
        if (!CopyBackBuffer(pixels, size) || size.cx < 20) return 0;
        return pixels[static_cast<size_t>(20) * size.cx + 20];
    }

    uitest::Log log;
    uitest::LoggingCtrl* control = nullptr;
};

struct RepaintMessagesTest : MessageBoxesTest {};

}  // namespace

// 1126 repaints a control only when it lies in the dialog it is posted to; 1133 repaints the
// control it names, whichever dialog holds it; a null control does nothing.
TEST_F(RepaintMessagesTest, OnlyTheCaretMessageRepaintsAControlOfAnotherDialog)
{
    constexpr Gdiplus::ARGB kBefore = 0xFFFF0000, kAfter = 0xFF0000FF;
    const struct {
        const char* what;
        UINT message;
        bool toOwnDialog;
        bool repainted;
    } rows[] = {
        {"1126 to another dialog", UM_REPAINT_OWN_LAYER, false, false},
        {"1126 to its own dialog", UM_REPAINT_OWN_LAYER, true, true},
        {"1133 to another dialog", UM_REPAINT_LAYER, false, true},
        {"1133 to its own dialog", UM_REPAINT_LAYER, true, true},
    };
    ASSERT_EQ(UM_REPAINT_OWN_LAYER, 1126u);
    ASSERT_EQ(UM_REPAINT_LAYER, 1133u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto target = std::make_unique<PlainDialog>();
        auto other = std::make_unique<PlainDialog>();
        ASSERT_TRUE(target->Open(100));
        ASSERT_TRUE(other->Open(200));
        target->control->color = kBefore;
        target->control->Invalidate(FALSE);
        uitest::PumpPending();
        ASSERT_EQ(target->Shown(), kBefore);
        target->control->color = kAfter;  // not yet on screen

        PlainDialog& receiver = row.toOwnDialog ? *target : *other;
        receiver.PostMessage(row.message, 0, 0);
        uitest::PumpPending();
        EXPECT_EQ(target->Shown(), kBefore) << "a null control";
        receiver.PostMessage(row.message, reinterpret_cast<WPARAM>(target->control), 0);
        uitest::PumpPending();
        EXPECT_EQ(target->Shown(), row.repainted ? kAfter : kBefore);
        other->DestroyWindow();
        target->DestroyWindow();
        uitest::PumpPending();
    }
}
