// Every drop list of the skin as a user opens it: each combo box of each skin file, loaded with
// the skin's style dictionary, opens a list whose rows stand out from the list behind them.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinDropList.h"
#include "uitest/skin_window_support.h"
#include "uitest/ui_test_support.h"
#include "app_test_support.h"
#include "sidepaneltest/ShellWindow.h"

using apptest::ProgramFolder;

namespace {

// The skin staged beside the program, without handlers: the look is the markup's alone.
struct SkinOnlyApp : CNullAppServices, IMarkupHost {
    IHandler* CreateHandler(const std::wstring&) override { return nullptr; }
    std::wstring GetSkinFolder() const override { return ProgramFolder() + L"Skin\\Glimmora\\"; }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
};
SkinOnlyApp g_app;

// Rows filled by handlers at run time get stand-in items of the same kind.
const wchar_t* const kStandInItems[] = {L"Speaker", L"HeadPhone"};

constexpr int kWindowWidth = 560;
constexpr int kWindowHeight = 340;
// Anti-aliased text keeps some pixels far from the row's background: the skin's light and
// accent texts on its dark list come 100 levels of luminance and more from it, black text
// no further than about 50.
constexpr int kReadableContrast = 80;

int Luminance(DWORD argb)
{
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return (299 * r + 587 * g + 114 * b) / 1000;
}

// The greatest luminance distance between a pixel of the row and the row's commonest colour
// (its background).
int RowContrast(const std::vector<DWORD>& pixels, const CSize& size, const RECT& row)
{
    std::map<DWORD, int> counts;
    for (LONG y = std::max<LONG>(row.top, 0); y < std::min<LONG>(row.bottom, size.cy); ++y)
        for (LONG x = std::max<LONG>(row.left, 0); x < std::min<LONG>(row.right, size.cx); ++x)
            ++counts[pixels[static_cast<size_t>(y) * size.cx + x]];
    if (counts.empty()) return 0;
    const DWORD background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int contrast = 0;
    for (const auto& [colour, count] : counts)
        contrast = std::max(contrast, std::abs(Luminance(colour) - Luminance(background)));
    return contrast;
}

void CollectCombos(CLayerWnd* parent, std::vector<CxSkinComboBox*>& combos)
{
    for (CLayerWnd* child = parent->GetFirstChild(); child != nullptr; child = parent->GetNextChild(child)) {
        if (auto* combo = dynamic_cast<CxSkinComboBox*>(child)) {
            combos.push_back(combo);
            continue;
        }
        CollectCombos(child, combos);
    }
}

// The skin files (top level of the skin folder) that hold a combo box.
std::vector<std::wstring> FilesWithComboBoxes()
{
    std::vector<std::wstring> files;
    for (const auto& entry : std::filesystem::directory_iterator(g_app.GetSkinFolder())) {
        if (entry.path().extension() != L".nml") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (text.find("<ComboBox ") != std::string::npos) files.push_back(entry.path().filename().wstring());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

TEST(SkinDropLists, EveryOpenListDrawsItsRowsReadably)
{
    INmlController* controller = sidepaneltest::InstallShell(g_app, g_app);
    const std::vector<std::wstring> files = FilesWithComboBoxes();
    ASSERT_FALSE(files.empty()) << "no skin file with a combo box in " << Narrow(g_app.GetSkinFolder());
    int listsChecked = 0;
    for (const std::wstring& file : files) {
        uitest::TestDialog window;
        ASSERT_TRUE(window.Open(kWindowWidth, kWindowHeight));
        ASSERT_TRUE(controller->CreateWindowFromFile(g_app.GetSkinFolder() + file, &window, nullptr)) << Narrow(file);
        std::vector<CxSkinComboBox*> combos;
        CollectCombos(window.GetLayerPart(), combos);
        for (CxSkinComboBox* combo : combos) {
            const std::string what = Narrow(file) + " " + Narrow(combo->GetName());
            if (combo->GetCount() == 0)
                for (const wchar_t* item : kStandInItems)
                    combo->AddItem(item);
            combo->SetCurSel(0, FALSE);
            combo->ToggleDropDown();
            uitest::PumpPending();
            CxSkinDropList* list = combo->GetDropList();
            ASSERT_TRUE(list->GetSafeHwnd() != nullptr && list->IsWindowVisible())
                << what << ": the list does not open";
            list->CLayerDialog::Invalidate(TRUE);
            uitest::PumpPending();
            std::vector<DWORD> pixels;
            CSize size;
            ASSERT_TRUE(list->CopyBackBuffer(pixels, size)) << what;
            for (int i = 0; i < combo->GetCount(); ++i) {
                const CDropListItem* item = list->GetItem(i);
                if (item == nullptr || item->height == 0) continue;
                const RECT row = item->GetRect();
                EXPECT_GE(RowContrast(pixels, size, row), kReadableContrast)
                    << what << " row " << i << (i == 0 ? " (the chosen one)" : "") << " hardly stands out";
            }
            ++listsChecked;
            list->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
            uitest::PumpPending();
        }
        window.DestroyWindow();
        uitest::PumpPending();
    }
    EXPECT_GT(listsChecked, 0);
    sidepaneltest::UninstallShell(controller);
}
