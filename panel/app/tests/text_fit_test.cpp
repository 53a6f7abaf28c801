// The text-fit check, and the gallery it can save: every page of the main window's side area
// that a product of the configuration-library stand-in offers (through each endpoint's jack
// menu), the output-setting pages, the status and profile pages, the jack menus, the
// notification-area popup and menu, the dialogs with the information's details and legal
// windows, and the drop list of every combo box of them open, in each language beside the
// program. The windows are looked at as the program shows them: the driver-access object writes
// the handlers' factory values as the program's does, a page is looked at once its timers and
// animations are over, the profile page is reached with the switch button. Every text the
// toolkit draws there must fit its box whole, wrap between words only, stay clear of other
// texts and controls and lie inside every canvas, panel and window around it.
//
// With QYX_GALLERY set to a folder (Windows path), every page's back buffer is also saved
// there as <page>__<language>.png (tools/gallery/make-gallery writes the index).
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/DriverInstanceHost.h"
#include "app/GlimmoraApp.h"
#include "app/HandlerTable.h"
#include "base/Helpers.h"
#include "base/Resource.h"
#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "profiles/ProfileEnvironment.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/DeviceListTables.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MainHandler.h"
#include "shell/PanelDeviceListHandler.h"
#include "shell/SystemTray.h"
#include "shell_window_fixture.h"
#include "devicetest/StandInLibrary.h"
#include "sidepaneltest/ShellWindow.h"
#include "text_fit_check.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinDropList.h"
#include "uitest/ui_test_support.h"
#include "devicetest/StandInScenario.h"

using devicetest::EveryEndpointProduct;

namespace {

using namespace apptest;

const wchar_t* const kLanguages[] = {L"ar-AE", L"da-DK", L"de-DE", L"en-US", L"es-ES", L"fr-FR",
                                     L"id-ID", L"it-IT", L"ja-JP", L"ko-KR", L"nl-NL", L"pt-PT",
                                     L"ru-RU", L"sv-SE", L"th-TH", L"tr-TR", L"zh-CN", L"zh-TW"};

// The stand-in's products: its built-in headset, and every endpoint kind with every feature,
// which offers every page of the skin.
struct Product {
    const char* name;
    const wchar_t* scenario;
    // The main window and its profile page differ by product (the device list, the profiles of
    // its endpoints): each product's are in the gallery under names of their own.
    const wchar_t* mainWindow;
    const wchar_t* profilePage;
};
const std::wstring kAllFeatures = L"Features=0xFFFFFFFF,0xFFFFFFFF,0xFFFFFFFF\n";
const std::wstring kEveryFeature =
    L"[Library]\nAsioClsid={9E3B5A71-2C48-4F0D-8B16-D4A7E20C5F93}\n" +
    EveryEndpointProduct(
        kAllFeatures,
        {{L"Speaker", L"Default=1\n" + kAllFeatures +
                          L"Capabilities=HWEQ,HPAmp,JackSwitch,AAVolume,DTSInteractive,Surround71,VirtualSurround\n"},
         {L"HeadPhone", kAllFeatures + L"Capabilities=HPAmp\n"},
         {L"MicIn", L"Default=1\n" + kAllFeatures + L"Capabilities=Boost,AGC,AAVolume\n"},
         {L"DesktopMic", kAllFeatures + L"Capabilities=Boost,AGC\n"},
         {L"LineIn", kAllFeatures + L"Capabilities=AGC\n"}});
const Product kProducts[] = {
    {"headset", nullptr, L"MainWindow", L"Main_ProfileArea"},
    {"every-feature", kEveryFeature.c_str(), L"MainWindow_EveryEndpoint", L"Main_ProfileArea_EveryEndpoint"}};

// The endpoints with an output-setting page, which their surround pages open.
const wchar_t* const kSettingEndpoints[] = {L"Speaker", L"SpeakerQuarter", L"HeadPhone", L"Headset", L"SPDIFOut"};

// How long the program runs after each step before the test looks: the page's timers (the
// main window's half-second one among them) and animations have run by then.
constexpr DWORD kSettleMs = 1000;

// A device name as long as Windows gives them.
constexpr wchar_t kAudioDeviceName[] = L"Speakers (Qyx USB Audio)";

// The range of the level message, as the volume pages fill it.
constexpr double kLevelMin = -60.0;
constexpr double kLevelMax = 0.0;

std::string Narrow(const std::wstring& text)
{
    std::string narrow(static_cast<size_t>(text.size() * 4 + 1), '\0');
    narrow.resize(
        static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                                  narrow.data(), static_cast<int>(narrow.size()), nullptr, nullptr)));
    return narrow;
}

