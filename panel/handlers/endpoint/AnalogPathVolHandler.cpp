/*
 * Shows or hides the analog-path volume group before the shared volume fill runs. When that
 * group's visibility changes, it slides the left-channel control sideways. The left channel's
 * starting rectangle and the shift are captured once, on the first fill, and each later move
 * starts from that saved rectangle.
 */
#include "handlers/endpoint/AnalogPathVolHandler.h"

#include "handlers/endpoint/PageHelpers.h"
#include "ui/SkinButton.h"
#include "ui/SkinCtrl.h"

void CAnalogPathVolHandler::UpdateAnalogPathLayout()
{
    CxSkinCtrl* analog = Control(L"AALeft");
    if (analog == nullptr) return;
    CxSkinCtrl* left = Control(L"LeftChannel");
    if (m_nFirstFill) {
        RECT analogRect{};
        analog->GetWindowRect(&analogRect);
        if (left != nullptr) left->GetWindowRect(&m_leftChannelRect);
        // This is half the horizontal gap: with AALeft at 300 and LeftChannel at 100, the shift is
        // 100.
        m_nAnalogShift = (analogRect.left - m_leftChannelRect.left) / 2;
        m_nFirstFill = 0;
    }
    const BOOL available = pagehelp::IsFeatureSupported(L"AAVolumeControl") != 0;
    // Negating both sides compares truth values, so any nonzero BOOL counts the same; the move
    // below runs only when visibility flips.
    m_nLayoutChanged = !available != !analog->IsVisible();
    analog->SetVisible(available, FALSE);
    if (available) {
        SetCheckQuietly(L"AAMute", GetMute(L"AAMute"));
        SetCheckQuietly(L"AABalance", GetBalance(L"AABalance"));
        RefreshChannel(L"AALeft");
        RefreshChannel(L"AARight");
        if (CxSkinCtrl* listen = Control(L"ListenToDevice")) listen->SetVisible(FALSE, TRUE);
    } else {
        // The common fill sets it again from the saved switch.
        SetCheckQuietly(L"ListenToDevice", GetListenToDevice(L"ListenToDevice"));
    }
    if (m_nLayoutChanged && left != nullptr) {
        RECT rect = m_leftChannelRect;
        // With the group hidden, the control sits one shift further right; with it shown, the
        // control returns to its saved place.
        if (!available) {
            rect.left += m_nAnalogShift;
            rect.right += m_nAnalogShift;
        }
        left->MoveWindow(rect, FALSE);
    }
}

void CAnalogPathVolHandler::InitUI()
{
    UpdateAnalogPathLayout();
    CVolHandler::InitUI();
}
