/*
 * Keeps an on/off AGC setting under a single key, with reads and writes going through pagehelp.
 * The enable button toggles it by reading the current value and writing the opposite. The slider
 * named AGC writes on for any position that truncates to a nonzero whole number. InitUI mirrors
 * the stored value onto the button, and IsModified reports a live change only when the feature is
 * supported.
 */
#include "handlers/endpoint/AGCHandler.h"

#include "handlers/endpoint/PageHelpers.h"
#include "ui/SkinButton.h"
#include "ui/SkinCtrl.h"

namespace {
constexpr wchar_t kAgcKey[] = L"AGCControl";
constexpr wchar_t kAgcButton[] = L"BtnEnableAGC";
}  // namespace

BOOL CAGCHandler::ReadAGC()
{
    int value = 0;
    // A failed read counts as off, so an unreadable key shows the button unchecked.
    return pagehelp::ReadInt(kAgcKey, value) == 0 && value != 0;
}

BOOL CAGCHandler::WriteAGC(BOOL bOn) { return pagehelp::WriteInt(kAgcKey, bOn ? 1 : 0, 0) == 0; }

// The position is truncated first: 0.9 becomes 0 and writes off, while 1.0 writes on.
BOOL CAGCHandler::SetAGC(float fValue) { return WriteAGC(static_cast<int>(fValue) != 0); }

BOOL CAGCHandler::ToggleAGC()
{
    // A refused write shows at the next fill.
    WriteAGC(!GetAGC());
    return TRUE;
}

BOOL CAGCHandler::GetAGC() { return ReadAGC(); }

void CAGCHandler::InitUI()
{
    if (auto* button = dynamic_cast<IxSkinButton*>(FindControl(kAgcButton))) button->SetCheck(GetAGC(), TRUE);
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

BOOL CAGCHandler::IsModified()
{
    return pagehelp::IsFeatureSupported(L"AGC") && pagehelp::AnyLiveValueChanged({kAgcKey});
}

int CAGCHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == kAgcButton) ToggleAGC();
    return TRUE;
}

int CAGCHandler::OnSliderChanged(const std::wstring& name, float fPos, int)
{
    return name == L"AGC" ? SetAGC(fPos) : FALSE;
}
