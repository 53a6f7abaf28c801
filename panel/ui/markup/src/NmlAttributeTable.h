#pragma once
// The attribute tables of the control elements: each row names an attribute and the setter
// of the control it calls with the element's view of the value (skin paths, texts).
#include <string>

#include "markup/NmlObject.h"
#include "ui/SkinControlsException.h"

template <typename Control>
struct NmlAttributeRow {
    const wchar_t* name;
    void (*apply)(Control& control, const CNmlObject& element, const std::wstring& value);
};

// Applies the row that knows the name; 0 when none does or there is no control.
template <typename Control, size_t N>
int NmlApplyRow(const NmlAttributeRow<Control> (&table)[N], Control* control, const CNmlObject& element,
                const std::wstring& name, const std::wstring& value)
{
    if (control == nullptr) return 0;
    for (const NmlAttributeRow<Control>& row : table) {
        if (name != row.name) continue;
        row.apply(*control, element, value);
        return 1;
    }
    return 0;
}

// Runs apply; an image that does not load leaves its attribute without effect and the load
// goes on.
template <typename Apply>
int NmlIgnoringImageFailures(Apply apply)
{
    try {
        return apply();
    } catch (CxSkinControlsException* e) {
        e->Delete();
        return 1;
    }
}
