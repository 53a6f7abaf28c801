// The information dialog: its logo rules, Information.info, and the dialog and detail window
// on the skin's markup with the configuration-library stand-in's default product.
#include <windows.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Resource.h"
#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "app/HandlerTable.h"
#include "panels/SkinPanel.h"
#include "shell/AppServices.h"
#include "shell/InfoHandler.h"
#include "shell/UIDialog.h"
#include "ui/SkinCtrl.h"
#include "uitest/ui_test_support.h"
#include "app_test_support.h"
#include "devicetest/StandInLibrary.h"
#include "sidepaneltest/ShellWindow.h"

namespace {

LogoMarks Marks(std::initializer_list<int> rows)
{
    LogoMarks marks{};
    for (int row : rows)
        marks[static_cast<std::size_t>(row)] = true;
    return marks;
}

LogoMarks AllPresent()
{
    LogoMarks present;
    present.fill(true);
    return present;
}

}  // namespace

TEST(InfoLogos, ASuiteReplacesItsMembersOnlyWhenAllAreSupported)
{
    const struct {
        std::initializer_list<int> supported;
        std::initializer_list<int> shown;
    } cases[] = {
        {{1, 2, 3, 4, 5}, {0}},        // the whole first suite: its logo alone
        {{1, 2, 3, 4}, {1, 2, 3, 4}},  // four of five: the members
        {{16, 17, 18, 19}, {15, 16}},  // noise reduction is no member of its suite
        {{7, 8, 9, 21, 22, 23}, {6, 20}}, {{11, 12, 13, 14, 25}, {10, 25}},
    };
    for (const auto& c : cases) {
        LogoMarks marks = Marks(c.supported);
        ApplyLogoSuites(marks);
        EXPECT_EQ(marks, Marks(c.shown));
    }
}

TEST(InfoLogos, LinesOfFiveAreBottomAlignedAndCentred)
{
    // Canvas 400 x 64, logos 48 x 20: a step of 50.
    auto one = LayoutLogos(Marks({3, 7, 25}), AllPresent(), 400, 64, 48, 20);
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0].row, 3);
    EXPECT_EQ(one[0].position.x, (400 - 150) / 2);
    EXPECT_EQ(one[2].position.x, (400 - 150) / 2 + 100);
    EXPECT_EQ(one[0].position.y, 44);

    // Six: five above, the sixth at the left of the lower line, under the first.
    auto six = LayoutLogos(Marks({1, 2, 3, 4, 6, 7}), AllPresent(), 400, 64, 48, 20);
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(six[0].position.y, 24);
    EXPECT_EQ(six[4].position.y, 24);
    EXPECT_EQ(six[5].position.y, 44);
    EXPECT_EQ(six[5].position.x, six[0].position.x);
    EXPECT_EQ(six[0].position.x, 75);

    // Sixteen: three lines, the first fifteen in table order.
    auto sixteen =
        LayoutLogos(Marks({1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 16, 17, 18, 21, 22}), AllPresent(), 400, 64, 48, 20);
    ASSERT_EQ(sixteen.size(), 15u);
    EXPECT_EQ(sixteen.back().row, 21);
    EXPECT_EQ(sixteen[0].position.y, 4);
    EXPECT_EQ(sixteen[14].position.y, 44);

    // A marked row without its element takes no place; nothing marked places nothing.
    LogoMarks present = AllPresent();
    present[3] = false;
    auto gap = LayoutLogos(Marks({3, 7}), present, 400, 64, 48, 20);
    ASSERT_EQ(gap.size(), 1u);
    EXPECT_EQ(gap[0].row, 7);
    EXPECT_EQ(gap[0].position.x, (400 - 100) / 2);
    EXPECT_TRUE(LayoutLogos(LogoMarks{}, AllPresent(), 400, 64, 48, 20).empty());
}

TEST(InformationFile, ReadsNameVersionAndDateOfEachComponentLine)
{
    TempFolder folder(L"qyx_information_info");
    folder.Put(L"Information.info",
               "<Components>\r\n"
               "<Module Name=\"Driver\" Version=\"6.0.1.8\" ModifiedDate=\"2026-11-30\"/>\r\n"
               "<Module Version=\"1.0\" ModifiedDate=\"2026-01-01\" Name=\"NoName\"/>\r\n"  // no name token first
               "<Module Name=\"Half\" Version=\"2.0\"/>\r\n"                                // no date
               "<Module Name=\"Open\n"                                                      // no closing quote
               "short\n"
               "<Module Name=\"Panel\" Version=\"1.0.0.0\" ModifiedDate=\"2026-12-01\"/> <Module Name=\"Second\"/>");
    EXPECT_EQ(ReadInformationFile(folder.File(L"Information.info")),
              (std::vector<std::wstring>{L"Driver", L"6.0.1.8", L"2026-11-30", L"Half", L"2.0", L"Panel", L"1.0.0.0",
                                         L"2026-12-01"}));
    EXPECT_TRUE(ReadInformationFile(folder.File(L"Missing.info")).empty());
}

