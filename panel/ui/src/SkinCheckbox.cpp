/*
 * Check box and radio button built on the skinned button. The check box flips its state on a
 * release inside when auto-toggle is on, before the base release sends the click, so the listener
 * sees the new state. A radio button checks itself by gathering every radio of its group under its
 * handler's scope, checking those with its name and unchecking the rest.
 */
#include "ui/SkinCheckbox.h"

#include <cstring>
#include <vector>

IMPLEMENT_DYNAMIC(CxSkinCheckbox, CxSkinButton)
IMPLEMENT_DYNAMIC(CxSkinRadioButton, CxSkinCheckbox)

namespace {

// The container panel lives in a library above this one; it is recognised by its class name.
BOOL IsContainerPanel(const CLayerWnd* layer)
{
    // Walks the runtime-class chain, so classes derived from the panel also count.
    for (const CRuntimeClass* rc = layer->GetRuntimeClass(); rc != nullptr; rc = rc->m_pBaseClass) {
        if (std::strcmp(rc->m_lpszClassName, "CxSkinPanel") == 0) return TRUE;
    }
    return FALSE;
}

void CollectGroup(const CLayerWnd* scope, const std::wstring& group, std::vector<CxSkinRadioButton*>& members)
{
    for (int i = 0; i < scope->GetChildCount(); ++i) {
        CLayerWnd* child = scope->GetChild(i);
        if (auto* radio = dynamic_cast<CxSkinRadioButton*>(child)) {
            if (radio->GetGroupName() == group) members.push_back(radio);
        } else if (IsContainerPanel(child)) {
            // A panel with a handler of its own is another handler's part of the window.
            const CxSkinObject* object = CxSkinObject::FromLayer(child);
            // Panels with no skin object are descended as well.
            if (object == nullptr || object->GetHandler() == nullptr) CollectGroup(child, group, members);
        }
    }
}

}  // namespace

// --- check box -------------------------------------------------------------------------------

void CxSkinCheckbox::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (IsInside(point) && m_nAutoToggle) SetCheck(!GetCheck(), TRUE);
    CxSkinButton::OnLButtonUp(nFlags, point);
}

// --- radio button ------------------------------------------------------------------------------

BOOL CxSkinRadioButton::IgnoresMouse() { return !m_nClickArmed || (m_nRepeatClick == 0 && GetCheck()); }

void CxSkinRadioButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A checked radio with repeat clicks off ignores both press and release, so clicking it again
    // sends nothing. An unarmed radio ignores them too, so it never arms through the base release.
    if (IgnoresMouse()) return;
    CxSkinButton::OnLButtonDown(nFlags, point);
}

void CxSkinRadioButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (IgnoresMouse()) return;
    // The group is checked before the base release, so the click notification sees the new state.
    if (IsInside(point) && m_nAutoToggle && !GetCheck()) CheckInGroup(TRUE);
    CxSkinButton::OnLButtonUp(nFlags, point);
}

void CxSkinRadioButton::CheckInGroup(BOOL bRedraw)
{
    const std::wstring name = GetName();
    const CLayerWnd* scope = FindHandlerScope();
    if (scope == nullptr) return;
    std::vector<CxSkinRadioButton*> members;
    CollectGroup(scope, m_groupName, members);
    // Matching is by name, so every radio in the group that shares this button's name ends up
    // checked.
    for (CxSkinRadioButton* member : members)
        member->SetCheck(member->GetName() == name ? 1 : 0, bRedraw);
}
