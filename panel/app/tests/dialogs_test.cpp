// The popups as a user sees them: each runs modally on the skin's own markup with the handler
// the program's table gives it; the back buffer is checked and the buttons are clicked.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
#include "ui/SkinCtrl.h"
#include "uitest/ui_test_support.h"
#include "app_test_support.h"
#include "sidepaneltest/ShellWindow.h"

using namespace apptest;

namespace {

// The program as the popups see it: the skin staged beside the program, the real handler
// table, a language table of a few keys, settings in a folder of the test's own.
struct DialogsApp : CNullAppServices, IMarkupHost {
    std::map<std::wstring, std::wstring> language;
    CAppSettings* settings = nullptr;
    IDriverInstance* driver = nullptr;

    IDriverInstance* GetDriver() const override { return driver; }
    CAppSettings* GetSettings() const override { return settings; }
    IHandler* CreateHandler(const std::wstring& name) override { return ::CreateHandler(name); }
    std::wstring skinFolder;  // empty: the skin staged beside the program
    std::wstring GetSkinFolder() const override
    {
        return skinFolder.empty() ? ProgramFolder() + L"Skin\\Glimmora\\" : skinFolder;
    }
    std::wstring GetLanguageString(const std::wstring& key) const override
    {
        const auto it = language.find(key);
        return it != language.end() ? it->second : std::wstring();
    }
    void SetLanguageString(const std::wstring& key, const std::wstring& text) override { language[key] = text; }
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
