// The settings dialog as a user meets it, over the program's main window: the transparency
// follows the slider at once and Cancel takes it back, OK and Apply store the choices, and a
// language switch translates the open windows.
#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "shell/AppSettingHandler.h"
#include "shell/UIDialog.h"
#include "shell_window_fixture.h"
#include "ui/SkinButton.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinDropList.h"
#include "ui/SkinSlider.h"

using namespace shelltest;

namespace {

// The settings popup as the main handler opens it, with a look inside its modal loop.
struct SettingsProbe : PopupProbe {
    // onShown runs inside the popup's modal loop once it is shown, so every callback here reads
    // what it needs and then ends the dialog itself, by a Cancel or OK click or by the main window
    // closing its popups, before DoModal returns its result.
    SettingsProbe(CWnd* parent, std::function<void(PopupProbe&)> onShown)
        : PopupProbe(IDD_POPUP_DIALOG, L"Dialog_AppSetting", std::move(onShown), parent)
    {}
};

// The checked cast gives null when the popup's handler is of another type.
CAppSettingHandler* Handler(PopupProbe& d) { return dynamic_cast<CAppSettingHandler*>(d.GetHandler()); }

// The slider reports a new position, as a drag does on every step.
void MoveSlider(PopupProbe& d, float pos)
{
    // The control is moved first and the handler told second, so the handler finds the new
    // position already in the slider; the trailing 0 reports a step in progress, where the spatial
    // page tests pass 1 for a drag's end.
    dynamic_cast<IxSkinSlider*>(d.Control(L"UITransparent"))->SetPos(pos, TRUE);
    Handler(d)->OnSliderChanged(L"UITransparent", pos, 0);
}

// Centres of the dialog's buttons (markup "Dialog_AppSetting").
constexpr POINT kOk{175, 290};
// Positions inside the dialog, taken from its markup: Cancel lies 100 pixels right of OK and Apply
// 100 right of Cancel, all on row 290, so buttons moved in the markup make these clicks land
// elsewhere.
constexpr POINT kCancel{275, 290};
constexpr POINT kApply{375, 290};
// Each click toggles its box, so a test clicks it once to flip the state the record opened it
// with.
constexpr POINT kTrayCheck{28, 206};
constexpr POINT kWelcomeCheck{28, 236};

using SettingsDialogTest = ShellWindowTest;

// Reads the settings file itself, not the record, so the tests see what was written to disk; -1
// comes back when the file or the key is missing.
int IniInt(const CAppSettings& settings, const wchar_t* key)
{
    // GetPrivateProfileIntW looks in the "Setting" section of the record's file.
    return static_cast<int>(::GetPrivateProfileIntW(L"Setting", key, -1, settings.FilePath().c_str()));
}

// The text stored on disk under the key in the "Setting" section, empty when the file or key is
// missing.
std::wstring IniText(const CAppSettings& settings, const wchar_t* key)
{
    // 100 characters, terminator included; a longer value comes back cut short.
    wchar_t text[100] = {};
    ::GetPrivateProfileStringW(L"Setting", key, L"", text, 100, settings.FilePath().c_str());
    return text;
}

}  // namespace

// Each pair is checked both ways, so the two conversions agree at these points: position 5 gives
// 38 and 38 gives back 5, and the slider's top (9) is the least transparency (1) while its bottom
// (0) is the most (77).
TEST(TransparencyScale, SliderPositionsAndPercentages)
{
    const struct {
        float pos;
        int transparency;
    } cases[] = {{9, 1}, {8, 15}, {5, 38}, {0, 77}};
    for (const auto& c : cases) {
        // The streamed value names the failing case.
        EXPECT_EQ(TransparencyFromSliderPos(c.pos), c.transparency) << c.pos;
        EXPECT_EQ(SliderPosFromTransparency(c.transparency), c.pos) << c.transparency;
    }
}

