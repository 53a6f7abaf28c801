/*
 * Holds the parsing helpers shared by markup elements and the base element class. The helpers read
 * integers, stretch words, opacity and font sizes, and keep a process-wide screen DPI for font
 * scaling. CNmlObject applies the common attributes to its skin control, attaches itself to a
 * parent element and its skin parent, and keeps a list of child elements. Release tears down that
 * tree: it detaches from the parent, releases children last-first, then deletes the object.
 */
#include "markup/NmlObject.h"

#include <algorithm>
#include <cwctype>

#include "base/Resource.h"
#include "ui/SkinCtrl.h"
#include "base/Helpers.h"
#include "ui/SkinHelpers.h"

namespace {

// Read by NmlFontSize; changed only through SetMarkupScreenDpi.
int g_screenDpi = 96;

struct CursorWord {
    const wchar_t* word;
    LPCWSTR id;
    BOOL system;
};

// The first entry is the fallback for unknown words. The last two entries are program resources
// rather than system cursors.
const CursorWord kCursors[] = {
    {L"Arrow", IDC_ARROW, TRUE},
    {L"Hand", IDC_HAND, TRUE},
    {L"Ibeam", IDC_IBEAM, TRUE},
    {L"Cross", IDC_CROSS, TRUE},
    {L"No", IDC_NO, TRUE},
    {L"SizeAll", IDC_SIZEALL, TRUE},
    {L"SizeNESW", IDC_SIZENESW, TRUE},
    {L"SizeNS", IDC_SIZENS, TRUE},
    {L"SizeNWSE", IDC_SIZENWSE, TRUE},
    {L"SizeWE", IDC_SIZEWE, TRUE},
    {L"UpArrow", IDC_UPARROW, TRUE},
    {L"WaitCursor", IDC_WAIT, TRUE},
    {L"SelectColorCursor", MAKEINTRESOURCEW(IDC_SELECT_COLOR), FALSE},
    {L"None", MAKEINTRESOURCEW(IDC_NONE), FALSE},
};

// The control base offers no setter that turns its background fill off; its field is
// reached the one legal way from outside, through a member pointer of a derived class.
struct FillAccess : CxSkinCtrl {
    static constexpr BOOL CxSkinCtrl::*kFill = &FillAccess::m_bBackgroundFill;
};

void SetFontStyleBit(CxSkinCtrl* control, int bit, bool on)
{
    // Read-modify-write, so the other style bits are kept.
    const int style = control->GetFontStyle();
    control->SetFontStyle(on ? (style | bit) : (style & ~bit));
}

// Integer degrees; -45..45 kept, anything outside gives 45.
double ShearFactor(const std::wstring& text)
{
    // Examples: 30 gives 0.667, -45 gives -1.0, and 90 is out of range and gives 1.0.
    int degrees = NmlParseInt(text);
    if (degrees < -45 || degrees > 45) degrees = 45;
    return degrees / 45.0;
}

}  // namespace

// Zero or negative values fall back to 96.
void SetMarkupScreenDpi(int nDpi) { g_screenDpi = nDpi > 0 ? nDpi : 96; }

int GetMarkupScreenDpi() { return g_screenDpi; }