std::wstring GalleryFolder()
{
    const char* folder = std::getenv("QYX_GALLERY");
    if (folder == nullptr || *folder == '\0') return {};
    const std::string narrow(folder);
    std::wstring wide(narrow.begin(), narrow.end());
    if (wide.back() != L'\\' && wide.back() != L'/') wide += L'\\';
    return wide;
}

class TextFit : public ::testing::TestWithParam<const wchar_t*> {
protected:
    // Timers fire only when the test steps this clock.
    FakeClock clock;
    TempFolder data{L"qyx_text_fit"};
    devicetest::StandInLibrary standIn;
    std::unique_ptr<CAppSettings> settings;
    INmlController* controller = nullptr;
    std::unique_ptr<CGlimmoraDlg> dialog;
    CMainHandler* main = nullptr;
    std::set<std::wstring> seen;
    std::wstring gallery = GalleryFolder();
    ProfileEnvironment savedProfiles = Profiles();

    std::wstring Language() const { return GetParam(); }

    void SetUp() override
    {
        theApp.ApplicationFolder = ProgramFolder();
        ASSERT_TRUE(theApp.LoadLanguage(Language()));
        // The profile folders as the program sets them at start: the built-in profiles beside it
        // are on the profile page.
        Profiles().moduleFolder = ProgramFolder();
        Profiles().moduleProfileFolder = ProgramFolder() + L"profile\\";
        Profiles().dataFolder = data.Path();
        Profiles().messageBox = [](CWnd*, const std::wstring&, const std::wstring&, UINT) { return IDOK; };
        settings = std::make_unique<CAppSettings>(data.Path());
        settings->MultiLanguage = Language();
        settings->WelcomeMsg = 0;
        settings->EncPrompt = 0;
        settings->SystemTray = 1;
        shelltest::App().settings = settings.get();
        controller = sidepaneltest::InstallShell(shelltest::App(), shelltest::App());
        SetNotifyIconFunction([](DWORD, NOTIFYICONDATAW*) { return TRUE; });
        SetTrayIconLocator([](const std::wstring&, RECT& rect, int& edge) {
            rect = RECT{900, 740, 916, 756};
            edge = kTaskbarBottom;
            return TRUE;
        });
        SetShellOpenFunction([](const std::wstring&, const wchar_t*) -> INT_PTR { return 33; });
    }

    void TearDown() override
    {
        CloseProduct();
        SetShellOpenFunction(nullptr);
        SetTrayIconLocator(nullptr);
        SetNotifyIconFunction(nullptr);
        sidepaneltest::UninstallShell(controller);
        shelltest::App().settings = nullptr;
        Profiles() = savedProfiles;
        theApp.LoadLanguage(L"en-US");
    }

    // The driver-access object writes the factory values of every feature that has none yet as
    // the main window opens, as the program's does: the pages show them.
    void OpenProduct(const Product& product)
    {
        DriverInstanceHost host;
        host.featureDefaults = FeatureDefaultsTable();
        ASSERT_TRUE(standIn.Load(product.scenario, data.Path(), host));
        shelltest::App().driver = standIn.Driver();
        sidepaneltest::CreateMainDialog(dialog, main);
        if (HasFatalFailure()) return;
        dialog->ShowWindow(SW_SHOW);
        Settle();
    }

    // The program runs on for a while, as before the user looks.
    void Settle()
    {
        uitest::PumpPending();
        clock.Advance(kSettleMs);
        uitest::PumpPending();
    }

    // A click of the mouse in the middle of a control of the main window.
    void Click(const wchar_t* name)
    {
        CxSkinCtrl* control = main->FindControl(name);
        ASSERT_NE(control, nullptr) << Narrow(name);
        RECT rect{};
        control->GetRectInHost(&rect);
        const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        dialog->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        dialog->SendMessage(WM_LBUTTONUP, 0, at);
        Settle();
    }

    void CloseProduct()
    {
        sidepaneltest::DestroyMainDialog(dialog);
        uitest::PumpPending();
        main = nullptr;
        shelltest::App().driver = nullptr;
        standIn.Unload();
    }

