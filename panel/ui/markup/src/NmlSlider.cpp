/*
 * Applies slider markup through a table of attribute names and setters. CreateInstance pairs a new
 * element with a new slider. SetAttribute offers each pair to the base element first, then to the
 * table, with image load failures swallowed. ParseSmallChange turns a decimal step into an integer
 * step plus a power-of-ten value scale.
 */
#include "markup/NmlSlider.h"

#include <cmath>
#include <vector>

#include "NmlAttributeTable.h"
#include "base/Helpers.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinSlider.h"

namespace {

// Returns 1 only on an exact, case-sensitive match, so "horizontal" gives 0.
int Switch(const std::wstring& value, const wchar_t* word) { return value == word ? 1 : 0; }

const NmlAttributeRow<CxSkinSlider> kSliderTable[] = {
    {L"Orientation",
     [](CxSkinSlider& s, const CNmlObject&, const std::wstring& v) { s.SetOrientation(Switch(v, L"Horizontal")); }},
    {L"Type", [](CxSkinSlider& s, const CNmlObject&, const std::wstring& v) { s.SetType(Switch(v, L"ProgressBar")); }},
    {L"Image.Bar.Normal",
     [](CxSkinSlider& s, const CNmlObject& e, const std::wstring& v) { s.SetBarNormalImage(e.SkinPath(v)); }},
    {L"Image.Bar.Color",
     [](CxSkinSlider& s, const CNmlObject& e, const std::wstring& v) { s.SetBarColorImage(e.SkinPath(v)); }},
    {L"Image.Bar.Disable",
     [](CxSkinSlider& s, const CNmlObject& e, const std::wstring& v) { s.SetBarDisableImage(e.SkinPath(v)); }},
    {L"Image.Thumb.Normal",
     [](CxSkinSlider& s, const CNmlObject& e, const std::wstring& v) { s.SetThumbNormalImage(e.SkinPath(v)); }},
    {L"Minimum", [](CxSkinSlider& s, const CNmlObject&, const std::wstring& v) { s.SetMinimum(NmlParseInt(v)); }},
    {L"Maximum", [](CxSkinSlider& s, const CNmlObject&, const std::wstring& v) { s.SetMaximum(NmlParseInt(v)); }},
    {L"SmallChange",
     [](CxSkinSlider& s, const CNmlObject&, const std::wstring& v) {
         unsigned scale = 0;
         int smallChange = 0;
         CNmlSlider::ParseSmallChange(v, scale, smallChange);
         // A scale of 0 means the text had no usable decimals, so the current value scale is kept.
         if (scale > 0) s.SetValueScale(scale);
         s.SetSmallChange(smallChange);
     }},
    // Taken as written: creation clamps it into the range.
    {L"Pos", [](CxSkinSlider& s, const CNmlObject&,
                const std::wstring& v) { s.PresetPos(static_cast<float>(ParseDouble(v))); }},
    {L"Tooltip.Show",
     [](CxSkinSlider& s, const CNmlObject&, const std::wstring& v) { s.ShowValueTip(Switch(v, L"True")); }},
    {L"Ticks",
     [](CxSkinSlider& s, const CNmlObject&, const std::wstring& v) {
         // Example: "0,50,100" passes three ticks in a single AddTicks call.
         std::vector<std::wstring> pieces;
         SplitString(pieces, v, L",");
         std::vector<int> ticks;
         for (const std::wstring& piece : pieces)
             ticks.push_back(NmlParseInt(piece));
         s.AddTicks(ticks);
     }},
};

}  // namespace

CNmlSlider* CNmlSlider::CreateInstance()
{
    auto* element = new CNmlSlider;
    element->NewControl();
    return element;
}

IxSkinObject* CNmlSlider::NewControl()
{
    // Each call makes a new slider and stores it as the element's control.
    auto* control = new CxSkinSlider;
    m_pSkinObject = control;
    return control;
}

void CNmlSlider::ParseSmallChange(const std::wstring& text, unsigned& scale, int& smallChange)
{
    scale = 0;
    const size_t point = text.find(L'.');
    // Counts the digits after the first '.'; "5." has none, so it is parsed whole.
    const size_t decimals = point == std::wstring::npos ? 0 : text.size() - point - 1;
    // More decimals than a 32-bit scale holds are not a step anyone means.
    if (decimals > 0 && decimals < 10) {
        // Example: "0.25" has two decimals, so the scale is 100 and the digits "025" go to
        // NmlParseInt.
        scale = static_cast<unsigned>(std::pow(10.0, static_cast<double>(decimals)));
        std::wstring digits = text;
        digits.erase(point, 1);
        smallChange = NmlParseInt(digits);
        return;
    }
    // With no point, no decimals, or ten or more decimals, the scale stays 0 and the text is
    // parsed as it stands.
    smallChange = NmlParseInt(text);
}

int CNmlSlider::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (CNmlObject::SetAttribute(name, value)) return 1;
    if (GetControl() == nullptr || value.empty()) return 0;
    // A missing image leaves the slider drawing what it has instead of ending the whole load.
    return NmlIgnoringImageFailures(
        [&] { return NmlApplyRow(kSliderTable, dynamic_cast<CxSkinSlider*>(GetControl()), *this, name, value); });
}