TEST_F(SettingsDialogTest, OpensWithTheSettingsAndCancelLeavesEverythingAsItWas)
{
    // Set before DoModal so the device combo opens on this name.
    settings->AudioDevice = L"USB Headset";
    std::wstring language, device, skin;
    float transparencyPos = -1;
    // -1 marks a value the callback never reached, so a callback that stops early fails these
    // checks instead of passing on defaults.
    int trayCheck = -1, applyEnabled = -1, deviceEnabled = -1, titlePixels = -1;
    SettingsProbe probe(dialog.get(), [&](PopupProbe& d) {
        // A missing combo leaves its string empty, and the equality checks after DoModal fail with
        // a message instead of a crash.
        if (auto* combo = dynamic_cast<CxSkinComboBox*>(d.Control(L"MultiLanguage"))) {
            combo->GetItemText(combo->GetCurSel(), language);
        }
        if (auto* combo = dynamic_cast<CxSkinComboBox*>(d.Control(L"AudioDevice"))) {
            combo->GetItemText(combo->GetCurSel(), device);
            deviceEnabled = combo->IsEnabled(FALSE);
        }
        if (auto* combo = dynamic_cast<CxSkinComboBox*>(d.Control(L"Skin")))
            combo->GetItemText(combo->GetCurSel(), skin);
        transparencyPos = dynamic_cast<IxSkinSlider*>(d.Control(L"UITransparent"))->GetPos();
        trayCheck = dynamic_cast<IxSkinButton*>(d.Control(L"SystemTray"))->GetCheck();
        applyEnabled = d.Control(L"Apply")->IsEnabled(FALSE);
        // Pixels matching LightText in the title's band; more than 40 is taken as a title drawn.
        titlePixels = d.Count(RECT{20, 14, 200, 36}, LightText);
        d.Click(kCancel.x, kCancel.y);
    });
    EXPECT_EQ(probe.DoModal(), IDCANCEL);
    EXPECT_EQ(language, L"English");
    EXPECT_EQ(device, L"USB Headset");
    EXPECT_EQ(skin, L"Glimmora");
    EXPECT_EQ(deviceEnabled, 0);
    // Position 9 stands for transparency 1, by the scale test above.
    EXPECT_EQ(transparencyPos, 9.0f);  // transparency 1
    EXPECT_EQ(trayCheck, 1);
    // Apply starts disabled, since nothing has changed yet.
    EXPECT_EQ(applyEnabled, 0);
    EXPECT_GT(titlePixels, 40) << "no title drawn";
    EXPECT_EQ(dialog->GetTransparency(), 1);
    // Holds when no settings file was written, or when one holds 1: Cancel stores no other
    // transparency.
    EXPECT_FALSE(::PathFileExistsW(settings->FilePath().c_str()) && IniInt(*settings, L"UITransparent") != 1);
}

TEST_F(SettingsDialogTest, TheWindowFollowsTheSliderAndCancelTakesItBack)
{
    int liveTransparency = -1, applyEnabled = -1;
    std::vector<int> shownAlpha;
    SettingsProbe probe(dialog.get(), [&](PopupProbe& d) {
        // Every position shows at once on the main window, through its constant alpha.
        for (float pos : {0.0f, 9.0f, 8.0f, 5.0f}) {
            MoveSlider(d, pos);
            shownAlpha.push_back(dialog->GetLastPresentedAlpha());
        }
        // Read before Cancel: 38, from position 5, is live on the main window while the dialog is
        // still open.
        liveTransparency = dialog->GetTransparency();
        // Any change enables Apply, which opened disabled.
        applyEnabled = d.Control(L"Apply")->IsEnabled(FALSE);
        d.Click(kCancel.x, kCancel.y);
    });
    EXPECT_EQ(probe.DoModal(), IDCANCEL);
    EXPECT_EQ(liveTransparency, 38);
    EXPECT_EQ(shownAlpha, (std::vector<int>{CLayerDialog::ConstantAlphaFor(77), CLayerDialog::ConstantAlphaFor(1),
                                            CLayerDialog::ConstantAlphaFor(15), CLayerDialog::ConstantAlphaFor(38)}));
    EXPECT_EQ(applyEnabled, 1);
    // Cancel brings both the window and the record back to 1, the value the dialog opened with.
    EXPECT_EQ(dialog->GetTransparency(), 1);
    EXPECT_EQ(settings->UITransparent, 1);
}

