/*
 * Applies text-box markup (background image, boolean switches, length limit, translated hint text
 * and colors) through a table, after the base element has had its turn. Unlike the slider and
 * static elements, SetAttribute does not wrap the table call in NmlIgnoringImageFailures.
 */
#include "markup/NmlTextbox.h"

#include "NmlAttributeTable.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinTextBox.h"

namespace {

// Exactly "True" or "False" calls the setter; anything else leaves the switch.
template <typename Setter>
void ApplySwitch(const std::wstring& value, Setter set)
{
    // The test is case-sensitive: "true" or "1" matches neither, and the setting is left
    // unchanged.
    if (value == L"True") set(1);
    if (value == L"False") set(0);
}

// Hint text goes through the host's translation; every other row uses the value as written or as
// parsed.
const NmlAttributeRow<CxSkinTextBox> kTextboxTable[] = {
    {L"BackgroundImage",
     [](CxSkinTextBox& t, const CNmlObject& e, const std::wstring& v) { t.SetBackgroundImage(e.SkinPath(v)); }},
    {L"ClearText", [](CxSkinTextBox& t, const CNmlObject&,
                      const std::wstring& v) { ApplySwitch(v, [&](int on) { t.SetClearText(on); }); }},
    {L"Password", [](CxSkinTextBox& t, const CNmlObject&,
                     const std::wstring& v) { ApplySwitch(v, [&](int on) { t.SetPassword(on); }); }},
    {L"IsNumberOnly", [](CxSkinTextBox& t, const CNmlObject&,
                         const std::wstring& v) { ApplySwitch(v, [&](int on) { t.SetNumberOnly(on); }); }},
    {L"IsNatural", [](CxSkinTextBox& t, const CNmlObject&,
                      const std::wstring& v) { ApplySwitch(v, [&](int on) { t.SetNatural(on); }); }},
    {L"IsReadOnly", [](CxSkinTextBox& t, const CNmlObject&,
                       const std::wstring& v) { ApplySwitch(v, [&](int on) { t.SetReadOnly(on); }); }},
    {L"MaxLength", [](CxSkinTextBox& t, const CNmlObject&, const std::wstring& v) { t.SetMaxLength(NmlParseInt(v)); }},
    {L"InputHintText", [](CxSkinTextBox& t, const CNmlObject& e,
                          const std::wstring& v) { t.SetInputHintText(e.Host().TranslateText(v)); }},
    {L"SelectedBackColor",
     [](CxSkinTextBox& t, const CNmlObject&, const std::wstring& v) { t.SetSelectedBackColor(ParseColor(v)); }},
    {L"CaretColor", [](CxSkinTextBox& t, const CNmlObject&, const std::wstring& v) { t.SetCaretColor(ParseColor(v)); }},
};

}  // namespace

// The text box is created in the constructor, so GetControl is set before any attribute arrives.
CNmlTextbox::CNmlTextbox() { m_pSkinObject = static_cast<CxSkinObject*>(new CxSkinTextBox); }

int CNmlTextbox::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (CNmlObject::SetAttribute(name, value)) return 1;
    // An empty value returns 0 before the table is reached, so no setter ever sees an empty
    // string.
    if (GetControl() == nullptr || value.empty()) return 0;
    return NmlApplyRow(kTextboxTable, dynamic_cast<CxSkinTextBox*>(GetControl()), *this, name, value);
}
