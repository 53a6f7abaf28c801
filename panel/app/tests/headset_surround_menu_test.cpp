// The headset's surround pages as a user reaches them: a right click on the headset's icon in the
// main window on the skin staged beside the program opens its jack menu, which offers the
// surround renderings the headset has; choosing one shows its page, drawn in the side area.
// Against the configuration-library stand-in through the real DLL boundary.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/GlimmoraApp.h"
#include "app/HandlerTable.h"
#include "device/FeatureBits.h"
#include "shell/MainHandler.h"
#include "shell/PanelDeviceListHandler.h"
#include "ui/SkinMenu.h"
#include "uitest/ui_test_support.h"
#include "app_test_support.h"
#include "devicetest/StandInScenario.h"
#include "sidepaneltest/ShellWindow.h"

using devicetest::EndpointSection;

namespace {

using apptest::ProgramFolder;

constexpr wchar_t kSpeakersPage[] = L"HeadsetQeltSurroundSpeakers";
constexpr wchar_t kHeadPhonePage[] = L"HeadsetQeltSurroundHeadPhone";

struct MenuApp : sidepaneltest::WindowTestApp {
    IHandler* CreateHandler(const std::wstring& name) override { return ::CreateHandler(name); }
    // The program's own language table, read from the staged en-US files.
    std::wstring GetLanguageString(const std::wstring& key) const override { return theApp.GetLanguageString(key); }
    std::wstring TranslateText(const std::wstring& text) const override { return theApp.TranslateText(text); }
};
MenuApp g_app;

// A stereo speaker output, default, and a stereo headset with the surround renderings of the case.
std::wstring Product(unsigned headsetFeatures)
{
    wchar_t features[32];
    ::swprintf(features, 32, L"Features=0x%08X,0,0\n", headsetFeatures);
    return EndpointSection(L"Speaker", 0) + L"Default=1\nChannels=2\nChannelCounts=2\nFeatures=0x0,0,0\n" +
           EndpointSection(L"Headset", 1) + L"Channels=2\nChannelCounts=2\n" + features;
}

struct Case {
    const char* name;
    unsigned features;
    std::vector<std::wstring> surroundPages;
};

class HeadsetSurroundMenuTest : public sidepaneltest::MainDialogFixture, public ::testing::WithParamInterface<Case> {
protected:
    HeadsetSurroundMenuTest() : MainDialogFixture(L"qyx_headset_surround_menu") {}

    CPanelDeviceListHandler* list = nullptr;

    void SetUp() override
    {
        const std::wstring product = Product(GetParam().features);
        LoadProduct(product.c_str());
        if (HasFatalFailure()) return;
        theApp.ApplicationFolder = ProgramFolder();
        ASSERT_TRUE(theApp.LoadLanguage(L"en-US"));
        settings->WelcomeMsg = 0;
        g_app.driver = driver;
        g_app.settings = settings.get();
        StageSkin(g_app, ProgramFolder() + L"Skin\\Glimmora");
        OpenMainDialog(g_app, g_app);
        if (HasFatalFailure()) return;
        ShowWithDeviceList(list);
    }

    void TearDown() override
    {
        CloseMainDialog();
        standIn.Unload();
    }

    // The headset's jack menu, opened by a right click on its icon as the mouse gives it.
    CxSkinMenu* OpenJackMenu()
    {
        CxSkinCtrl* icon = main->FindControl(L"MenuHeadset");
        if (icon == nullptr || !icon->IsVisible()) return nullptr;
        const LPARAM at = uitest::CentreInHost(*icon);
        dialog->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, at);
        dialog->SendMessage(WM_RBUTTONUP, 0, at);
        uitest::PumpPending();
        return list->GetJackMenu();
    }

    static std::vector<std::wstring> SurroundItems(CxSkinMenu& menu)
    {
        std::vector<std::wstring> items;
        for (int i = 0; menu.GetItem(i) != nullptr; ++i) {
            const std::wstring name = menu.GetItem(i)->GetName();
            if (name.find(L"QeltSurround") != std::wstring::npos) items.push_back(name);
        }
        return items;
    }

