// The text-fit check, and the gallery it can save: every page of the main window's side area
// that a product of the configuration-library stand-in offers (through each endpoint's jack
// menu), the status and profile pages, the jack menus, the notification-area popup and menu,
// and the dialogs, in each language beside the program. Every text the toolkit draws there
// must fit its box whole, wrap between words only and stay clear of other texts and controls.
//
// With QYX_GALLERY set to a folder (Windows path), every page's back buffer is also saved
// there as <page>__<language>.png (tools/gallery/make-gallery writes the index).
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/GlimmoraApp.h"
#include "app/HandlerTable.h"
#include "base/Helpers.h"
#include "base/Resource.h"
#include "basetest/TempFolder.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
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
const Product kProducts[] = {{"headset", nullptr}, {"every-feature", kEveryFeature.c_str()}};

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
    TempFolder data{L"qyx_text_fit"};
    devicetest::StandInLibrary standIn;
    std::unique_ptr<CAppSettings> settings;
    INmlController* controller = nullptr;
    std::unique_ptr<CGlimmoraDlg> dialog;
    CMainHandler* main = nullptr;
    std::set<std::wstring> seen;
    std::wstring gallery = GalleryFolder();

    std::wstring Language() const { return GetParam(); }

    void SetUp() override
    {
        theApp.ApplicationFolder = ProgramFolder();
        ASSERT_TRUE(theApp.LoadLanguage(Language()));
        settings = std::make_unique<CAppSettings>(data.Path());
        settings->MultiLanguage = Language();
        settings->WelcomeMsg = 0;
        settings->EncPrompt = 0;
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
        theApp.LoadLanguage(L"en-US");
    }

    void OpenProduct(const Product& product)
    {
        ASSERT_TRUE(standIn.Load(product.scenario, data.Path()));
        shelltest::App().driver = standIn.Driver();
        sidepaneltest::CreateMainDialog(dialog, main);
        if (HasFatalFailure()) return;
        dialog->ShowWindow(SW_SHOW);
        uitest::PumpPending();
    }

    void CloseProduct()
    {
        sidepaneltest::DestroyMainDialog(dialog);
        uitest::PumpPending();
        main = nullptr;
        shelltest::App().driver = nullptr;
        standIn.Unload();
    }

    // Checks one page once per language and saves it to the gallery.
    void Check(const std::wstring& page, CLayerDialog& window, CLayerWnd* root, CxSkinMenu* menu = nullptr)
    {
        if (!seen.insert(page).second) return;
        textfit::Checker checker;
        if (root != nullptr) checker.CollectWindow(root);
        if (menu != nullptr) checker.CollectMenu(*menu);
        for (const textfit::Finding& finding : checker.Findings()) {
            ADD_FAILURE() << Narrow(page) << " [" << Narrow(Language()) << "] " << Narrow(finding.control) << " \""
                          << Narrow(finding.text) << "\": " << Narrow(finding.problem);
        }
        if (!gallery.empty()) window.SaveBackBufferPng((gallery + page + L"__" + Language() + L".png").c_str());
    }

    void CheckMainWindow(const std::wstring& page) { Check(page, *dialog, dialog->GetLayerPart()); }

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
                uitest::PumpPending();
                if (main->GetSidePanelName() != page || main->GetSidePanel() == nullptr) continue;
                // The rest of the window is the main window's page, checked on its own.
                Check(page, *dialog, main->GetSidePanel());
            }
        }
    }

    // A popup on the skin's markup, looked at once it is shown and then closed.
    void CheckPopup(UINT dialogTemplate, const wchar_t* markup)
    {
        PopupProbe probe(
            dialogTemplate, markup,
            [&](PopupProbe& d) {
                uitest::PumpPending();
                Check(markup, d, d.GetLayerPart());
                d.PostMessage(WM_COMMAND, IDCANCEL, 0);
            },
            dialog.get());
        probe.DoModal();
        uitest::PumpPending();
    }

    void CheckTray()
    {
        CSystemTray* tray = dialog->GetTray();
        if (tray == nullptr) return;
        const UINT notification = ::RegisterWindowMessageW(L"Glimmora tray notification");
        ::SendMessageW(tray->GetSafeHwnd(), notification, TRAY_ICON_ID, WM_LBUTTONUP);
        ::SendMessageW(tray->GetSafeHwnd(), WM_TIMER, kTrayPopupTimerId, 0);
        uitest::PumpPending();
        if (CxSkinDialog* popup = tray->GetPopup()) Check(L"SystemTrayLClick", *popup, popup->GetLayerPart());
        ::SendMessageW(tray->GetSafeHwnd(), notification, TRAY_ICON_ID, WM_RBUTTONUP);
        uitest::PumpPending();
        if (CxSkinMenu* menu = tray->GetMenu()) {
            Check(L"SystemTrayRClick", *menu, nullptr, menu);
            menu->ShowWindow(SW_HIDE);
        }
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
        for (const wchar_t* markup :
             {L"Dialog_WelcomeMsg", L"Dialog_ENCPromptMsg", L"Dialog_AppSetting", L"Dialog_AddProFile",
              L"Dialog_DelProFile", L"DialogInfo", L"DialogInfo_DetailWindow", L"DialogInfo_Legal"})
            CheckPopup(IDD_POPUP_DIALOG, markup);
    }
};

TEST_P(TextFit, EveryTextFitsItsBoxOnEveryPage)
{
    for (const Product& product : kProducts) {
        SCOPED_TRACE(product.name);
        OpenProduct(product);
        if (HasFatalFailure()) return;
        CheckMainWindow(L"MainWindow");
        main->SwitchPanel(2, 0);
        uitest::PumpPending();
        CheckMainWindow(L"Main_ProfileArea");
        main->SwitchPanel(1, 0);
        uitest::PumpPending();
        CheckEndpointPages();
        CheckTray();
        CheckDialogs();
        CloseProduct();
    }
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
