// The handler base: finding controls by name and id under the handler's window.
#include "shell/BaseHandler.h"

#include <gtest/gtest.h>

#include "shell/AppServices.h"
#include "ui/SkinButton.h"
#include "ui/SkinCtrl.h"

namespace {

class ContainerCtrl : public CxSkinCtrl {
public:
    BOOL IsContainer() const override { return TRUE; }
};

CxSkinCtrl* AddControl(CLayerWnd* parent, CxSkinCtrl* control, const wchar_t* name, int id)
{
    control->SetName(name);
    control->Create(CRect(0, 0, 10, 10), parent, id);
    return control;
}

// window: [plain layer [hidden "Target"]], [container "Box" (id 7) [ "Target" (id 5) ]], "Target" (id 6)
struct HandlerTree : ::testing::Test {
    CLayerWnd window;
    CBaseHandler handler{L"TestHandler"};
    CxSkinCtrl* underPlain = nullptr;
    CxSkinCtrl* box = nullptr;
    CxSkinCtrl* inner = nullptr;
    CxSkinCtrl* outer = nullptr;

    HandlerTree()
    {
        window.Create(CRect(0, 0, 100, 100), nullptr, 0);
        auto* plain = new CLayerWnd;
        plain->Create(CRect(0, 0, 50, 50), &window, 1);
        underPlain = AddControl(plain, new CxSkinCtrl, L"Target", 4);
        box = AddControl(&window, new ContainerCtrl, L"Box", 7);
        inner = AddControl(box, new CxSkinCtrl, L"Target", 5);
        outer = AddControl(&window, new CxSkinCtrl, L"Target", 6);
        handler.SetWindow(&window);
    }
    ~HandlerTree() override { window.DestroyChildren(); }
};

}  // namespace

TEST_F(HandlerTree, FindControlTakesTheFirstInDepthFirstOrderAndSkipsPlainLayers)
{
    EXPECT_EQ(handler.FindControl(L"Target"), inner);
    EXPECT_EQ(handler.FindControl(L"Box"), box);
    EXPECT_EQ(handler.FindControl(L"target"), nullptr);
    EXPECT_EQ(handler.GetHandlerName(), L"TestHandler");
}

TEST_F(HandlerTree, ControlNamesByIdNeverNameAContainer)
{
    EXPECT_EQ(handler.GetControlNameById(5), L"Target");
    EXPECT_EQ(handler.GetControlNameById(7), L"");
    EXPECT_EQ(handler.GetControlNameById(4), L"");  // below a plain layer
}

TEST(BaseHandler, WithoutAWindowNothingIsFound)
{
    CBaseHandler handler;
    EXPECT_EQ(handler.FindControl(L"Any"), nullptr);
    EXPECT_EQ(handler.GetMainHandler(), nullptr);
    EXPECT_EQ(handler.OnTextBoxCaretTimer(L"Any"), 0);
    handler.ShowMainContent(1);  // nothing to do, nothing breaks
}

namespace {

// Two language strings and their keys, in English until the switch to German.
struct LanguageApp : CNullAppServices {
    bool german = false;
    std::wstring GetLanguageString(const std::wstring& key) const override
    {
        if (key == L"ml_Mute") return german ? L"Stumm" : L"Mute";
        if (key == L"ml_Unmute") return german ? L"Laut" : L"Unmute";
        return {};
    }
    std::wstring FindLanguageKey(const std::wstring& text) const override
    {
        if (text == GetLanguageString(L"ml_Mute")) return L"ml_Mute";
        if (text == GetLanguageString(L"ml_Unmute")) return L"ml_Unmute";
        return {};
    }
    std::wstring TranslateText(const std::wstring& text) const override
    {
        const std::wstring found = GetLanguageString(text);
        return found.empty() ? text : found;
    }
};

}  // namespace

TEST(TranslatePanelTexts, HonoursTheRetranslateSwitchAndTheCheckedStateTooltip)
{
    LanguageApp app;
    InstallAppServices(&app);
    CLayerWnd window;
    window.Create(CRect(0, 0, 100, 100), nullptr, 0);
    auto* keyed = AddControl(&window, new CxSkinCtrl, L"Keyed", 1);
    keyed->SetText(L"Mute");
    keyed->SetTextKey(L"ml_Mute");
    // Set from a plain text in the markup: a language switch leaves it alone.
    auto* plain = AddControl(&window, new CxSkinCtrl, L"Plain", 2);
    plain->SetText(L"Mute");
    plain->SetTextRetranslated(FALSE);
    // Set from a key in the markup, then replaced by code: the code's text stays.
    auto* replaced = AddControl(&window, new CxSkinCtrl, L"Replaced", 4);
    replaced->SetTextKey(L"ml_Unmute");
    replaced->SetText(L"42 dB");
    auto* button = static_cast<CxSkinButton*>(AddControl(&window, new CxSkinButton, L"Button", 3));
    button->SetCheckToolTipText(L"Unmute");
    button->SetToolTipText(L"Mute");
    button->SetToolTipKey(L"ml_Mute");

    TranslatePanelTexts(&window, 0);  // back to keys
    EXPECT_EQ(keyed->GetText(), L"ml_Mute");
    EXPECT_EQ(plain->GetText(), L"Mute");
    EXPECT_EQ(button->GetCheckToolTipText(), L"ml_Unmute");
    app.german = true;
    TranslatePanelTexts(&window, 1);  // into the new language
    EXPECT_EQ(keyed->GetText(), L"Stumm");
    EXPECT_EQ(plain->GetText(), L"Mute");
    EXPECT_EQ(replaced->GetText(), L"42 dB");
    EXPECT_EQ(button->GetCheckToolTipText(), L"Laut");
    EXPECT_EQ(button->GetToolTipText(), L"Stumm");  // from the key the markup kept

    window.DestroyChildren();
    InstallAppServices(nullptr);
}
