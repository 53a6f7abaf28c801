/*
 * Tests modal and modeless dialogs by scripting them with posted messages. Each CScriptDialog
 * posts its steps from OnInitDialog, records every message its PreTranslateMessage sees, and runs
 * onStep when WM_TEST_STEP reaches WindowProc. DoModal's loop delivers the posted messages, and
 * the tests check results, pre-translation, owner disabling, quit handling and destruction.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "TestSupport.h"

namespace {
// Lies in the WM_APP range, which is left free for application use.
constexpr UINT WM_TEST_STEP = WM_APP + 10;

// A template dialog whose test steps run from posted messages inside its own modal loop.
class CScriptDialog : public CDialog {
public:
    explicit CScriptDialog(CWnd* pParent = nullptr) : CDialog(kTestDialogTemplate, pParent) {}

    std::function<void(CScriptDialog&)> onInit;
    std::function<void(CScriptDialog&)> onStep;
    std::vector<UINT> preTranslated;
    // When set, PreTranslateMessage consumes WM_TEST_STEP, so onStep never runs.
    bool swallowStep = false;

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (onInit) {
            onInit(*this);
        }
        // Returning TRUE lets the system set the default focus.
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // Every message is recorded before any filtering, swallowed ones included.
        preTranslated.push_back(pMsg->message);
        if (pMsg->message == WM_TEST_STEP && swallowStep) {
            return TRUE;
        }
        return CDialog::PreTranslateMessage(pMsg);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TEST_STEP && onStep) {
            onStep(*this);
            // The step is handled here and never reaches CDialog.
            return 0;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

bool Contains(const std::vector<UINT>& v, UINT m) { return std::find(v.begin(), v.end(), m) != v.end(); }
}  // namespace

TEST(ModalDialog, LoopCallsPreTranslateMessageAndEndsWithTheResult)
{
    CScriptDialog dlg;
    int steps = 0;
    dlg.onInit = [](CScriptDialog& d) {
        // Both messages are queued before the loop starts, so the step is delivered first and IDOK
        // then ends the dialog.
        d.PostMessage(WM_TEST_STEP);
        d.PostMessage(WM_COMMAND, IDOK);
    };
    dlg.onStep = [&](CScriptDialog&) { ++steps; };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(Contains(dlg.preTranslated, WM_TEST_STEP));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(dlg.m_hWnd, nullptr);  // destroyed when the loop ended
}

TEST(ModalDialog, PreTranslateMessageCanSwallowAMessage)
{
    CScriptDialog dlg;
    int steps = 0;
    dlg.swallowStep = true;
    dlg.onInit = [](CScriptDialog& d) {
        d.PostMessage(WM_TEST_STEP);
        d.PostMessage(WM_COMMAND, IDCANCEL);
    };
    dlg.onStep = [&](CScriptDialog&) { ++steps; };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The swallowed step is never dispatched, yet IDCANCEL still ends the loop.
    EXPECT_EQ(steps, 0);
}

TEST(ModalDialog, EscapeBecomesCancel)
{
    CScriptDialog dlg;
    dlg.onInit = [](CScriptDialog& d) {
        d.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        d.PostMessage(WM_TEST_STEP);
    };
    dlg.onStep = [](CScriptDialog& d) { d.EndDialog(42); };  // only when Escape did nothing
    // IDCANCEL rather than 42 means Escape ended the dialog before the step was processed.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(ModalDialog, EndDialogInOnInitDialogEndsAtOnce)
{
    CScriptDialog dlg;
    dlg.onInit = [](CScriptDialog& d) { d.EndDialog(7); };
    // DoModal returns 7 without any posted message, so the loop must notice a dialog that has
    // already ended before it waits.
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(ModalDialog, NestedModalsDisableTheirOwnersAndRestoreThem)
{
    CScriptDialog outer;
    bool outerDisabledWhileInner = false;
    bool outerEnabledAfterInner = false;
    bool middleDisabledWhileInnermost = false;
    INT_PTR innerResult = 0;
    INT_PTR innermostResult = 0;
    outer.onInit = [](CScriptDialog& d) { d.PostMessage(WM_TEST_STEP); };
    outer.onStep = [&](CScriptDialog& o) {
        // Each level is owned by the level below it and runs its own DoModal from inside that
        // level's step handler.
        CScriptDialog middle(&o);
        middle.onInit = [](CScriptDialog& d) { d.PostMessage(WM_TEST_STEP); };
        middle.onStep = [&](CScriptDialog& m) {
            outerDisabledWhileInner = !o.IsWindowEnabled();
            CScriptDialog innermost(&m);  // a message box over a popup over the main dialog
            innermost.onInit = [&](CScriptDialog& d) {
                middleDisabledWhileInnermost = !m.IsWindowEnabled() && !o.IsWindowEnabled();
                d.PostMessage(WM_COMMAND, IDOK);
            };
            innermostResult = innermost.DoModal();
            // Reached after the innermost dialog ends; ending middle then returns control to
            // outer's handler.
            m.EndDialog(IDCANCEL);
        };
        innerResult = middle.DoModal();
        // Checked after middle's DoModal returns, so the owner must be enabled again by then.
        outerEnabledAfterInner = o.IsWindowEnabled() != FALSE;
        o.EndDialog(IDOK);
    };
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(innerResult, IDCANCEL);
    EXPECT_EQ(innermostResult, IDOK);
    EXPECT_TRUE(outerDisabledWhileInner);
    EXPECT_TRUE(middleDisabledWhileInnermost);
    EXPECT_TRUE(outerEnabledAfterInner);
}

TEST(ModelessDialog, MessagesReachItsPreTranslateMessageInsideAModalLoop)
{
    CScriptDialog modeless;
    // A modeless dialog has no loop of its own, so it depends on the modal dialog's loop.
    ASSERT_TRUE(modeless.Create(kTestDialogTemplate));
    int modelessSteps = 0;
    modeless.onStep = [&](CScriptDialog&) { ++modelessSteps; };

    CScriptDialog modal;
    modal.onInit = [&](CScriptDialog& d) {
        // Posted to the modeless window but pumped by the modal loop, which must still offer it to
        // the modeless dialog's PreTranslateMessage.
        modeless.PostMessage(WM_TEST_STEP);
        d.PostMessage(WM_TEST_STEP);
    };
    modal.onStep = [](CScriptDialog& d) { d.EndDialog(IDOK); };
    EXPECT_EQ(modal.DoModal(), IDOK);
    EXPECT_TRUE(Contains(modeless.preTranslated, WM_TEST_STEP));
    EXPECT_EQ(modelessSteps, 1);

    modeless.EndDialog(IDOK);  // modeless: hidden, not destroyed
    EXPECT_TRUE(modeless.IsWindow());
    EXPECT_FALSE(modeless.IsWindowVisible());
    modeless.DestroyWindow();
}

TEST(TemplatelessDialog, CreatedAsAPopupInitialisesOnCreate)
{
    class CPopupList : public CDialog {
    public:
        bool created = false;
        bool initDialog = false;

    protected:
        int OnCreate(LPCREATESTRUCT cs) override
        {
            created = true;
            return CDialog::OnCreate(cs);
        }
        BOOL OnInitDialog() override
        {
            initDialog = true;
            return TRUE;
        }
    };
    CPopupList list;
    // Made with CreateEx and a registered class instead of a template, so OnCreate runs but
    // OnInitDialog does not.
    ASSERT_TRUE(list.CreateEx(WS_EX_TOOLWINDOW, AfxRegisterWndClass(0), L"", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr));
    EXPECT_TRUE(list.created);
    EXPECT_FALSE(list.initDialog);
    list.SendMessage(WM_COMMAND, IDCANCEL);  // OnCancel on a dialog without a modal loop hides it
    EXPECT_FALSE(list.IsWindowVisible());
    EXPECT_TRUE(list.DestroyWindow());
}

TEST(ModalDialog, MissingTemplateFailsWithoutDisablingTheOwner)
{
    CScriptDialog owner;
    ASSERT_TRUE(owner.Create(kTestDialogTemplate));
    // An ID with no template, so DoModal is expected to fail with -1.
    CDialog missing(4242, &owner);
    EXPECT_EQ(missing.DoModal(), -1);
    // The owner must stay enabled when the dialog could not be created.
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
}

TEST(ModalDialog, QuitMessageEndsEveryNestedLoopAndStaysQueued)
{
    CScriptDialog outer;
    INT_PTR innerResult = 0;
    outer.onInit = [](CScriptDialog& d) { d.PostMessage(WM_TEST_STEP); };
    outer.onStep = [&](CScriptDialog& o) {
        CScriptDialog inner(&o);
        // A quit posted during the inner dialog's initialisation must end both loops with -1.
        inner.onInit = [](CScriptDialog&) { ::PostQuitMessage(3); };
        innerResult = inner.DoModal();
    };
    EXPECT_EQ(outer.DoModal(), -1);
    EXPECT_EQ(innerResult, -1);
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // for the program's own loop
    // The exit code given to PostQuitMessage survives every re-post.
    EXPECT_EQ(msg.wParam, 3u);
}