    // Checks one page once per language, saves it to the gallery and, for a page of a window,
    // opens the drop list of each of its combo boxes.
    void Check(const std::wstring& page, CLayerDialog& window, CLayerWnd* root, CxSkinMenu* menu = nullptr)
    {
        if (!seen.insert(page).second) return;
        textfit::Checker checker;
        if (root != nullptr) {
            RECT client{};
            window.GetClientRect(&client);
            checker.CollectWindow(root, client);
        }
        if (menu != nullptr) checker.CollectMenu(*menu);
        Report(page, checker);
        Save(page, window);
        if (root != nullptr) CheckDropLists(page, window, root);
    }

    void Report(const std::wstring& page, const textfit::Checker& checker)
    {
        for (const textfit::Finding& finding : checker.Findings()) {
            ADD_FAILURE() << Narrow(page) << " [" << Narrow(Language()) << "] " << Narrow(finding.control) << " \""
                          << Narrow(finding.text) << "\": " << Narrow(finding.problem);
        }
    }

    std::wstring GalleryPath(const std::wstring& page) const { return gallery + page + L"__" + Language() + L".png"; }

    void Save(const std::wstring& page, CLayerDialog& window)
    {
        if (!gallery.empty()) window.SaveBackBufferPng(GalleryPath(page).c_str());
    }

    // The window with an open drop list over it where the list shows, as the user sees them.
    void SaveOpenList(const std::wstring& page, CLayerDialog& window, CxSkinDropList& list)
    {
        if (gallery.empty()) return;
        std::vector<DWORD> windowPixels, listPixels;
        CSize windowSize, listSize;
        if (!window.CopyBackBuffer(windowPixels, windowSize) || !list.CopyBackBuffer(listPixels, listSize)) {
            ADD_FAILURE() << Narrow(page) << ": no picture of the window and its open list";
            return;
        }
        POINT origin{0, 0};
        ::ClientToScreen(window.GetHostWnd()->GetSafeHwnd(), &origin);
        RECT at{};
        list.GetWindowRect(&at);
        const LONG dx = at.left - origin.x;
        const LONG dy = at.top - origin.y;
        // The list may reach past the window: the picture holds both whole.
        const LONG left = std::min<LONG>(0, dx);
        const LONG top = std::min<LONG>(0, dy);
        const LONG right = std::max<LONG>(windowSize.cx, dx + listSize.cx);
        const LONG bottom = std::max<LONG>(windowSize.cy, dy + listSize.cy);
        Gdiplus::Bitmap picture(right - left, bottom - top, PixelFormat32bppPARGB);
        Gdiplus::Bitmap windowPicture(windowSize.cx, windowSize.cy, windowSize.cx * 4, PixelFormat32bppPARGB,
                                      reinterpret_cast<BYTE*>(windowPixels.data()));
        Gdiplus::Bitmap listPicture(listSize.cx, listSize.cy, listSize.cx * 4, PixelFormat32bppPARGB,
                                    reinterpret_cast<BYTE*>(listPixels.data()));
        {
            Gdiplus::Graphics graphics(&picture);
            // At their own size, whatever resolution the bitmaps claim.
            graphics.DrawImage(&windowPicture, static_cast<INT>(-left), static_cast<INT>(-top),
                               static_cast<INT>(windowSize.cx), static_cast<INT>(windowSize.cy));
            graphics.DrawImage(&listPicture, static_cast<INT>(dx - left), static_cast<INT>(dy - top),
                               static_cast<INT>(listSize.cx), static_cast<INT>(listSize.cy));
        }
        uitest::SavePng(&picture, GalleryPath(page));
    }

    // Every shown combo box below root opened as a click on it opens it (page.combo in the
    // gallery), and closed again with the Escape key, which keeps its choice.
    void CheckDropLists(const std::wstring& page, CLayerDialog& window, CLayerWnd* root)
    {
        std::vector<CxSkinComboBox*> combos;
        CollectCombos(root, combos);
        for (CxSkinComboBox* combo : combos) {
            const std::wstring name = page + L"." + combo->GetName();
            if (seen.count(name) != 0) continue;
            combo->ToggleDropDown();
            uitest::PumpPending();
            CxSkinDropList* list = combo->GetDropList();
            if (list == nullptr || list->GetSafeHwnd() == nullptr || !list->IsWindowVisible()) {
                ADD_FAILURE() << Narrow(name) << " [" << Narrow(Language()) << "]: the drop list does not open";
                continue;
            }
            // The list draws its items as it shows; the picture is its back buffer.
            list->CLayerDialog::Invalidate(TRUE);
            uitest::PumpPending();
            seen.insert(name);
            textfit::Checker checker;
            checker.CollectDropList(combo->GetName(), *list);
            Report(name, checker);
            SaveOpenList(name, window, *list);
            list->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
            uitest::PumpPending();
            if (list->IsWindowVisible())
                ADD_FAILURE() << Narrow(name) << " [" << Narrow(Language()) << "]: the drop list does not close";
        }
    }

