/*
 * Drives the window class library through real Win32 windows and checks what it must guarantee.
 * CProbeWnd records the messages its handlers see and, when switched on, throws from dispatch or
 * creation or skips default close processing. Each test posts or sends messages, then checks
 * window state, the permanent and temporary handle maps, and the counters on the shared test app.
 * Further tests cover window-class reuse, GDI and DC wrappers, tooltips and the application run
 * loop. CountedException::alive is shared by every test and must be back at zero after each throw,
 * so the library must delete every exception it catches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <afxcmn.h>

#include "TestSupport.h"

namespace {
// Private numbers above WM_APP. The first makes WindowProc throw a heap-allocated class-library
// exception; the second throws a std::wstring by value.
constexpr UINT WM_TEST_THROW = WM_APP + 1;
constexpr UINT WM_TEST_THROW_STD = WM_APP + 2;

// alive rises in the constructor and falls in the destructor, so any thrown `new CountedException`
// that is never deleted leaves it above zero.
struct CountedException : CException {
    static inline int alive = 0;
    CountedException() { ++alive; }
    ~CountedException() override { --alive; }
};

class CProbeWnd : public CWnd {
public:
    // seen holds WM_CREATE and WM_CLOSE in the order their handlers ran; the two bools below
    // switch on the throwing and swallowing paths.
    std::vector<UINT> seen;
    bool throwOnCreate = false;
    bool swallowClose = false;
    bool postNcDestroyCalled = false;

    BOOL CreatePopup()
    {
        // Registers or reuses a style-0 class and creates an unowned 50x50 popup. It returns FALSE
        // when creation fails, which the OnCreate test relies on.
        return CreateEx(0, AfxRegisterWndClass(0), L"probe", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The throw happens before the base WindowProc, so the exception leaves the dispatch path
        // itself rather than a mapped handler.
        if (message == WM_TEST_THROW) {
            throw new CountedException;
        }
        if (message == WM_TEST_THROW_STD) {
            throw std::wstring(L"not a class-library exception");
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int OnCreate(LPCREATESTRUCT cs) override
    {
        seen.push_back(WM_CREATE);
        if (throwOnCreate) {
            throw new CountedException;
        }
        return CWnd::OnCreate(cs);
    }
    void OnClose() override
    {
        seen.push_back(WM_CLOSE);
        // Returning without Default() gives WM_CLOSE no default processing, so the window
        // survives.
        if (swallowClose) {
            return;
        }
        // Another message handled in between must not change what Default() processes.
        SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"closing"));
        Default();
    }
    // The base is not called; the flag only proves the final hook ran when the window was
    // destroyed.
    void PostNcDestroy() override { postNcDestroyCalled = true; }
};
}  // namespace

TEST(WindowDispatch, ExceptionStopsAtTheBarrierAndIsDeleted)
{
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup());
    // barrierReports is cumulative across tests sharing the app, so only the increase is checked.
    const int reportsBefore = TestApp().barrierReports;
    ASSERT_TRUE(wnd.PostMessage(WM_TEST_THROW));
    ASSERT_TRUE(wnd.PostMessage(WM_TEST_THROW_STD));
    // Posted messages leave the queue in order. Each throw is expected to be caught and reported
    // once: the count rises by 2, and the last report names WM_TEST_THROW_STD.
    PumpMessages();
    EXPECT_EQ(TestApp().barrierReports, reportsBefore + 2);
    EXPECT_EQ(TestApp().lastBarrierMessage, WM_TEST_THROW_STD);
    EXPECT_EQ(CountedException::alive, 0);
    EXPECT_TRUE(wnd.IsWindow());  // the window carries on
}

TEST(WindowDispatch, ExceptionInOnCreateFailsCreation)
{
    CProbeWnd wnd;
    wnd.throwOnCreate = true;
    // A throw from OnCreate must turn CreateEx into FALSE, leave m_hWnd null and delete the
    // exception.
    EXPECT_FALSE(wnd.CreatePopup());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CountedException::alive, 0);
}

TEST(WindowDispatch, DefaultProcessesTheCurrentMessageEvenAfterNestedOnes)
{
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup());
    HWND hWnd = wnd.m_hWnd;
    wnd.swallowClose = true;
    // The first close is swallowed; the second runs Default() after the nested WM_SETTEXT.
    wnd.SendMessage(WM_CLOSE);
    EXPECT_TRUE(::IsWindow(hWnd));
    wnd.swallowClose = false;
    wnd.SendMessage(WM_CLOSE);  // default processing of WM_CLOSE destroys the window
    EXPECT_FALSE(::IsWindow(hWnd));
    // Destruction must clear the wrapper's handle and drop its permanent-map entry.
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_TRUE(wnd.postNcDestroyCalled);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
}

TEST(HandleMap, PermanentAndTemporaryObjects)
{
    CProbeWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup());
    // A window created through the wrapper is in the permanent map, so both lookups return the
    // object itself.
    EXPECT_EQ(CWnd::FromHandle(wnd.m_hWnd), &wnd);
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);

    HWND foreign =
        ::CreateWindowExW(0, L"STATIC", L"foreign", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    // A window made directly through Win32 has no wrapper. FromHandle builds a temporary one and
    // returns the same object until DeleteTempMap.
    CWnd* temp = CWnd::FromHandle(foreign);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, foreign);
    EXPECT_EQ(CWnd::FromHandle(foreign), temp);
    EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
    EXPECT_EQ(temp->GetWindowText(), L"foreign");
    CWnd::DeleteTempMap();
    EXPECT_TRUE(::IsWindow(foreign));  // a temporary object never owns its window
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    ::DestroyWindow(foreign);
}

TEST(HandleMap, DestructorDestroysAStillAttachedWindow)
{
    HWND hWnd = nullptr;
    {
        CProbeWnd wnd;
        ASSERT_TRUE(wnd.CreatePopup());
        // Leaving the scope with the window still attached must destroy it through the destructor.
        hWnd = wnd.m_hWnd;
    }
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
}

TEST(HandleMap, SystemClassWindowsAreSubclassed)
{
    // The edit window is created from the system EDIT class. "A" appearing as text shows that
    // WM_CHAR still reached the control's own procedure after the override saw WM_KEYDOWN.
    class CEditProbe : public CWnd {
    public:
        int keyDowns = 0;

    protected:
        void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override
        {
            ++keyDowns;
            CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
        }
    };
    CEditProbe edit;
    ASSERT_TRUE(edit.CreateEx(0, L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr));
    edit.SendMessage(WM_KEYDOWN, 'A', 0);
    edit.SendMessage(WM_CHAR, 'A', 0);  // reaches the edit control through DefWindowProc
    EXPECT_EQ(edit.keyDowns, 1);
    EXPECT_EQ(edit.GetWindowText(), L"A");
}

TEST(WindowClass, RegisteredOnceForTheSameArguments)
{
    LPCWSTR a = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
    LPCWSTR b = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
    LPCWSTR c = AfxRegisterWndClass(0);
    // Identical style and cursor must yield the same class-name pointer; a different style must
    // yield a different name.
    EXPECT_EQ(a, b);
    EXPECT_NE(std::wstring(a), std::wstring(c));
    WNDCLASSW wc{};
    EXPECT_TRUE(::GetClassInfoW(AfxGetInstanceHandle(), a, &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_DBLCLKS));
}

TEST(DrawingObjects, TemporaryDcAndSelectedFont)
{
    CDC screen;
    ASSERT_TRUE(screen.CreateDC(L"DISPLAY", nullptr, nullptr, nullptr));
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&screen));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&screen, 8, 8));
    // The bitmap must be deselected before it is destroyed, because GDI will not delete a bitmap
    // still selected into a DC.
    CBitmap* previous = memory.SelectObject(&bitmap);
    ASSERT_NE(previous, nullptr);
    memory.FillSolidRect(0, 0, 8, 8, RGB(10, 20, 30));
    EXPECT_EQ(memory.GetPixel(3, 3), RGB(10, 20, 30));
    memory.SelectObject(previous);
    // DC handles also get stable temporary wrappers until AfxDeleteTempMaps clears them.
    EXPECT_EQ(CDC::FromHandle(memory.m_hDC), CDC::FromHandle(memory.m_hDC));
    AfxDeleteTempMaps();
    EXPECT_NE(memory.m_hDC, nullptr);  // the object that owns the DC is untouched
    EXPECT_GT(screen.GetDeviceCaps(LOGPIXELSX), 0);
}

// Each wrapper holds at most one handle: Attach refuses none and a second one, Detach gives
// the handle back and leaves the wrapper empty for the next.
TEST(Wrappers, AttachTakesOneHandleAndDetachGivesItBack)
{
    CBrush brush;
    HBRUSH first = ::CreateSolidBrush(RGB(1, 2, 3));
    HBRUSH second = ::CreateSolidBrush(RGB(4, 5, 6));
    EXPECT_FALSE(brush.Attach(nullptr));
    EXPECT_TRUE(brush.Attach(first));
    EXPECT_FALSE(brush.Attach(second));
    EXPECT_EQ(brush.GetSafeHandle(), first);
    EXPECT_EQ(brush.Detach(), first);
    EXPECT_EQ(brush.GetSafeHandle(), nullptr);
    EXPECT_TRUE(brush.Attach(second));
    // The second brush is released through the wrapper; the first was detached, so the caller
    // deletes it.
    EXPECT_TRUE(brush.DeleteObject());
    ::DeleteObject(first);

    CDC dc;
    HDC memory = ::CreateCompatibleDC(nullptr);
    HDC other = ::CreateCompatibleDC(nullptr);
    EXPECT_FALSE(dc.Attach(nullptr));
    EXPECT_TRUE(dc.Attach(memory));
    EXPECT_FALSE(dc.Attach(other));
    EXPECT_EQ(dc.Detach(), memory);
    EXPECT_EQ(dc.GetSafeHdc(), nullptr);
    ::DeleteDC(memory);
    ::DeleteDC(other);

    HWND foreign =
        ::CreateWindowExW(0, L"STATIC", L"foreign", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    CWnd wnd;
    EXPECT_FALSE(wnd.Attach(nullptr));
    EXPECT_TRUE(wnd.Attach(foreign));
    // A second handle is refused even when valid. Attach enters the permanent map and Detach
    // removes the entry.
    EXPECT_FALSE(wnd.Attach(::GetDesktopWindow()));
    EXPECT_EQ(CWnd::FromHandlePermanent(foreign), &wnd);
    EXPECT_EQ(wnd.Detach(), foreign);
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
    EXPECT_TRUE(::IsWindow(foreign));  // a detached window is the caller's again
    ::DestroyWindow(foreign);
}

TEST(ToolTip, ToolsAreAddedAndRemoved)
{
    CProbeWnd owner;
    ASSERT_TRUE(owner.CreatePopup());
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&owner));
    const CRect item(0, 0, 40, 10);
    // Both tools share one rectangle and are told apart by ids 1 and 2, so DelTool by id removes
    // only one.
    EXPECT_TRUE(tip.AddTool(&owner, L"a long item text", &item, 1));
    EXPECT_TRUE(tip.AddTool(&owner, L"another", &item, 2));
    EXPECT_EQ(tip.SendMessage(TTM_GETTOOLCOUNT), 2);
    tip.DelTool(&owner, 1);
    EXPECT_EQ(tip.SendMessage(TTM_GETTOOLCOUNT), 1);
    tip.Activate(FALSE);
}

TEST(ApplicationLoop, RunPreTranslatesDispatchesAndReturnsTheQuitCode)
{
    class CFilterWnd : public CProbeWnd {
    public:
        int preTranslated = 0;
        // Returning FALSE lets every message be dispatched; only WM_APP + 7 is counted.
        BOOL PreTranslateMessage(MSG* pMsg) override
        {
            if (pMsg->message == WM_APP + 7) {
                ++preTranslated;
            }
            return FALSE;
        }
    };
    CFilterWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup());
    CWnd::FromHandle(::GetDesktopWindow());  // a temporary object, dropped when the loop is idle
    wnd.PostMessage(WM_APP + 7);
    wnd.PostMessage(WM_TEST_THROW);  // the loop carries on after the barrier
    ::PostQuitMessage(5);
    // Run is expected to pre-translate, dispatch past the barrier, return WM_QUIT's code 5 and
    // consume WM_QUIT, so none remains queued.
    EXPECT_EQ(TestApp().Run(), 5);
    EXPECT_EQ(wnd.preTranslated, 1);
    MSG msg;
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}
