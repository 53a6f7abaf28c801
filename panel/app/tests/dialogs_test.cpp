// The popups as a user sees them: each runs modally on the skin's own markup with the handler
// the program's table gives it; the back buffer is checked and the buttons are clicked.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/GlimmoraApp.h"
#include "app/HandlerTable.h"
#include "base/Resource.h"
#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/InfoHandler.h"
#include "shell/MessageBox.h"
#include "shell/UIDialog.h"
#include "ui/ControlText.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinStatic.h"
#include "uitest/ui_test_support.h"
#include "app_test_support.h"
#include "sidepaneltest/ShellWindow.h"
#include "text_fit_check.h"

using namespace apptest;

namespace {

// The program as the popups see it: the skin staged beside the program, the real handler
// table, a language table of a few keys, settings in a folder of the test's own.
struct DialogsApp : apptest::LanguageTableApp {
    CAppSettings* settings = nullptr;
    IDriverInstance* driver = nullptr;

    IDriverInstance* GetDriver() const override { return driver; }
    CAppSettings* GetSettings() const override { return settings; }
    IHandler* CreateHandler(const std::wstring& name) override { return ::CreateHandler(name); }
    std::wstring TranslateText(const std::wstring& text) const override
    {
        const auto it = language.find(text);
        return it != language.end() ? it->second : text;
    }
};
DialogsApp g_app;

using ProbeDialog = PopupProbe;

// The skin's palette (tools/skingen); the dialog buttons are light captions on the background.
bool ErrorRed(int r, int g, int b) { return NearColour(r, g, b, 226, 82, 82, 12); }
bool WarningAmber(int r, int g, int b) { return NearColour(r, g, b, 240, 170, 60, 12); }

constexpr RECT kIconArea{20, 56, 60, 96};
constexpr RECT kYesButton{150, 136, 240, 164};
constexpr RECT kCloseOrNoButton{250, 136, 340, 164};
constexpr RECT kMessageTextArea{76, 50, 340, 114};
constexpr RECT kTitleArea{20, 14, 300, 36};

struct DialogsTest : ::testing::Test {
    TempFolder data{L"qyx_dialogs"};
    std::unique_ptr<CAppSettings> settings;
    INmlController* controller = nullptr;

    void SetUp() override
    {
        settings = std::make_unique<CAppSettings>(data.Path());
        g_app.settings = settings.get();
        g_app.language = {{L"ml_Message_Close", L"Close"}, {L"ml_Message_Yes", L"Yes"}, {L"ml_Message_No", L"No"}};
        controller = sidepaneltest::InstallShell(g_app, g_app);
    }
    void TearDown() override
    {
        sidepaneltest::UninstallShell(controller);
        g_app.settings = nullptr;
        g_app.driver = nullptr;
        g_app.skinFolder.clear();
    }
};

}  // namespace

TEST_F(DialogsTest, MessageBoxShowsWhatItsTypeAsksForAndAnswersWithTheButtonPressed)
{
    const struct {
        UINT type;
        bool errorIcon, warningIcon, yesNo;
        RECT press;
        int result;
    } cases[] = {
        {MB_ICONERROR, true, false, false, kCloseOrNoButton, IDOK},    // device-missing messages
        {0x24, false, false, true, RECT{324, 12, 348, 36}, IDCANCEL},  // the title bar's close
        {0x31, false, true, true, kCloseOrNoButton, IDNO},
        {0x31, false, true, true, kYesButton, IDYES},
    };
    for (const auto& c : cases) {
        int errorPixels = -1, warningPixels = -1, confirmPixels = -1, yesFace = -1, closeFace = -1, textPixels = -1,
            titlePixels = -1;
        std::wstring shownText;
        // The box is what the message box call runs: its texts and type reach it through the
        // language table.
        g_app.SetLanguageString(L"Message_Text", L"The device was removed.");
        g_app.SetLanguageString(L"Message_Title", L"Information");
        g_app.SetLanguageString(L"Message_Type", std::to_wstring(c.type));
        ProbeDialog box(IDD_MESSAGE_BOX_DIALOG, L"DialogMessageBox", [&](ProbeDialog& d) {
            errorPixels = d.Count(kIconArea, ErrorRed);
            warningPixels = d.Count(kIconArea, WarningAmber);
            confirmPixels = d.Count(kIconArea, Accent);
            titlePixels = d.Count(kTitleArea, LightText);
            yesFace = d.Count(kYesButton, LightText);
            closeFace = d.Count(kCloseOrNoButton, LightText);
            textPixels = d.Count(kMessageTextArea, LightText);
            if (CxSkinCtrl* text = d.Control(L"Message_Text")) shownText = text->GetText();
            d.Click((c.press.left + c.press.right) / 2, (c.press.top + c.press.bottom) / 2);
        });
        EXPECT_EQ(box.DoModal(), c.result) << c.type;
        EXPECT_EQ(shownText, L"The device was removed.");
        EXPECT_GT(textPixels, 40) << "no message text drawn";
        EXPECT_EQ(errorPixels > 100, c.errorIcon) << c.type;
        EXPECT_EQ(warningPixels > 100, c.warningIcon) << c.type;
        EXPECT_LT(confirmPixels, 100) << c.type << ": only an information message shows the information mark";
        EXPECT_GT(titlePixels, 40) << c.type << ": no title drawn";
        // Close and No share a place: a caption is there either way; Yes only with Yes and No.
        EXPECT_GT(closeFace, 15) << c.type;
        EXPECT_EQ(yesFace > 15, c.yesNo) << c.type;
        if (!c.yesNo) {
            EXPECT_EQ(yesFace, 0) << c.type;
        }
    }
}