    static void CollectCombos(CLayerWnd* parent, std::vector<CxSkinComboBox*>& combos)
    {
        for (CLayerWnd* child = parent->GetFirstChild(); child != nullptr; child = parent->GetNextChild(child)) {
            if (!child->IsVisible()) continue;
            if (auto* combo = dynamic_cast<CxSkinComboBox*>(child)) {
                if (combo->GetCount() > 0) combos.push_back(combo);
                continue;
            }
            CollectCombos(child, combos);
        }
    }

    void CheckMainWindow(const std::wstring& page) { Check(page, *dialog, dialog->GetLayerPart()); }

    // The profile page as the switch button shows it, once its flip is over; the second click
    // brings the status page back for the pages that follow.
    void CheckProfilePage(const wchar_t* page)
    {
        Click(L"PanelSwitchButton");
        if (HasFatalFailure()) return;
        CxSkinCtrl* profile = main->FindControl(L"PanelProfile");
        ASSERT_NE(profile, nullptr);
        EXPECT_TRUE(profile->IsVisible()) << "the switch button does not show the profile page";
        CheckMainWindow(page);
        Click(L"PanelSwitchButton");
        CxSkinCtrl* status = main->FindControl(L"PanelStatus");
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->IsVisible()) << "the switch button does not bring the status page back";
    }

    // A page of the side area, with the rest of the window checked on its own.
    void CheckSidePanel(const std::wstring& page)
    {
        if (main->GetSidePanelName() != page || main->GetSidePanel() == nullptr) return;
        Check(page, *dialog, main->GetSidePanel());
    }

    // Each endpoint's jack menu, and every page it offers.
    void CheckEndpointPages()
    {
        CxSkinCtrl* panel = main->FindControl(L"PanelDeviceList");
        ASSERT_NE(panel, nullptr);
        auto* list = dynamic_cast<CPanelDeviceListHandler*>(panel->GetHandler());
        ASSERT_NE(list, nullptr);
        for (const EndpointElementNames& row : kEndpointElementNames) {
            CxSkinCtrl* endpointPanel = main->FindControl(row.panel);
            if (endpointPanel == nullptr || !endpointPanel->IsVisible()) continue;
            list->ShowJackMenu(row.icon);
            uitest::PumpPending();
            CxSkinMenu* menu = list->GetJackMenu();
            if (menu == nullptr) continue;
            std::vector<std::wstring> pages;
            for (int i = 0; menu->GetItem(i) != nullptr; ++i)
                pages.push_back(menu->GetItem(i)->GetName());
            Check(row.icon, *menu, nullptr, menu);
            list->CloseJackMenu();
            uitest::PumpPending();
            for (const std::wstring& page : pages) {
                // A launcher of an outside program has no page of its own.
                if (seen.count(page) != 0 || FindHandlerFactoryRow(page) == nullptr) continue;
                main->ShowSidePanel(page, 1);
                Settle();
                CheckSidePanel(page);
            }
        }
    }

    // The output-setting page of each endpoint that has one, as its surround page opens it.
    void CheckSettingPages()
    {
        IDriverInstance* driver = shelltest::App().driver;
        for (const wchar_t* endpoint : kSettingEndpoints) {
            const std::wstring page = std::wstring(endpoint) + L"Setting";
            if (seen.count(page) != 0) continue;
            // A product without the endpoint opens nothing.
            main->OnShowSettingPanel(driver->EndpointTypeFromName(endpoint));
            Settle();
            CheckSidePanel(page);
        }
    }

    // A popup on the skin's markup, looked at once it is shown and then closed.
    void CheckPopup(UINT dialogTemplate, const wchar_t* markup)
    {
        PopupProbe probe(
            dialogTemplate, markup,
            [&](PopupProbe& d) {
                uitest::PumpPending();
                clock.Advance(kSettleMs);
                Check(markup, d, d.GetLayerPart());
                d.PostMessage(WM_COMMAND, IDCANCEL, 0);
            },
            dialog.get());
        probe.DoModal();
        uitest::PumpPending();
    }

    // The popup of a left click on the icon once its delay is over, and the menu of a right one.
    void CheckTray()
    {
        CSystemTray* tray = dialog->GetTray();
        ASSERT_NE(tray, nullptr) << "no notification-area icon";
        const UINT notification = ::RegisterWindowMessageW(L"Glimmora tray notification");
        ::SendMessageW(tray->GetSafeHwnd(), notification, TRAY_ICON_ID, WM_LBUTTONDOWN);
        ::SendMessageW(tray->GetSafeHwnd(), notification, TRAY_ICON_ID, WM_LBUTTONUP);
        clock.Advance(kTrayPopupDelayMs);
        uitest::PumpPending();
        CxSkinDialog* popup = tray->GetPopup();
        ASSERT_NE(popup, nullptr) << "a click on the icon shows no popup";
        Check(L"SystemTrayLClick", *popup, popup->GetLayerPart());
        tray->PostClosePopups();
        uitest::PumpPending();
        ::SendMessageW(tray->GetSafeHwnd(), notification, TRAY_ICON_ID, WM_RBUTTONDOWN);
        ::SendMessageW(tray->GetSafeHwnd(), notification, TRAY_ICON_ID, WM_RBUTTONUP);
        uitest::PumpPending();
        CxSkinMenu* menu = tray->GetMenu();
        ASSERT_NE(menu, nullptr) << "a right click on the icon shows no menu";
        Check(L"SystemTrayRClick", *menu, nullptr, menu);
        tray->PostClosePopups();
        uitest::PumpPending();
    }

    void CheckDialogs()
    {
        // The message box with the longest message the pages give it.
        std::wstring message = theApp.GetLanguageString(L"ml_SpeakerVol_VoldB_Range_Error");
        for (const auto& [field, value] :
             {std::pair<std::wstring, double>{L"{0:F2}", kLevelMin}, {L"{1:F2}", kLevelMax}})
            if (const size_t at = message.find(field); at != std::wstring::npos)
                message.replace(at, field.size(), FormatString(L"%.2f", value));
        theApp.SetLanguageString(L"Message_Text", message);
        theApp.SetLanguageString(L"Message_Title", theApp.GetLanguageString(L"ml_Message_Caption"));
        theApp.SetLanguageString(L"Message_Type", std::to_wstring(MB_ICONERROR));
        CheckPopup(IDD_MESSAGE_BOX_DIALOG, L"DialogMessageBox");
        // The settings show the device by the name Windows gives it.
        settings->AudioDevice = kAudioDeviceName;
        // The information's details and legal windows are popups of the same kind over it.
        for (const wchar_t* markup :
             {L"Dialog_WelcomeMsg", L"Dialog_ENCPromptMsg", L"Dialog_AppSetting", L"Dialog_AddProFile",
              L"Dialog_DelProFile", L"DialogInfo", L"DialogInfo_DetailWindow", L"DialogInfo_Legal"})
            CheckPopup(IDD_POPUP_DIALOG, markup);
    }
};