// The main window closing its popups (the device gone, the program ending) takes back a
// transparency the dialog was only trying out, in the window and in the settings.
TEST_F(SettingsDialogTest, ClosedByTheMainWindowTheDialogTakesBackTheTransparencyTriedOut)
{
    int live = -1;
    SettingsProbe probe(dialog.get(), [&](PopupProbe& d) {
        MoveSlider(d, 5);
        live = dialog->GetTransparency();
        // Called from inside the modal loop in place of a button; ending the popups ends this
        // dialog too, which is why DoModal still returns IDCANCEL.
        dialog->CloseChildDialogs();
    });
    EXPECT_EQ(probe.DoModal(), IDCANCEL);
    EXPECT_EQ(live, 38);
    EXPECT_EQ(dialog->GetTransparency(), 1);
    // The presented alpha is back at 1 as well, so the window was shown again, not only its stored
    // value reset.
    EXPECT_EQ(dialog->GetLastPresentedAlpha(), CLayerDialog::ConstantAlphaFor(1));
    EXPECT_EQ(settings->UITransparent, 1);
}

// A language whose files name no description is not offered; the others are, in table order.
TEST_F(SettingsDialogTest, ALanguageWithoutADescriptionIsNotOffered)
{
    // An assertion, since an empty description would make the count check below pass whatever the
    // list holds.
    const std::wstring japanese = theApp.GetLanguageString(L"ja-JP");
    ASSERT_FALSE(japanese.empty());
    // Blanks ja-JP's description in theApp's table, which the dialog reads when it fills its list.
    theApp.SetLanguageString(L"ja-JP", L"");
    std::vector<std::wstring> offered;
    SettingsProbe probe(dialog.get(), [&](PopupProbe& d) {
        if (auto* combo = dynamic_cast<CxSkinComboBox*>(d.Control(L"MultiLanguage"))) {
            for (int i = 0; i < combo->GetCount(); ++i) {
                std::wstring text;
                combo->GetItemText(i, text);
                offered.push_back(text);
            }
        }
        d.Click(kCancel.x, kCancel.y);
    });
    EXPECT_EQ(probe.DoModal(), IDCANCEL);
    // One language fewer than the 18 the last test expects when every one is offered.
    EXPECT_EQ(offered.size(), 17u);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), japanese), 0);
    // English is offered exactly once, so no entry is doubled.
    EXPECT_EQ(std::count(offered.begin(), offered.end(), std::wstring(L"English")), 1);
}

TEST_F(SettingsDialogTest, OkKeepsTheNewTransparencyAndStoresTheSwitches)
{
    SettingsProbe probe(dialog.get(), [&](PopupProbe& d) {
        // Position 5 stands for transparency 38.
        MoveSlider(d, 5);
        d.Click(kWelcomeCheck.x, kWelcomeCheck.y);  // the welcome dialog off
        d.Click(kOk.x, kOk.y);
    });
    // Set before DoModal opens the dialog, so the welcome box opens checked and the click above
    // turns it off.
    settings->WelcomeMsg = 1;
    EXPECT_EQ(probe.DoModal(), IDOK);
    EXPECT_EQ(dialog->GetTransparency(), 38);
    EXPECT_EQ(IniInt(*settings, L"UITransparent"), 38);
    EXPECT_EQ(IniInt(*settings, L"WelcomeMsg"), 0);
    // Not clicked, the tray switch still goes to disk with the rest on OK.
    EXPECT_EQ(IniInt(*settings, L"SystemTray"), 1);
    EXPECT_EQ(IniText(*settings, L"MultiLanguage"), L"en-US");
    // loadedLanguages is cleared in SetUp and grows on every LoadLanguage call, so staying empty
    // means en-US, already in force, was not loaded again.
    EXPECT_TRUE(App().loadedLanguages.empty()) << "the language in force is not loaded again";
}

