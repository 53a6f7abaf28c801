/*
 * Turns the attributes of the four clickable image tags into setter calls on their skin controls.
 * Each element makes its control as soon as it is created. An attribute the common set does not
 * take falls to the button table, then to the check box table, then to the radio table, and each
 * level asks the level above it first. Element and control are linked only through the skin object
 * that NewControl stores.
 */
#include "markup/NmlButton.h"

#include "NmlAttributeTable.h"
#include "ui/SkinButton.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinRepeatButton.h"

namespace {

const NmlAttributeRow<CxSkinButton> kButtonTable[] = {
    {L"Image.Normal",
     [](CxSkinButton& b, const CNmlObject& e, const std::wstring& v) { b.SetNormalSkin(e.SkinPath(v)); }},
    {L"Image.MouseOver",
     [](CxSkinButton& b, const CNmlObject& e, const std::wstring& v) { b.SetOverSkin(e.SkinPath(v)); }},
    // The checked look; the checked down, over and disabled images stay as they are.
    {L"Image.Selected",
     [](CxSkinButton& b, const CNmlObject& e, const std::wstring& v) { b.SetPowerSkin(e.SkinPath(v), L"", L"", L""); }},
    {L"Image.Down", [](CxSkinButton& b, const CNmlObject& e, const std::wstring& v) { b.SetDownSkin(e.SkinPath(v)); }},
    {L"Image.Disable",
     [](CxSkinButton& b, const CNmlObject& e, const std::wstring& v) { b.SetDisableSkin(e.SkinPath(v)); }},
    {L"Image.Content",
     [](CxSkinButton& b, const CNmlObject& e, const std::wstring& v) { b.SetContentSkin(e.SkinPath(v)); }},
    {L"Tooltip.Check", [](CxSkinButton& b, const CNmlObject& e,
                          const std::wstring& v) { b.SetCheckToolTipText(e.Host().TranslateText(v)); }},
};

const NmlAttributeRow<CxSkinCheckbox> kCheckboxTable[] = {
    {L"Image.Uncheck.Normal",
     [](CxSkinCheckbox& c, const CNmlObject& e, const std::wstring& v) { c.SetUncheckNormalSkin(e.SkinPath(v)); }},
    {L"Image.Uncheck.MouseOver",
     [](CxSkinCheckbox& c, const CNmlObject& e, const std::wstring& v) { c.SetUncheckOverSkin(e.SkinPath(v)); }},
    {L"Image.Check.Normal",
     [](CxSkinCheckbox& c, const CNmlObject& e, const std::wstring& v) { c.SetCheckNormalSkin(e.SkinPath(v)); }},
    {L"Image.Check.MouseOver",
     [](CxSkinCheckbox& c, const CNmlObject& e, const std::wstring& v) { c.SetCheckOverSkin(e.SkinPath(v)); }},
};

const NmlAttributeRow<CxSkinRadioButton> kRadioTable[] = {
    {L"GroupName", [](CxSkinRadioButton& r, const CNmlObject&, const std::wstring& v) { r.SetGroupName(v); }},
    {L"RepeatClick",
     [](CxSkinRadioButton& r, const CNmlObject&, const std::wstring& v) { r.SetRepeatClick(v == L"True" ? 1 : 0); }},
};

}  // namespace

// --- Button ------------------------------------------------------------------------------

CNmlButton* CNmlButton::CreateInstance()
{
    // Making the control here lets the attributes the parser sends later find a control; a second
    // NewControl call would replace the skin object with a fresh control.
    auto* element = new CNmlButton;
    element->NewControl();
    return element;
}

IxSkinObject* CNmlButton::NewControl()
{
    auto* control = new CxSkinButton;
    m_pSkinObject = control;
    return control;
}

int CNmlButton::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (CNmlObject::SetAttribute(name, value)) return 1;
    // An empty value counts as unrecognised even for a known name, so a blank attribute changes
    // nothing and the caller gets 0.
    if (GetControl() == nullptr || value.empty()) return 0;
    return SetOwnAttribute(name, value);
}

int CNmlButton::SetOwnAttribute(const std::wstring& name, const std::wstring& value)
{
    // A control that is not a CxSkinButton makes the cast null, and the table then returns 0; an
    // image that fails to load still returns 1, so the name counts as taken.
    return NmlIgnoringImageFailures(
        [&] { return NmlApplyRow(kButtonTable, dynamic_cast<CxSkinButton*>(GetControl()), *this, name, value); });
}

// --- RepeatButton ----------------------------------------------------------------------------

CNmlRepeatButton* CNmlRepeatButton::CreateInstance()
{
    auto* element = new CNmlRepeatButton;
    element->NewControl();
    return element;
}

IxSkinObject* CNmlRepeatButton::NewControl()
{
    // Each NewControl stores its new control as the element's skin object, which GetControl later
    // hands to the tables' casts.
    auto* control = new CxSkinRepeatButton;
    m_pSkinObject = control;
    return control;
}

// --- CheckBox --------------------------------------------------------------------------------

CNmlCheckbox* CNmlCheckbox::CreateInstance()
{
    auto* element = new CNmlCheckbox;
    element->NewControl();
    return element;
}

IxSkinObject* CNmlCheckbox::NewControl()
{
    auto* control = new CxSkinCheckbox;
    m_pSkinObject = control;
    return control;
}

int CNmlCheckbox::SetOwnAttribute(const std::wstring& name, const std::wstring& value)
{
    // The button rows come first, through a cast of the same control to CxSkinButton; only names
    // that none of them knows reach the check box rows.
    if (CNmlButton::SetOwnAttribute(name, value)) return 1;
    return NmlIgnoringImageFailures(
        [&] { return NmlApplyRow(kCheckboxTable, dynamic_cast<CxSkinCheckbox*>(GetControl()), *this, name, value); });
}

// --- RadioButton -----------------------------------------------------------------------------

CNmlRadioButton* CNmlRadioButton::CreateInstance()
{
    auto* element = new CNmlRadioButton;
    element->NewControl();
    return element;
}

IxSkinObject* CNmlRadioButton::NewControl()
{
    auto* control = new CxSkinRadioButton;
    m_pSkinObject = control;
    return control;
}

int CNmlRadioButton::SetOwnAttribute(const std::wstring& name, const std::wstring& value)
{
    // The radio rows load no images, so they run without the failure guard; RepeatClick is 1 only
    // for exactly "True", so "true" gives 0.
    if (CNmlCheckbox::SetOwnAttribute(name, value)) return 1;
    return NmlApplyRow(kRadioTable, dynamic_cast<CxSkinRadioButton*>(GetControl()), *this, name, value);
}