// Windows every language must have in the gallery: the products together offer each of them.
const wchar_t* const kEveryLanguageShows[] = {
    L"MainWindow_EveryEndpoint",
    L"Main_ProfileArea_EveryEndpoint",
    L"SpeakerSetting",
    L"SpeakerQuarterSetting",
    L"HeadPhoneSetting",
    L"HeadsetSetting",
    L"SPDIFOutSetting",
    L"SpeakerQeltSmartVolume",
    L"SystemTrayLClick",
    L"SystemTrayRClick",
    L"DialogInfo",
    L"DialogInfo_DetailWindow",
    L"DialogInfo_Legal",
    L"Dialog_AppSetting",
    L"DialogMessageBox",
    L"SpeakerQeltSmartVolume.Mode",
};

TEST_P(TextFit, EveryTextFitsItsBoxOnEveryPage)
{
    for (const Product& product : kProducts) {
        SCOPED_TRACE(product.name);
        OpenProduct(product);
        if (HasFatalFailure()) return;
        CheckMainWindow(product.mainWindow);
        CheckProfilePage(product.profilePage);
        CheckEndpointPages();
        CheckSettingPages();
        CheckTray();
        CheckDialogs();
        CloseProduct();
    }
    for (const wchar_t* window : kEveryLanguageShows)
        EXPECT_EQ(seen.count(window), 1u) << Narrow(window) << " was never shown";
}

std::string LanguageName(const ::testing::TestParamInfo<const wchar_t*>& info)
{
    std::string name;
    for (const wchar_t* c = info.param; *c != 0; ++c)
        name += *c == L'-' ? '_' : static_cast<char>(*c);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Languages, TextFit, ::testing::ValuesIn(kLanguages), LanguageName);

}  // namespace