TEST(InformationFile, OfALineLongerThanTheReadersBufferTheFirst255CharactersAreReadAndTheListEnds)
{
    TempFolder folder(L"qyx_information_long");
    const std::string good = "<Module Name=\"A\" Version=\"1\" ModifiedDate=\"d\"/>\n";
    // 255 characters still fit; 256 do not.
    std::string fits = "<Module Name=\"" + std::string(200, 'x') + "\" Version=\"2\" ModifiedDate=\"e\"/>";
    fits += std::string(255 - fits.size(), ' ');
    const struct {
        const char* what;
        std::string longLine;
        std::vector<std::wstring> last;  // what the long line gives
    } cases[] = {
        // The component lies within the first 255 characters: it is read.
        {"whole component first",
         "<Module Name=\"Long\" Version=\"3\" ModifiedDate=\"f\"/>" + std::string(300, ' '),
         {L"Long", L"3", L"f"}},
        // The name and version end within the first 255 characters, the date lies past them.
        {"cut after the version",
         "<Module Name=\"" + std::string(255 - 29, 'y') + "\" Version=\"4\" ModifiedDate=\"g\"/>",
         {std::wstring(255 - 29, L'y'), L"4"}},
        // The name's closing quote is past the cut: nothing of the line.
        {"name cut", "<Module Name=\"" + std::string(300, 'z') + "\" Version=\"5\" ModifiedDate=\"h\"/>", {}},
    };
    for (const auto& c : cases) {
        folder.Put(L"Information.info", good + fits + "\n" + c.longLine + "\n" + good);
        std::vector<std::wstring> expected{L"A", L"1", L"d", std::wstring(200, L'x'), L"2", L"e"};
        expected.insert(expected.end(), c.last.begin(), c.last.end());
        // Nothing after the long line: its rest ends the reading.
        EXPECT_EQ(ReadInformationFile(folder.File(L"Information.info")), expected) << c.what;
    }
}

using namespace apptest;

namespace {

struct InfoApp : CNullAppServices, IMarkupHost {
    IDriverInstance* driver = nullptr;
    IDriverInstance* GetDriver() const override { return driver; }
    IHandler* CreateHandler(const std::wstring& name) override { return ::CreateHandler(name); }
    std::wstring GetSkinFolder() const override { return ProgramFolder() + L"Skin\\Glimmora\\"; }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
};
InfoApp g_info;

// The information popups, looked at inside their modal loop.
struct InfoProbe : PopupProbe {
    InfoProbe(const wchar_t* markup, std::function<void(PopupProbe&)> onShown)
        : PopupProbe(IDD_POPUP_DIALOG, markup, std::move(onShown))
    {}
};

struct InfoDialogTest : ::testing::Test {
    // The scenario text; none for the stand-in's built-in product.
    const wchar_t* scenario = nullptr;
    TempFolder data{L"qyx_info_dialog"};
    devicetest::StandInLibrary standIn;
    CDriverInstance* driver = nullptr;
    INmlController* controller = nullptr;

    void SetUp() override
    {
        // The stand-in's built-in product.
        ASSERT_TRUE(standIn.Load(scenario, data.Path()));
        driver = standIn.Driver();
        g_info.driver = driver;
        controller = sidepaneltest::InstallShell(g_info, g_info);
    }
    void TearDown() override
    {
        sidepaneltest::UninstallShell(controller);
        g_info.driver = nullptr;
    }

    // Whether the legal button is shown and how much of its caption is drawn.
    std::pair<bool, int> LegalButton()
    {
        bool shown = false;
        int drawn = -1;
        InfoProbe info(L"DialogInfo", [&](PopupProbe& d) {
            CxSkinCtrl* legal = d.Control(L"BtnLegal");
            if (legal == nullptr) return;
            shown = legal->IsVisible() != FALSE;
            RECT rect{};
            legal->GetRectInHost(&rect);
            drawn = d.Count(rect, LightText);
            d.PostMessage(WM_COMMAND, IDCANCEL, 0);
        });
        info.DoModal();
        return {shown, drawn};
    }
};

// A product without an ASIO driver.
const wchar_t kWithoutAsio[] = L"[Endpoint Speaker]\nNumber=0\nType=1\nFlow=0\nState=1\nDefault=1\n";

struct InfoWithoutAsioTest : InfoDialogTest {
    InfoWithoutAsioTest() { scenario = kWithoutAsio; }
};

}  // namespace