    // Chooses the menu's entry of that name with the mouse; false when the menu has none.
    bool Choose(CxSkinMenu& menu, const std::wstring& name)
    {
        for (int i = 0; menu.GetItem(i) != nullptr; ++i) {
            if (menu.GetItem(i)->GetName() != name) continue;
            const RECT item = menu.GetItem(i)->GetRect();
            const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
            menu.SendMessage(WM_MOUSEMOVE, 0, at);
            menu.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
            menu.SendMessage(WM_LBUTTONUP, 0, at);
            uitest::PumpPending();
            return true;
        }
        return false;
    }

    // Light pixels (drawn text) of the shown side panel's control in the main window's back buffer.
    int LitPixels(const std::wstring& control)
    {
        CxSkinObject* object =
            main->GetSidePanel() != nullptr ? CxSkinObject::FromLayer(main->GetSidePanel()) : nullptr;
        auto* handler = object != nullptr ? dynamic_cast<CBaseHandler*>(object->GetHandler()) : nullptr;
        CxSkinCtrl* found = handler != nullptr ? handler->FindControl(control) : nullptr;
        if (found == nullptr || !found->IsVisible()) return -1;
        RECT rect{};
        found->GetRectInHost(&rect);
        return apptest::CountPixels(*dialog, rect, apptest::LightText);
    }

    std::wstring SidePanelHandlerName()
    {
        CxSkinObject* object =
            main->GetSidePanel() != nullptr ? CxSkinObject::FromLayer(main->GetSidePanel()) : nullptr;
        return object != nullptr && object->GetHandler() != nullptr ? object->GetHandler()->GetHandlerName()
                                                                    : L"<none>";
    }
};

// The handler each surround page of the headset gets from the handler table through its markup.
std::wstring ExpectedHandler(const std::wstring& page)
{
    return page == kSpeakersPage ? L"HeadsetQeltSurroundSpeakers" : L"HeadPhoneQeltSurroundHeadPhoneHandler";
}

}  // namespace

TEST_P(HeadsetSurroundMenuTest, TheJackMenuOffersTheHeadsetsSurroundPagesAndShowsTheChosenOne)
{
    const Case& c = GetParam();
    CxSkinMenu* menu = OpenJackMenu();
    ASSERT_NE(menu, nullptr) << "a right click on the headset's icon opens no jack menu";
    EXPECT_EQ(SurroundItems(*menu), c.surroundPages);
    main->CloseDeviceListPopup();
    uitest::PumpPending();

    for (const std::wstring& page : c.surroundPages) {
        const std::string label(page.begin(), page.end());
        SCOPED_TRACE(label);
        menu = OpenJackMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(Choose(*menu, page)) << "the jack menu does not offer the page";
        EXPECT_FALSE(menu->IsWindowVisible()) << "the jack menu stays open";
        ASSERT_EQ(main->GetSidePanelName(), page);
        EXPECT_EQ(SidePanelHandlerName(), ExpectedHandler(page));
        EXPECT_EQ(driver->GetCurrentEndpointName(), L"Headset");
        // The page is on screen: its title and its switch's label drawn in the side area.
        EXPECT_GT(LitPixels(L"SurroundTitle"), 100) << "no title drawn";
        EXPECT_GT(LitPixels(L"EnableText"), 30) << "no switch label drawn";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Renderings, HeadsetSurroundMenuTest,
    ::testing::Values(Case{"Both",
                           FeatureMask(FeatureA::QeltSurroundHeadPhone) | FeatureMask(FeatureA::QeltSurroundSpeakers),
                           {kSpeakersPage, kHeadPhonePage}},
                      Case{"SpeakersOnly", FeatureMask(FeatureA::QeltSurroundSpeakers), {kSpeakersPage}},
                      Case{"HeadPhoneOnly", FeatureMask(FeatureA::QeltSurroundHeadPhone), {kHeadPhonePage}},
                      Case{"Neither", 0, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
