// Radio groups across container panels: a nested panel without a handler belongs to the
// group's scope, a panel with a handler of its own does not.
#include "panels/SkinPanel.h"
#include "ui/SkinCheckbox.h"
#include "uitest/fake_handler.h"
#include "uitest/ui_test_support.h"

namespace {

CxSkinRadioButton* Radio(CLayerWnd* parent, const wchar_t* name, int x)
{
    auto* radio = new CxSkinRadioButton;
    radio->SetName(name);
    radio->SetGroupName(L"Rate");
    radio->Create(CRect(x, 0, x + 10, 10), parent, 1);
    return radio;
}

CxSkinPanel* Panel(CLayerWnd* parent, IHandler* handler)
{
    auto* panel = new CxSkinPanel;
    panel->CxSkinCtrl::Create(CRect(0, 0, 300, 100), parent, 1);
    if (handler != nullptr) panel->AttachHandler(handler);
    return panel;
}

TEST(RadioGroup, NestedPanelsJoinTheGroupUnlessAnotherHandlerOwnsThem)
{
    CLayerWnd root;
    root.Create(CRect(0, 0, 400, 400), nullptr, 0);
    CxSkinPanel* page = Panel(&root, new uitest::FakeHandler);
    CxSkinRadioButton* a = Radio(page, L"A", 0);
    CxSkinPanel* nested = Panel(page, nullptr);
    CxSkinRadioButton* b = Radio(nested, L"B", 20);
    CxSkinPanel* foreign = Panel(page, new uitest::FakeHandler);
    CxSkinRadioButton* c = Radio(foreign, L"C", 40);
    c->SetCheck(1, FALSE);

    a->CheckInGroup(FALSE);
    EXPECT_EQ(a->GetCheck(), 1);
    b->CheckInGroup(FALSE);
    EXPECT_EQ(a->GetCheck(), 0);
    EXPECT_EQ(b->GetCheck(), 1);
    EXPECT_EQ(c->GetCheck(), 1);  // another handler's group of the same name

    // Radio buttons are matched by name: a second "B" is checked with the first.
    CxSkinRadioButton* twin = Radio(page, L"B", 60);
    b->CheckInGroup(FALSE);
    EXPECT_EQ(twin->GetCheck(), 1);
    root.DestroyChildren();
}

}  // namespace