TEST_F(SettingsDialogTest, ApplyCommitsUntilTheNextChangeAndTheIconSwitchFollows)
{
    int applyAfterApply = -1, applyAfterMove = -1;
    size_t notifyAfterApply = 0;
    SettingsProbe probe(dialog.get(), [&](PopupProbe& d) {
        // Position 8 stands for transparency 15.
        MoveSlider(d, 8);
        d.Click(kTrayCheck.x, kTrayCheck.y);
        d.Click(kApply.x, kApply.y);
        // Pumps pending messages so work left queued by Apply is done before the button and the
        // notification calls are read.
        uitest::PumpPending();
        applyAfterApply = d.Control(L"Apply")->IsEnabled(FALSE);
        // The count up to Apply, so the icon check below looks at Apply's calls and not later
        // ones.
        notifyAfterApply = notifyCalls.size();
        MoveSlider(d, 0);
        // A change after Apply enables the button again.
        applyAfterMove = d.Control(L"Apply")->IsEnabled(FALSE);
        d.Click(kCancel.x, kCancel.y);
    });
    EXPECT_EQ(probe.DoModal(), IDCANCEL);
    EXPECT_EQ(applyAfterApply, 0);
    EXPECT_EQ(applyAfterMove, 1);
    // Cancel goes back to what Apply committed.
    EXPECT_EQ(dialog->GetTransparency(), 15);
    EXPECT_EQ(settings->UITransparent, 15);
    EXPECT_EQ(IniInt(*settings, L"SystemTray"), 0);
    // The icon went with the switch.
    ASSERT_GE(notifyAfterApply, 2u);
    EXPECT_EQ(notifyCalls[notifyAfterApply - 1].message, static_cast<DWORD>(NIM_DELETE));
}

TEST_F(SettingsDialogTest, ALanguageSwitchTranslatesTheOpenWindows)
{
    CxSkinCtrl* mainCaption = FindNamed(dialog->GetLayerPart(), L"MasterVolumeCaption");
    ASSERT_NE(mainCaption, nullptr);
    // Checked in English first so the German text afterwards shows a change.
    ASSERT_EQ(mainCaption->GetText(), L"Volume");
    std::wstring dialogTitle, mainTitleAfter;
    int deutschIndex = -1;
    SettingsProbe probe(dialog.get(), [&](PopupProbe& d) {
        auto* combo = dynamic_cast<CxSkinComboBox*>(d.Control(L"MultiLanguage"));
        for (int i = 0; i < combo->GetCount(); ++i) {
            // Items are matched by their language tag, since the shown text is a description.
            if (combo->GetItemName(i) == L"de-DE") deutschIndex = i;
        }
        // Without German the dialog is still ended, so DoModal returns and the assertion after it
        // reports the absence.
        if (deutschIndex < 0) {
            d.Click(kCancel.x, kCancel.y);
            return;
        }
        // The user picks the language in the list.
        combo->SetCurSel(deutschIndex, TRUE);
        // The handler is told as the list's own selection would tell it, after SetCurSel has
        // changed the shown choice.
        Handler(d)->OnComboSelChanged(L"MultiLanguage", deutschIndex);
        d.Click(kApply.x, kApply.y);
        uitest::PumpPending();
        dialogTitle = d.Control(L"SettingsTitle")->GetText();
        mainTitleAfter = mainCaption->GetText();
        d.Click(kOk.x, kOk.y);
    });
    EXPECT_EQ(probe.DoModal(), IDOK);
    ASSERT_GE(deutschIndex, 0) << "German is not offered";
    // Exactly one load, of de-DE: Apply loaded it and the OK after it did not load again.
    EXPECT_EQ(App().loadedLanguages, std::vector<std::wstring>{L"de-DE"});
    EXPECT_EQ(dialogTitle, L"Einstellungen");
    EXPECT_EQ(mainTitleAfter, L"Lautstärke");
    EXPECT_EQ(settings->MultiLanguage, L"de-DE");
    EXPECT_EQ(IniText(*settings, L"MultiLanguage"), L"de-DE");
    // Drawn in the new language: the main window's caption is repainted from its new text.
    EXPECT_GT(CountPixels(*dialog, RECT{414, 28, 494, 48}, Accent), 30);
}

