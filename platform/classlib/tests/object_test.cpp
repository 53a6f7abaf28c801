/*
 * Unit tests of the small value and utility classes: runtime class chains, exception auto-delete,
 * rectangle and point helpers, and directory listing with CFileFind.
 */
#include <afxcmn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

TEST(RuntimeClass, IsKindOfFollowsTheBaseChain)
{
    struct Case {
        const CRuntimeClass* cls;
        const CRuntimeClass* base;
        BOOL derived;
    };
    // Rows cover direct and indirect bases, a base asked about its own subclass, and two sibling
    // GDI classes, which must not match.
    const Case cases[] = {
        {RUNTIME_CLASS(CDialog), RUNTIME_CLASS(CWnd), TRUE},
        {RUNTIME_CLASS(CDialog), RUNTIME_CLASS(CObject), TRUE},
        {RUNTIME_CLASS(CToolTipCtrl), RUNTIME_CLASS(CWnd), TRUE},
        {RUNTIME_CLASS(CWnd), RUNTIME_CLASS(CDialog), FALSE},
        {RUNTIME_CLASS(CFont), RUNTIME_CLASS(CGdiObject), TRUE},
        {RUNTIME_CLASS(CFont), RUNTIME_CLASS(CBitmap), FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cls->IsDerivedFrom(c.base), c.derived)
            << c.cls->m_lpszClassName << " / " << c.base->m_lpszClassName;
    }
    CDialog dialog;
    EXPECT_TRUE(dialog.IsKindOf(RUNTIME_CLASS(CWnd)));
    // Reports the dialog's own record, not CObject's.
    EXPECT_STREQ(dialog.GetRuntimeClass()->m_lpszClassName, "CDialog");
}

TEST(Exception, DeleteHonoursAutoDelete)
{
    static int destroyed = 0;
    struct Counted : CException {
        using CException::CException;
        ~Counted() override { ++destroyed; }
    };
    destroyed = 0;
    (new Counted(TRUE))->Delete();
    EXPECT_EQ(destroyed, 1);
    Counted onStack(FALSE);
    onStack.Delete();  // not heap-allocated for throwing: must survive
    EXPECT_EQ(destroyed, 1);
}

TEST(Rect, Helpers)
{
    CRect r(10, 20, 110, 70);
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.Height(), 50);
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(110, 70)));  // right and bottom are outside
    r.OffsetRect(5, -20);
    EXPECT_EQ(r, CRect(15, 0, 115, 50));
    r.InflateRect(5, 5);
    // Each side grows by 5: 15-5, 0-5, 115+5 and 50+5.
    EXPECT_EQ(r, CRect(10, -5, 120, 55));
    CRect cut;
    // Disjoint rectangles give FALSE and leave the result empty.
    EXPECT_FALSE(cut.IntersectRect(CRect(0, 0, 10, 10), CRect(20, 20, 30, 30)));
    EXPECT_TRUE(cut.IsRectEmpty());
    // A zero width alone makes a rectangle empty.
    EXPECT_TRUE(CRect(5, 5, 5, 10).IsRectEmpty());
    EXPECT_EQ(CPoint(MAKELPARAM(-3, 7)), CPoint(-3, 7));  // mouse coordinates are signed
}

TEST(FileFind, ListsEntriesAndTellsDirectoriesAndDots)
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path root =
        std::filesystem::path(temp) / (L"qyx_filefind_test_" + std::to_wstring(::GetCurrentProcessId()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / L"sub");
    std::ofstream(root / L"a.xaml") << "x";
    std::ofstream(root / L"b.txt") << "x";

    CFileFind finder;
    std::set<std::wstring> files, dirs;
    BOOL more = finder.FindFile((root.wstring() + L"\\*.*").c_str());
    while (more) {
        // FindNextFile must be called before reading each entry; its result only says whether
        // another entry follows, so the last entry is still handled.
        more = finder.FindNextFile();
        // The . and .. entries are skipped.
        if (finder.IsDots()) {
            continue;
        }
        (finder.IsDirectory() ? dirs : files).insert(finder.GetFileName());
        EXPECT_EQ(finder.GetFilePath(), root.wstring() + L"\\" + finder.GetFileName());
    }
    EXPECT_EQ(files, (std::set<std::wstring>{L"a.xaml", L"b.txt"}));
    EXPECT_EQ(dirs, (std::set<std::wstring>{L"sub"}));
    // A pattern that matches nothing makes FindFile fail.
    EXPECT_FALSE(finder.FindFile((root.wstring() + L"\\*.none").c_str()));
    std::filesystem::remove_all(root);
}