int NmlParseInt(const std::wstring& text)
{
    // Skips leading whitespace, reads an optional sign, then digits up to the first non-digit. "
    // -12px" gives -12, and text with no digits gives 0.
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Once past INT_MAX the value is pinned at 2^31, so it cannot overflow. Negated it becomes
        // INT_MIN; otherwise the clamp gives INT_MAX.
        if (value > 0x7FFFFFFFLL) value = 0x80000000LL;  // saturate, keep reading digits
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int NmlParseStretch(const std::wstring& text)
{
    // Only these three words are known; everything else gives -1.
    if (text == L"None") return 1;
    if (text == L"Uniform") return 2;
    if (text == L"UniformToFill") return 3;
    return -1;
}

int NmlOpacityToTransparency(const std::wstring& text)
{
    // Opacity 0.25 gives 75 and 1 gives 0. Values outside 0..1 are clamped first, and the cast
    // truncates.
    const double opacity = std::clamp(ParseDouble(text), 0.0, 1.0);
    return static_cast<int>(100 - 100 * opacity);
}

int NmlFontSize(const std::wstring& text)
{
    int size = static_cast<int>(ParseDouble(text));
    size = std::clamp(size, 1, 100);
    // Example: "12" at 144 DPI gives 12 * 96 / 144 = 8. At 96 DPI the clamped size is unchanged.
    return size * 96 / g_screenDpi;
}

// --- CNmlObject ------------------------------------------------------------------------------

CxSkinCtrl* CNmlObject::GetControl() const { return dynamic_cast<CxSkinCtrl*>(m_pSkinObject); }

int CNmlObject::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    CxSkinCtrl* control = GetControl();
    // Every name reports 0 without a control or with an empty value.
    if (control == nullptr || value.empty()) return 0;

    if (name == L"Name") {
        control->SetName(value);
    } else if (name == L"Left") {
        control->SetLeft(NmlParseInt(value));
    } else if (name == L"Top") {
        control->SetTop(NmlParseInt(value));
    } else if (name == L"Width") {
        const int width = NmlParseInt(value);
        // Negative sizes are ignored; m_nWidth and m_nHeight keep the last accepted value.
        if (width >= 0) {
            control->SetWidth(width);
            m_nWidth = width;
        }
    } else if (name == L"Height") {
        const int height = NmlParseInt(value);
        if (height >= 0) {
            control->SetHeight(height);
            m_nHeight = height;
        }
    } else if (name == L"Tooltip" || name == L"ToolTip") {
        const std::wstring text = Host().TranslateText(value);
        control->SetToolTipText(text);
        // The untranslated key is stored only when translation changed the text.
        if (text != value) control->SetToolTipKey(value);
    } else if (name == L"Tag") {
        control->SetTag(Host().TranslateText(value));
    } else if (name == L"Text") {
        const std::wstring text = Host().TranslateText(value);
        control->SetText(text);
        // Text that translation left unchanged is marked as not retranslated.
        if (text == value) {
            control->SetTextRetranslated(FALSE);
        } else {
            control->SetTextKey(value);
        }
    } else if (name == L"Visibility") {
        control->SetVisible(value != L"Hidden", TRUE);
    } else if (name == L"Opacity") {
        control->SetTransparency(NmlOpacityToTransparency(value));
    } else if (name == L"TransformOrigin") {
        std::vector<std::wstring> pieces;
        SplitString(pieces, value, L",");
        // Needs exactly two comma-separated parts, each clamped to 0..1; any other shape is
        // ignored.
        if (pieces.size() == 2) {
            control->SetTransformOrigin(std::clamp(ParseDouble(pieces[0]), 0.0, 1.0),
                                        std::clamp(ParseDouble(pieces[1]), 0.0, 1.0));
        }
    } else if (name == L"RotateAngle") {
        control->SetRotateAngle(std::clamp(ParseDouble(value), 0.0, 360.0), FALSE);
    } else if (name == L"ScaleX" || name == L"ScaleY") {
        double scale = ParseDouble(value);
        // Values below 0.1 reset to 1.0 rather than 0.1; values above 10 are capped at 10. For
        // example, 0.05 gives 1.0.
        if (scale < 0.1) {
            scale = 1.0;
        } else if (scale > 10) {
            scale = 10;
        }
        if (name == L"ScaleX") {
            control->SetScaleX(scale);
        } else {
            control->SetScaleY(scale);
        }
    } else if (name == L"SkewAngleX") {
        // Both skew factors are kept, so setting one axis sends the stored value of the other.
        m_dSkewX = ShearFactor(value);
        control->SetSkew(m_dSkewX, m_dSkewY);
    } else if (name == L"SkewAngleY") {
        m_dSkewY = ShearFactor(value);
        control->SetSkew(m_dSkewX, m_dSkewY);
    } else if (name == L"Cursor") {
        // Unknown words keep the Arrow entry.
        const CursorWord* cursor = &kCursors[0];
        for (const CursorWord& word : kCursors) {
            if (value == word.word) cursor = &word;
        }
        control->SetCursor(cursor->id, cursor->system);
    } else if (name == L"Background") {
        if (value == L"Transparent") {
            // "Transparent" turns the fill off instead of setting a colour.
            control->*FillAccess::kFill = FALSE;
        } else {
            control->SetBackgroundColor(ParseColor(value));
        }
    } else if (name == L"Foreground") {
        control->SetTextColor(ParseColor(value));
    } else if (name == L"FontFamily") {
        control->SetFontFamily(value);
    } else if (name == L"FontSize") {
        control->SetFontSize(NmlFontSize(value));
    } else if (name == L"FontWeight") {
        // Style bits: 1 bold, 2 italic, 4 underline.
        SetFontStyleBit(control, 1, value == L"Bold");
    } else if (name == L"FontItalic") {
        SetFontStyleBit(control, 2, value == L"True");
    } else if (name == L"FontUnderline") {
        SetFontStyleBit(control, 4, value == L"True");
    } else if (name == L"Text.HorizontalAlignment") {
        // Only Left and Right change the alignment; any other word leaves it as it was. The
        // vertical case works the same way with Top and Bottom.
        if (value == L"Left") control->SetTextHAlign(0);
        if (value == L"Right") control->SetTextHAlign(2);
    } else if (name == L"Text.VerticalAlignment") {
        if (value == L"Top") control->SetTextVAlign(0);
        if (value == L"Bottom") control->SetTextVAlign(2);
    } else if (name == L"Freeze") {
        // Freeze can only be switched on here.
        if (value == L"True") control->SetFreeze(TRUE);
    } else {
        return 0;
    }
    return 1;
}