// A markup without the language list and the slider: nothing but the settings record's own
// values goes back into it.
TEST_F(SettingsDialogTest, WithoutItsControlsTheDialogWritesBackTheRecordsValues)
{
    // Values other than the fixture's, so the checks can tell the record's values from defaults.
    settings->MultiLanguage = L"de-DE";
    settings->UITransparent = 38;
    // A bare layer window without the dialog's markup, so the handler finds none of its controls.
    CLayerWnd empty;
    empty.Create(CRect(0, 0, 100, 100), nullptr, 0);
    CAppSettingHandler handler;
    handler.SetWindow(&empty);
    handler.InitUI();
    // Toggles the tray switch from the record's on state, hence 0 on disk below.
    handler.OnButtonClicked(L"SystemTray");
    handler.OnButtonClicked(L"Cancel");  // undoes the live transparency: the record's, not a default
    // Cancel puts the main window at the record's 38.
    EXPECT_EQ(dialog->GetTransparency(), 38);
    handler.OnButtonClicked(L"Apply");
    EXPECT_EQ(settings->MultiLanguage, L"de-DE");
    EXPECT_EQ(IniText(*settings, L"MultiLanguage"), L"de-DE");
    EXPECT_EQ(IniInt(*settings, L"UITransparent"), 38);
    EXPECT_EQ(IniInt(*settings, L"SystemTray"), 0);
    // No load: the language stays the record's de-DE, though en-US is the one in force.
    EXPECT_TRUE(App().loadedLanguages.empty());
}

// Every language the list offers, picked in turn and applied, translates the open windows from
// its own files: the dialog's title and the main window's caption, drawn again.
TEST_F(SettingsDialogTest, EveryOfferedLanguageTranslatesTheOpenWindows)
{
    CxSkinCtrl* mainCaption = FindNamed(dialog->GetLayerPart(), L"MasterVolumeCaption");
    ASSERT_NE(mainCaption, nullptr);
    struct Seen {
        std::wstring language, dialogTitle, mainCaption;
        int drawn;
    };
    std::vector<Seen> seen;
    SettingsProbe probe(dialog.get(), [&](PopupProbe& d) {
        auto* combo = dynamic_cast<CxSkinComboBox*>(d.Control(L"MultiLanguage"));
        std::vector<std::wstring> order;
        for (int i = 0; i < combo->GetCount(); ++i) {
            // en-US is moved last so every pick switches away from another language, each Apply
            // has something to load, and the record ends in English.
            if (combo->GetItemName(i) != L"en-US") order.push_back(combo->GetItemName(i));
        }
        order.push_back(L"en-US");
        for (const std::wstring& language : order) {
            int index = 0;
            // No bound: each name was taken from this same list.
            while (combo->GetItemName(index) != language)
                ++index;
            // Loads before this pick, so each Apply must add one.
            const std::size_t loadsBefore = App().loadedLanguages.size();
            combo->SetCurSel(index, TRUE);
            Handler(d)->OnComboSelChanged(L"MultiLanguage", index);
            d.Click(kApply.x, kApply.y);
            uitest::PumpPending();
            EXPECT_GT(App().loadedLanguages.size(), loadsBefore) << std::string(language.begin(), language.end());
            seen.push_back({language, d.Control(L"SettingsTitle")->GetText(), mainCaption->GetText(),
                            CountPixels(*dialog, RECT{414, 28, 494, 48}, Accent)});
        }
        d.Click(kOk.x, kOk.y);
    });
    EXPECT_EQ(probe.DoModal(), IDOK);
    // seen has one entry per offered language, en-US included.
    ASSERT_EQ(seen.size(), 18u) << "every language of the program is offered";
    for (const Seen& s : seen) {
        SCOPED_TRACE(::testing::Message() << s.language);
        // LanguageText reads the language's own files, so the expected texts do not come from the
        // table the dialog itself uses.
        const std::wstring title = LanguageText(s.language, L"ml_Settings_Title");
        const std::wstring caption = LanguageText(s.language, L"ml_Main_Volume");
        ASSERT_FALSE(title.empty());
        EXPECT_EQ(s.dialogTitle, title);
        EXPECT_EQ(s.mainCaption, caption);
        // More than 10 pixels matching Accent in the caption's band of the main window.
        EXPECT_GT(s.drawn, 10) << "the caption is not drawn";
    }
    // en-US was picked last.
    EXPECT_EQ(settings->MultiLanguage, L"en-US");
}