TEST_F(DialogsTest, InformationMessagesShowTheInformationMarkNotAQuestionMark)
{
    // The level pages' range message is an information message (0x40).
    g_app.SetLanguageString(L"Message_Text", L"Enter a level from -60.00 dB to 0.00 dB.");
    g_app.SetLanguageString(L"Message_Title", L"Information");
    g_app.SetLanguageString(L"Message_Type", std::to_wstring(MB_ICONINFORMATION));
    int disc = -1, stem = -1, leftOfStem = -1;
    ProbeDialog box(IDD_MESSAGE_BOX_DIALOG, L"DialogMessageBox", [&](ProbeDialog& d) {
        disc = d.Count(kIconArea, Accent);
        // The icon's centre is (40, 76): an 'i' is a dot over a stem on the centre line; a
        // question mark would curve through the left of it and leave a gap below its hook.
        stem = d.Count(RECT{38, 79, 42, 86}, LightText);
        leftOfStem = d.Count(RECT{31, 66, 36, 76}, LightText);
        d.Click(295, 150);
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_GT(disc, 600) << "no information icon";
    EXPECT_GE(stem, 20);
    EXPECT_EQ(leftOfStem, 0);
}

TEST_F(DialogsTest, MessageBoxCallEndsWithItsHandlersResult)
{
    // A type that is not a number is type 0: the single close button, which answers IDOK.
    g_app.SetLanguageString(L"Message_Type", L"abc");
    int closeFace = -1, yesFace = -1;
    ProbeDialog box(IDD_MESSAGE_BOX_DIALOG, L"DialogMessageBox", [&](ProbeDialog& d) {
        closeFace = d.Count(kCloseOrNoButton, LightText);
        yesFace = d.Count(kYesButton, LightText);
        d.Click(295, 150);
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_GT(closeFace, 15);
    EXPECT_EQ(yesFace, 0);
}

TEST_F(DialogsTest, MessageBoxCallHandsItsTextsAndTypeToTheBox)
{
    // A skin without the box: the call ends at once, leaving what the box would have read.
    g_app.skinFolder = data.Path();
    EXPECT_EQ(ShowSkinMessageBox(nullptr, L"The jack is empty.", L"Information", MB_ICONERROR | MB_YESNO), IDCANCEL);
    EXPECT_EQ(g_app.GetLanguageString(L"Message_Text"), L"The jack is empty.");
    EXPECT_EQ(g_app.GetLanguageString(L"Message_Title"), L"Information");
    EXPECT_EQ(g_app.GetLanguageString(L"Message_Type"), L"20");
    // The application object's message box is the same box.
    EXPECT_EQ(theApp.MessageBox(nullptr, L"Delete the profile?", L"Confirm", MB_ICONINFORMATION | MB_YESNO), IDCANCEL);
    EXPECT_EQ(g_app.GetLanguageString(L"Message_Text"), L"Delete the profile?");
    EXPECT_EQ(g_app.GetLanguageString(L"Message_Title"), L"Confirm");
    EXPECT_EQ(g_app.GetLanguageString(L"Message_Type"), L"68");
}

TEST_F(DialogsTest, WelcomeDoNotShowAgainIsWrittenToSettingIniAtOnce)
{
    std::vector<std::wstring> stored;
    int boxAccent = -1;
    ProbeDialog welcome(IDD_POPUP_DIALOG, L"Dialog_WelcomeMsg", [&](ProbeDialog& d) {
        d.Click(28, 150);  // the check box
        // Closed from outside (as the main dialog closes its popups), not by its own button.
        d.PostMessage(WM_CLOSE);
        boxAccent = d.Count(RECT{20, 142, 36, 158}, [](int r, int g, int) { return g > 150 && r < 120; });
    });
    // Each click is handled before the next; the click alone has written the file.
    EXPECT_EQ(welcome.DoModal(), IDCANCEL);
    EXPECT_EQ(::GetPrivateProfileIntW(L"Setting", L"WelcomeMsg", -1, settings->FilePath().c_str()), 0);
    EXPECT_EQ(settings->WelcomeMsg, 0);
    EXPECT_EQ(boxAccent, 0) << "the box starts unchecked";
}

TEST_F(DialogsTest, CheckingTwiceTurnsTheNoticeBackOnAndTheEncPromptIsNotStored)
{
    ProbeDialog welcome(IDD_POPUP_DIALOG, L"Dialog_WelcomeMsg", [&](ProbeDialog& d) {
        d.Click(28, 150);
        d.Click(28, 150);
        d.Click(295, 150);
    });
    EXPECT_EQ(welcome.DoModal(), IDCANCEL);
    EXPECT_EQ(::GetPrivateProfileIntW(L"Setting", L"WelcomeMsg", -1, settings->FilePath().c_str()), 1);

    int textPixels = -1;
    ProbeDialog prompt(IDD_POPUP_DIALOG, L"Dialog_ENCPromptMsg", [&](ProbeDialog& d) {
        textPixels = d.Count(RECT{20, 10, 320, 40}, LightText);
        d.Click(28, 150);
        d.Click(295, 150);
    });
    EXPECT_EQ(prompt.DoModal(), IDCANCEL);
    EXPECT_EQ(settings->EncPrompt, 0);
    // Held in memory only: a fresh read of setting.ini has it on again.
    EXPECT_EQ(CAppSettings(data.Path()).EncPrompt, 1);
    EXPECT_GT(textPixels, 40) << "no title drawn";
}

TEST_F(DialogsTest, TheCheckBoxTurnsTheNoticeOffWhateverTheSettingHeldWhenItOpened)
{
    // The welcome command opens the dialog even when the notice is off: one click still means off.
    settings->WelcomeMsg = 0;
    ProbeDialog welcome(IDD_POPUP_DIALOG, L"Dialog_WelcomeMsg", [&](ProbeDialog& d) {
        d.Click(28, 150);
        d.Click(295, 150);
    });
    EXPECT_EQ(welcome.DoModal(), IDCANCEL);
    EXPECT_EQ(settings->WelcomeMsg, 0);
    EXPECT_EQ(::GetPrivateProfileIntW(L"Setting", L"WelcomeMsg", -1, settings->FilePath().c_str()), 0);
}

namespace {

// The skin's edge colour (tools/skingen): the face of a text button at rest.
bool ButtonFace(int r, int g, int b) { return NearColour(r, g, b, 58, 70, 88, 6); }

RECT RectOf(PopupProbe& d, const wchar_t* name)
{
    RECT rect{};
    if (CxSkinCtrl* control = d.Control(name)) control->GetRectInHost(&rect);
    return rect;
}

void MoveMouse(PopupProbe& d, int x, int y)
{
    d.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    uitest::PumpPending();
}

}  // namespace

// A text button shows its shape at rest and lights its edge under the mouse; the title bar's
// close button shows its cross and turns red under the mouse.
TEST_F(DialogsTest, DialogButtonsHaveAShapeAndLightUpUnderTheMouse)
{
    g_app.SetLanguageString(L"Message_Text", L"The device was removed.");
    g_app.SetLanguageString(L"Message_Title", L"Information");
    g_app.SetLanguageString(L"Message_Type", std::to_wstring(MB_ICONERROR));
    const struct {
        UINT dialogTemplate;
        const wchar_t* markup;
        const wchar_t* button;
        const wchar_t* closeButton;  // the title bar's, or none
    } cases[] = {
        {IDD_MESSAGE_BOX_DIALOG, L"DialogMessageBox", L"BtnClose", L"BtnWinClose"},
        {IDD_POPUP_DIALOG, L"Dialog_AppSetting", L"Cancel", L"BtnWinClose"},
        {IDD_POPUP_DIALOG, L"Dialog_WelcomeMsg", L"BtnExit", nullptr},
        {IDD_POPUP_DIALOG, L"Dialog_ENCPromptMsg", L"BtnExit", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.markup, c.markup + std::wcslen(c.markup)));
        int face = -1, lit = -1, litAfterLeaving = -1, cross = -1, closeLit = -1;
        RECT rect{};
        ProbeDialog dialog(c.dialogTemplate, c.markup, [&](ProbeDialog& d) {
            uitest::PumpPending();
            rect = RectOf(d, c.button);
            face = d.Count(rect, ButtonFace);
            const int x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
            MoveMouse(d, x, y);
            lit = d.Count(rect, Accent);
            MoveMouse(d, 5, y);
            litAfterLeaving = d.Count(rect, Accent);
            if (c.closeButton != nullptr) {
                const RECT close = RectOf(d, c.closeButton);
                cross = d.Count(close, LightText);
                MoveMouse(d, (close.left + close.right) / 2, (close.top + close.bottom) / 2);
                closeLit = d.Count(close, ErrorRed);
            }
            d.PostMessage(WM_COMMAND, IDCANCEL, 0);
        });
        dialog.DoModal();
        const int area = (rect.right - rect.left) * (rect.bottom - rect.top);
        ASSERT_GT(area, 0) << "no such button";
        EXPECT_GT(face, area / 2) << "the button has no shape";
        EXPECT_GT(lit, (rect.right - rect.left) + (rect.bottom - rect.top)) << "the button does not light up";
        EXPECT_EQ(litAfterLeaving, 0) << "the button stays lit after the mouse left";
        if (c.closeButton != nullptr) {
            EXPECT_GT(cross, 20) << "the close button is invisible";
            EXPECT_GT(closeLit, 200) << "the close button does not light up";
        }
    }
}

// A title with descenders is drawn whole: the tails of "y" and "p" below the baseline of "H".
TEST_F(DialogsTest, DialogTitlesKeepTheirDescenders)
{
    g_app.SetLanguageString(L"Message_Text", L"The device was removed.");
    g_app.SetLanguageString(L"Message_Title", L"Hypy");
    g_app.SetLanguageString(L"Message_Type", std::to_wstring(MB_ICONERROR));
    int depth = -1, title = -1;
    ProbeDialog box(IDD_MESSAGE_BOX_DIALOG, L"DialogMessageBox", [&](ProbeDialog& d) {
        uitest::PumpPending();
        const RECT rect = RectOf(d, L"Message_Title");
        title = d.Count(rect, LightText);
        // The "H" ends at the baseline; only the tails reach below it, by about a quarter of
        // the font's height.
        int baseline = rect.top, lowest = rect.top;
        for (int y = rect.top; y < rect.bottom; ++y) {
            if (d.Count(RECT{rect.left, y, rect.left + 12, y + 1}, LightText) > 0) baseline = y + 1;
            if (d.Count(RECT{rect.left, y, rect.right, y + 1}, LightText) > 0) lowest = y + 1;
        }
        depth = lowest - baseline;
        d.PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    box.DoModal();
    EXPECT_GT(title, 40) << "no title drawn";
    EXPECT_GE(depth, 4) << "the tails of the y and p are cut";
}

namespace {

// The top of the line on which each range of the control's text lands, laid out in the
// control's box as the toolkit lays it out (same surface, font, flags and width).
std::vector<float> LineTops(CxSkinCtrl& control, const std::vector<Gdiplus::CharacterRange>& ranges)
{
    std::vector<float> tops;
    RECT rect{};
    control.GetRectInHost(&rect);
    std::unique_ptr<Gdiplus::Font> font = CreateControlFont(control);
    auto* label = dynamic_cast<CxSkinStatic*>(&control);
    if (font == nullptr || label == nullptr) return tops;
    Gdiplus::Bitmap surface(1, 1, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&surface);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    Gdiplus::StringFormat format(static_cast<INT>(label->GetStringFormatFlags()));
    format.SetMeasurableCharacterRanges(static_cast<INT>(ranges.size()), ranges.data());
    std::vector<Gdiplus::Region> regions(ranges.size());
    const Gdiplus::RectF layout(0, 0, static_cast<Gdiplus::REAL>(rect.right - rect.left), 10000);
    const std::wstring text = control.GetText();
    if (graphics.MeasureCharacterRanges(text.c_str(), static_cast<INT>(text.size()), font.get(), layout, &format,
                                        static_cast<INT>(regions.size()), regions.data()) != Gdiplus::Ok)
        return tops;
    for (Gdiplus::Region& region : regions) {
        Gdiplus::RectF bounds;
        region.GetBounds(&bounds, &graphics);
        tops.push_back(bounds.Y);
    }
    return tops;
}

}  // namespace

// The level pages' range message keeps each level with its unit on one line, in every language.
TEST_F(DialogsTest, TheRangeMessageKeepsEachLevelWithItsUnit)
{
    std::error_code error;
    int languages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ProgramFolder() + L"lang", error)) {
        const std::wstring language = entry.path().filename().wstring();
        const std::wstring message = LanguageText(language, L"ml_SpeakerVol_VoldB_Range_Error");
        if (message.empty()) continue;
        ++languages;
        // Filled as the volume pages fill it, remembering where each level lands.
        std::wstring text;
        std::vector<Gdiplus::CharacterRange> ranges;
        size_t from = 0;
        for (const auto& [field, level] :
             {std::pair<std::wstring, std::wstring>{L"{0:F2}", L"-60.00"}, {L"{1:F2}", L"0.00"}}) {
            const size_t at = message.find(field, from);
            ASSERT_NE(at, std::wstring::npos) << std::string(language.begin(), language.end());
            text += message.substr(from, at - from);
            ranges.push_back({static_cast<INT>(text.size()), static_cast<INT>(level.size())});
            text += level;
            // The unit follows after one space.
            ranges.push_back({static_cast<INT>(text.size() + 1), 2});
            from = at + field.size();
        }
        text += message.substr(from);
        std::vector<float> tops;
        g_app.SetLanguageString(L"Message_Text", text);
        g_app.SetLanguageString(L"Message_Title", L"Information");
        g_app.SetLanguageString(L"Message_Type", std::to_wstring(MB_ICONINFORMATION));
        ProbeDialog box(IDD_MESSAGE_BOX_DIALOG, L"DialogMessageBox", [&](ProbeDialog& d) {
            if (CxSkinCtrl* control = d.Control(L"Message_Text")) tops = LineTops(*control, ranges);
            d.PostMessage(WM_COMMAND, IDCANCEL, 0);
        });
        box.DoModal();
        ASSERT_EQ(tops.size(), 4u);
        EXPECT_EQ(tops[0], tops[1]) << std::string(language.begin(), language.end()) << ": -60.00 and its unit";
        EXPECT_EQ(tops[2], tops[3]) << std::string(language.begin(), language.end()) << ": 0.00 and its unit";
    }
    EXPECT_GE(languages, 18);
}

// The legal notice, in the languages with the longest words and scripts without spaces, wraps
// between words and fits its box.
TEST_F(DialogsTest, TheLegalNoticeWrapsBetweenWordsAndFits)
{
    for (const wchar_t* language : {L"en-US", L"de-DE", L"ja-JP", L"ar-AE", L"th-TH"}) {
        SCOPED_TRACE(std::string(language, language + std::wcslen(language)));
        for (const wchar_t* key : {L"ml_Info_LegalTitle", L"ml_Info_LegalText", L"ml_Message_Close"})
            g_app.language[key] = LanguageText(language, key);
        ASSERT_FALSE(g_app.language[L"ml_Info_LegalText"].empty());
        std::vector<textfit::Finding> findings;
        int textPixels = -1;
        ProbeDialog legal(IDD_POPUP_DIALOG, L"DialogInfo_Legal", [&](ProbeDialog& d) {
            uitest::PumpPending();
            textfit::Checker checker;
            RECT client{};
            d.GetClientRect(&client);
            checker.CollectWindow(d.GetLayerPart(), client);
            findings = checker.Findings();
            textPixels = d.Count(RectOf(d, L"LegalText"), LightText);
            d.PostMessage(WM_COMMAND, IDCANCEL, 0);
        });
        legal.DoModal();
        EXPECT_GT(textPixels, 200) << "no notice drawn";
        for (const textfit::Finding& finding : findings)
            ADD_FAILURE() << std::string(finding.control.begin(), finding.control.end()) << ": "
                          << std::string(finding.problem.begin(), finding.problem.end());
    }
}