int CNmlObject::CreateControl()
{
    // Returns 0 on every path.
    if (m_pSkinObject != nullptr) m_pSkinObject->Create();
    return 0;
}

void CNmlObject::DocumentCompleted()
{
    auto* object = dynamic_cast<CxSkinObject*>(m_pSkinObject);
    if (object == nullptr || object->GetHandler() == nullptr) return;
    // Runs only when a handler is attached. Dialogs create their skin object here; other types
    // have their handler initialise the UI.
    if (GetTypeName() == L"Dialog") {
        m_pSkinObject->Create();
    } else {
        object->GetHandler()->InitUI();
    }
}

std::wstring CNmlObject::GetTypeName() { return m_pSkinObject != nullptr ? m_pSkinObject->GetTypeName() : L""; }

void CNmlObject::SetId(UINT nId)
{
    if (m_pSkinObject != nullptr) m_pSkinObject->SetId(static_cast<int>(nId));
}

void CNmlObject::SetParent(INmlObject* pParent)
{
    if (m_pSkinObject == nullptr || pParent == nullptr) return;
    m_pParent = pParent;
    // The parent records the child before the skin parent is set. The skin parent is set even when
    // the parent is not a CNmlObject.
    if (auto* parent = dynamic_cast<CNmlObject*>(pParent)) parent->m_children.push_back(this);
    m_pSkinObject->SetParent(pParent->GetSkinObject());
}

void CNmlObject::RemoveChild(INmlObject* pChild)
{
    // Erase-remove drops every entry equal to pChild.
    m_children.erase(std::remove(m_children.begin(), m_children.end(), pChild), m_children.end());
}

void CNmlObject::Release()
{
    // Detaching first stops the parent's own Release from reaching this object again.
    if (auto* parent = dynamic_cast<CNmlObject*>(m_pParent)) parent->RemoveChild(this);
    while (!m_children.empty()) {
        INmlObject* child = m_children.back();
        child->Release();  // removes itself from m_children
        // A child's Release normally removes it from the list through the detach step. If it did
        // not, the pop keeps the loop from releasing the same child again.
        if (!m_children.empty() && m_children.back() == child) m_children.pop_back();
    }
    // The object is gone after this; callers must not touch it.
    delete this;
}