// The choices show whole in their combo boxes (the text's pixels keep off the label's edges),
// and the open language list never shows a row cut by its edge: neither the row the pointer
// highlights at the list's bottom when it opens, nor the one at its top once the keys have
// scrolled it to the end.
TEST_F(SettingsDialogTest, TheChoicesShowWholeAndTheOpenListHighlightsNoCutRow)
{
    // Descenders and brackets reach the top and bottom of the line, so text cut short vertically
    // shows on the label's edge rows.
    settings->AudioDevice = L"Speakers (Qyx USB Audio)";  // descenders and brackets
    std::vector<std::string> findings;
    int listsOpened = 0;
    SettingsProbe probe(dialog.get(), [&](PopupProbe& d) {
        auto* languages = dynamic_cast<CxSkinComboBox*>(d.Control(L"MultiLanguage"));
        if (languages == nullptr) {
            findings.push_back("no language list");
        } else {
            // Opened through the combo and pumped until shown; listsOpened counts it, so a list
            // that never appears fails below instead of being skipped.
            languages->ToggleDropDown();
            uitest::PumpPending();
            CxSkinDropList* list = languages->GetDropList();
            if (list->GetSafeHwnd() != nullptr && list->IsWindowVisible()) {
                ++listsOpened;
                const CRect area = list->GetListArea();
                // Moves the pointer into the list area near its left edge at y, then checks that
                // the highlighted row lies wholly inside the area, reporting its rows and the
                // area's when not.
                auto hoverWhole = [&](int y, const char* where) {
                    list->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(area.left + 5, y));
                    const CDropListItem* row = list->GetItem(list->GetHighlight());
                    if (row == nullptr) {
                        findings.push_back(std::string("nothing highlighted ") + where);
                    } else if (row->GetRect().top < area.top || row->GetRect().bottom > area.bottom) {
                        findings.push_back(std::string("the row highlighted ") + where + " is cut: rows " +
                                           std::to_string(row->GetRect().top) + ".." +
                                           std::to_string(row->GetRect().bottom) + " in a list area " +
                                           std::to_string(area.top) + ".." + std::to_string(area.bottom));
                    }
                };
                // area.bottom - 1 is the last pixel row inside the area.
                hoverWhole(area.bottom - 1, "at the bottom");
                // One Down per item reaches the last item from any start, leaving the list
                // scrolled to its end.
                for (int i = 0; i < languages->GetCount(); ++i)
                    list->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
                hoverWhole(area.top, "at the top, scrolled to the end");
                // Escape closes the list, and the pump lets it go before the back buffer is
                // copied.
                list->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
                uitest::PumpPending();
            }
        }
        for (const wchar_t* name : {L"MultiLanguage", L"AudioDevice", L"Skin"}) {
            auto* combo = dynamic_cast<CxSkinComboBox*>(d.Control(name));
            if (combo == nullptr) continue;
            const std::string what(name, name + std::wcslen(name));
            CRect where;
            combo->GetRectInHost(&where);
            CRect label = combo->GetLabelRect();
            // The label rectangle is relative to the combo; the combo's place in the host turns it
            // into back-buffer coordinates.
            label.OffsetRect(where.left, where.top);
            std::vector<DWORD> shown, empty;
            CSize size;
            d.CopyBackBuffer(shown, size);
            // Empties the combo for the second copy, so pixels that differ between the two copies
            // are the text's; this comes after the list test, which needs the items.
            combo->ResetContent();  // the label without its text
            d.CopyBackBuffer(empty, size);
            int textPixels = 0, onEdge = 0;
            for (LONG y = label.top; y < label.bottom; ++y) {
                for (LONG x = label.left; x < label.right; ++x) {
                    // Row-major index, size.cx pixels per row.
                    const size_t i = static_cast<size_t>(y) * size.cx + x;
                    if (shown[i] == empty[i]) continue;
                    ++textPixels;
                    // Only the label's first and last rows count as its edge; text there is taken
                    // as cut.
                    if (y == label.top || y == label.bottom - 1) ++onEdge;
                }
            }
            // Fewer than 20 changed pixels means no text was shown.
            if (textPixels < 20) findings.push_back(what + ": no text shown");
            if (onEdge > 0) findings.push_back(what + ": the text runs into the label's edge (cut)");
        }
        d.Click(kCancel.x, kCancel.y);
    });
    // Findings are only gathered inside the callback and reported after DoModal, so the dialog is
    // still cancelled and every finding is listed.
    EXPECT_EQ(probe.DoModal(), IDCANCEL);
    EXPECT_EQ(listsOpened, 1) << "the language list did not open";
    for (const std::string& finding : findings)
        ADD_FAILURE() << finding;
}
