/*
 * Maps combo-box markup attributes onto a skin combo-box control. CreateInstance builds the
 * control at once through NewControl. SetAttribute tries the common element attributes first and,
 * when none matches, passes the attribute on to SetOwnAttribute, which works through the combo-box
 * names. A helper splits the eight scroll-button image names into a button index and a state
 * index. Skin-controls exceptions from the setters are swallowed and the attribute is reported as
 * handled.
 */
#include "markup/NmlComboBox.h"

#include "ui/SkinComboBox.h"
#include "ui/SkinHelpers.h"

namespace {

// "ScrollButton.Top.Image.Normal" and its siblings: which button and which state.
bool ScrollButtonAttribute(const std::wstring& name, int& top, int& state)
{
    // The array order sets the state index: Normal 0, MouseOver 1, Selected 2, Disable 3.
    static const wchar_t* const kStates[] = {L"Normal", L"MouseOver", L"Selected", L"Disable"};
    for (int t = 0; t < 2; ++t) {
        // t is the button index: 1 for Top, 0 for Bottom. For example
        // "ScrollButton.Bottom.Image.Selected" gives top 0 and state 2.
        const std::wstring prefix = t == 1 ? L"ScrollButton.Top.Image." : L"ScrollButton.Bottom.Image.";
        for (int s = 0; s < 4; ++s) {
            if (name == prefix + kStates[s]) {
                top = t;
                state = s;
                return true;
            }
        }
    }
    // Any other name leaves top and state unchanged.
    return false;
}

}  // namespace

CNmlComboBox* CNmlComboBox::CreateInstance()
{
    auto* element = new CNmlComboBox;
    // The control exists as soon as the element does, so later attribute calls find a combo box.
    element->NewControl();
    return element;
}

IxSkinObject* CNmlComboBox::NewControl()
{
    // Creates a control only once; later calls return the same object.
    if (m_pSkinObject == nullptr) m_pSkinObject = static_cast<CxSkinCtrl*>(new CxSkinComboBox);
    return m_pSkinObject;
}

int CNmlComboBox::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // A name the base recognises returns at once, so combo-box names are never tried for it.
    if (CNmlObject::SetAttribute(name, value)) return 1;
    // Values for a non-combo skin object, and empty values, are reported as not handled.
    if (dynamic_cast<CxSkinComboBox*>(m_pSkinObject) == nullptr || value.empty()) return 0;
    try {
        return SetOwnAttribute(name, value);
    } catch (CxSkinControlsException* e) {
        e->Delete();
        // A setter that threw still counts as handled.
        return 1;
    }
}

int CNmlComboBox::SetOwnAttribute(const std::wstring& name, const std::wstring& value)
{
    // SetAttribute checks this cast before it calls, so combo is non-null on that path.
    auto* combo = dynamic_cast<CxSkinComboBox*>(m_pSkinObject);
    // Parsed once for every name, even those that take text or colours. A value with no leading
    // digits gives 0.
    const int number = NmlParseInt(value);
    // Only ScrollButtonAttribute fills these, in the last branch.
    int top = 0, state = 0;
    if (name == L"Image.Background") {
        combo->SetLabelBkImage(SkinPath(value));
    } else if (name == L"Label.Left") {
        combo->SetLabelLeft(number);
    } else if (name == L"Label.Top") {
        combo->SetLabelTop(number);
    } else if (name == L"Label.Width") {
        combo->SetLabelWidth(number);
    } else if (name == L"Label.Height") {
        combo->SetLabelHeight(number);
    } else if (name == L"Label.Text.Color") {
        combo->SetTextColor(ParseColor(value));
    } else if (name == L"Dropbutton.Left") {
        combo->SetDropButtonLeft(number);
    } else if (name == L"Dropbutton.Top") {
        combo->SetDropButtonTop(number);
    } else if (name == L"Dropbutton.Width") {
        combo->SetDropButtonWidth(number);
    } else if (name == L"Dropbutton.Height") {
        combo->SetDropButtonHeight(number);
    } else if (name == L"Dropbutton.Image.Normal") {
        combo->SetDropButtonImageNormal(SkinPath(value));
    } else if (name == L"Dropbutton.Image.MouseOver") {
        combo->SetDropButtonImageMouseOver(SkinPath(value));
    } else if (name == L"Dropbutton.Image.Selected") {
        combo->SetDropButtonImageSelected(SkinPath(value));
    } else if (name == L"Dropbutton.Image.Disable") {
        combo->SetDropButtonImageDisable(SkinPath(value));
    } else if (name == L"Droplist.Margin") {
        // The four parsed fields become the left, top, right and bottom margins in that order.
        const RECT r = ParseRect(value);
        combo->SetDropListMargin(r.left, r.top, r.right, r.bottom);
    } else if (name == L"Droplist.Width") {
        combo->SetDropListWidth(number);
    } else if (name == L"Droplist.DynamicWidth") {
        // Only the exact word "False" turns dynamic width off; any other value turns it on.
        combo->SetDropListDynamicWidth(value == L"False" ? 0 : 1);
    } else if (name == L"Droplist.Height") {
        combo->SetDropListHeight(number);
    } else if (name == L"Droplist.Background") {
        // Writes colour slot 0, the same slot that holds the normal item background; slot 1 is the
        // selected one (see Item.Background.Selected).
        combo->SetItemBackColor(0, ParseColor(value));
    } else if (name == L"Droplist.Image.Background") {
        combo->SetDropListBackgroundImage(SkinPath(value));
    } else if (name == L"Droplist.Image.BottomHeight") {
        combo->SetDropListBottomHeight(number);
    } else if (name == L"Item.Height") {
        combo->SetItemHeight(number);
    } else if (name == L"Item.Image.Normal") {
        // Image slot 0 is the normal item and slot 1 the selected item.
        combo->SetItemImage(0, SkinPath(value));
    } else if (name == L"Item.Image.Selected") {
        combo->SetItemImage(1, SkinPath(value));
    } else if (name == L"Item.Background.Selected") {
        combo->SetItemBackColor(1, ParseColor(value));
    } else if (name == L"Item.Text.Color.Normal") {
        combo->SetItemTextColor(0, ParseColor(value));
    } else if (name == L"Item.Text.Color.Selected") {
        combo->SetItemTextColor(1, ParseColor(value));
    } else if (name == L"Item.Text.FontName") {
        // Font name, weight and height are each written to both item slots, so normal and selected
        // items share one font.
        combo->SetItemFontName(0, value);
        combo->SetItemFontName(1, value);
    } else if (name == L"Item.Text.FontWeight") {
        // "Bold" gives 1 and anything else 0.
        const int bits = value == L"Bold" ? 1 : 0;
        combo->SetItemFontWeight(0, bits);
        combo->SetItemFontWeight(1, bits);
    } else if (name == L"Item.Text.FontHeight") {
        // NmlFontSize clamps the value to 1..100 and scales it by the screen DPI.
        const int size = NmlFontSize(value);
        combo->SetItemFontHeight(0, size);
        combo->SetItemFontHeight(1, size);
    } else if (name == L"Scroll.Image.Background") {
        combo->SetScrollBackgroundImage(SkinPath(value));
    } else if (name == L"Scroll.Image.Thumb") {
        combo->SetScrollThumbImage(SkinPath(value));
    } else if (ScrollButtonAttribute(name, top, state)) {
        combo->SetScrollButtonImage(SkinPath(value), top, state);
    } else {
        // Unknown names return 0 so the caller can see they were not applied.
        return 0;
    }
    return 1;
}
