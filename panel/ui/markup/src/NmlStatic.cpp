/*
 * Applies static-control markup (image source, stretch, wrapping, border and color-picker
 * settings) through a name-to-setter table, after the base element has had its turn.
 */
#include "markup/NmlStatic.h"

#include "NmlAttributeTable.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinStatic.h"

namespace {

const NmlAttributeRow<CxSkinStatic> kStaticTable[] = {
    {L"Source", [](CxSkinStatic& s, const CNmlObject& e, const std::wstring& v) { s.SetSkin(e.SkinPath(v)); }},
    {L"Stretch",
     [](CxSkinStatic& s, const CNmlObject&, const std::wstring& v) {
         // A negative stretch mode means the word was not recognised, so the current mode is kept.
         const int mode = NmlParseStretch(v);
         if (mode >= 0) s.SetStretchMode(mode);
     }},
    {L"TextWrapping", [](CxSkinStatic& s, const CNmlObject&,
                         const std::wstring& v) { s.SetStringFormatFlags(v == L"Wrap" ? 0 : CxSkinStatic::kNoWrap); }},
    {L"BorderLine", [](CxSkinStatic& s, const CNmlObject&, const std::wstring& v) { s.SetBorderLine(v); }},
    {L"BorderLineColor",
     [](CxSkinStatic& s, const CNmlObject&, const std::wstring& v) { s.SetBorderLineColor(ParseColor(v)); }},
    {L"PickColorControl",
     [](CxSkinStatic& s, const CNmlObject&, const std::wstring& v) { s.SetPickColorControl(v == L"True"); }},
};

}  // namespace

// The control is made together with the element, so GetControl is set before any attribute
// arrives.
CNmlStatic::CNmlStatic() { m_pSkinObject = static_cast<CxSkinObject*>(new CxSkinStatic); }

int CNmlStatic::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (CNmlObject::SetAttribute(name, value)) return 1;
    if (GetControl() == nullptr || value.empty()) return 0;
    // As in the slider, failures while setting images are swallowed so the load goes on.
    return NmlIgnoringImageFailures(
        [&] { return NmlApplyRow(kStaticTable, dynamic_cast<CxSkinStatic*>(GetControl()), *this, name, value); });
}