// The legal notes belong to the ASIO driver: their button is offered only with it.
TEST_F(InfoDialogTest, TheLegalButtonIsOfferedWithAnAsioDriver)
{
    ASSERT_TRUE(driver->IsAsioSupported());
    const auto [shown, drawn] = LegalButton();
    EXPECT_TRUE(shown);
    EXPECT_GT(drawn, 20);
}

TEST_F(InfoWithoutAsioTest, TheLegalButtonIsOfferedWithAnAsioDriver)
{
    ASSERT_FALSE(driver->IsAsioSupported());
    const auto [shown, drawn] = LegalButton();
    EXPECT_FALSE(shown);
    EXPECT_EQ(drawn, 0);
}

TEST_F(InfoDialogTest, ShowsTheVersionsFromTheLibrarysRecordsAndTheSupportedLogos)
{
    // The DirectX text comes from the worker that the feature defaults start.
    ASSERT_EQ(driver->ApplyFeatureDefaults(), 1);
    ASSERT_TRUE(driver->WaitForDirectXVersionWorkers(30000));

    std::map<std::wstring, std::wstring> texts;
    int versionTextPixels = -1;
    std::vector<POINT> shownLogos;
    int logoPixels = -1;
    InfoProbe info(L"DialogInfo", [&](PopupProbe& d) {
        for (const DeviceInfoItem& item : kDeviceInfoItems) {
            if (CxSkinCtrl* control = d.Control(item.control)) texts[item.control] = control->GetText();
        }
        versionTextPixels = d.Count(RECT{170, 50, 420, 158}, LightText);
        for (const FeatureLogo& logo : kFeatureLogos) {
            CxSkinCtrl* control = d.Control(logo.logo);
            if (control != nullptr && control->IsVisible()) shownLogos.push_back(control->GetPosition());
        }
        // The logo canvas starts at (20, 166): any badge colour in its lines.
        logoPixels = d.Count(RECT{20, 166, 420, 230}, [](int r, int g, int b) { return r + g + b > 300; });
        d.Click(375, 288);  // "BtnClose"
    });
    EXPECT_EQ(info.DoModal(), IDOK);
    EXPECT_EQ(texts[L"AudioCodec"], L"Qyx USB Audio Codec");
    EXPECT_EQ(texts[L"DriverVer"], L"6.0.1.8");
    EXPECT_EQ(texts[L"FirmwareVer"], L"1.04");
    EXPECT_EQ(texts[L"DirectXVer"], L"DirectX 12");
    EXPECT_EQ(texts[L"CPLVer"], L"1.0.0.0");
    EXPECT_GT(versionTextPixels, 200) << "no version texts drawn";

    // The logos shown are the ones the device's features earn, where the layout puts them.
    LogoMarks present;
    present.fill(true);
    std::vector<POINT> expected;
    for (const LogoPlacement& place : LayoutLogos(ComputeLogoMarks(*driver), present, 400, 64, 48, 20))
        expected.push_back(place.position);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(shownLogos.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shownLogos[i].x, expected[i].x) << i;
        EXPECT_EQ(shownLogos[i].y, expected[i].y) << i;
    }
    EXPECT_GT(logoPixels, 200 * static_cast<int>(expected.size())) << "logos not drawn";
}

TEST_F(InfoDialogTest, DetailWindowListsTheComponentsOfInformationInfoAndPages)
{
    const std::vector<std::wstring> modules = ReadInformationFile(InformationFilePath());
    ASSERT_EQ(modules.size(), 18u) << "Information.info beside the program";
    int firstRowPixels = -1;
    std::size_t rows = 0;
    BOOL upAtStart = TRUE, downAtStart = FALSE;
    InfoProbe detail(L"DialogInfo_DetailWindow", [&](PopupProbe& d) {
        rows = d.All(modules[3]).size() + d.All(modules[0]).size();
        firstRowPixels = d.Count(RECT{20, 72, 396, 90}, LightText);
        upAtStart = d.Control(L"ArrowUp")->IsEnabled(FALSE);
        downAtStart = d.Control(L"ArrowDown")->IsEnabled(FALSE);
        d.Click(414, 142);  // "ArrowDown"
        d.Click(375, 190);  // "DetailWindowClose"
    });
    EXPECT_EQ(detail.DoModal(), IDOK);
    EXPECT_EQ(rows, 2u) << "the first two component names, each once";
    EXPECT_GT(firstRowPixels, 100) << "first row not drawn";
    EXPECT_FALSE(upAtStart);
    EXPECT_TRUE(downAtStart);
}
