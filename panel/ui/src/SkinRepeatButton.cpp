/*
 * Makes a skin button fire repeatedly while it is held. A press starts a one-shot timer whose
 * period comes from the keyboard-delay setting and enters phase 1. The first tick in phase 1 swaps
 * that timer for a faster one from the keyboard-speed setting and enters phase 2, and each later
 * tick reports a click. m_nTimerId and m_nPhase are the shared state: StopRepeat clears both, and
 * a release, leaving the button or the destructor ends the cycle. Ticks arrive through
 * OnLayerMessage, and a tick that finds the cursor outside the button ends the repeat.
 */
#include "ui/SkinRepeatButton.h"

#include <algorithm>

#include "ui/ControlTimer.h"

IMPLEMENT_DYNAMIC(CxSkinRepeatButton, CxSkinButton)

namespace {

constexpr UINT kDelayUnitMs = 250;
constexpr UINT kSlowestRepeatMs = 400;
constexpr UINT kRepeatStepMs = 12;
constexpr UINT kMaxKeyboardDelay = 3;
constexpr UINT kMaxKeyboardSpeed = 31;

// Reads a system setting as a count capped at maximum; a failed read gives 0.
UINT ReadSetting(UINT action, UINT maximum)
{
    DWORD value = 0;
    if (!::SystemParametersInfoW(action, 0, &value, 0)) value = 0;
    return std::min<UINT>(value, maximum);
}

}  // namespace

CxSkinRepeatButton::~CxSkinRepeatButton() { StopRepeat(); }

UINT CxSkinRepeatButton::InitialPeriod(UINT nKeyboardDelay)
{
    // Maps the delay setting 0..3 to (n + 1) * 250 ms: 1 gives 500 ms, and 7 is capped to 3,
    // giving 1000 ms.
    return (std::min(nKeyboardDelay, kMaxKeyboardDelay) + 1) * kDelayUnitMs;
}

UINT CxSkinRepeatButton::RepeatPeriod(UINT nKeyboardSpeed)
{
    // A higher speed gives a shorter period: 0 gives 400 ms and 31 gives 400 - 372 = 28 ms. Larger
    // values are capped at 31, so the unsigned result stays positive.
    return kSlowestRepeatMs - kRepeatStepMs * std::min(nKeyboardSpeed, kMaxKeyboardSpeed);
}

void CxSkinRepeatButton::StopRepeat()
{
    if (m_nTimerId != 0) {
        ControlTimers().StopTimer(m_nTimerId);
        m_nTimerId = 0;
    }
    m_nPhase = 0;
}

BOOL CxSkinRepeatButton::IsCursorInside()
{
    CRect rect;
    GetClientRect(&rect);
    ClientToScreen(&rect);
    return rect.PtInRect(ControlTimers().GetCursorPos());
}

void CxSkinRepeatButton::StartTimer(UINT nPeriodMs)
{
    m_nTimerId = ControlTimers().StartTimer(nPeriodMs, GetHostHwnd(), this, kRepeatTickMessage);
}

void CxSkinRepeatButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A timer left from an earlier press is stopped first, so only one timer id is live at a time.
    if (m_nTimerId != 0) StopRepeat();
    StartTimer(InitialPeriod(ReadSetting(SPI_GETKEYBOARDDELAY, kMaxKeyboardDelay)));
    m_nPhase = 1;
    CxSkinButton::OnLButtonDown(nFlags, point);
}

void CxSkinRepeatButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_nPhase != 0) StopRepeat();
    CxSkinButton::OnLButtonUp(nFlags, point);
}

LRESULT CxSkinRepeatButton::OnMouseLeave()
{
    StopRepeat();
    return CxSkinButton::OnMouseLeave();
}

LRESULT CxSkinRepeatButton::OnLayerMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The host hands the posted lParam on as wParam. A tick of a timer that was stopped or
    // replaced in the meantime is stale.
    if (message != kRepeatTickMessage || wParam == 0 || wParam != m_nTimerId) {
        return CxSkinButton::OnLayerMessage(message, wParam, lParam);
    }
    if (!IsCursorInside()) {
        // Leaving while holding ends the repeat; coming back does not restart it.
        StopRepeat();
    } else if (m_nPhase == 1) {
        StopRepeat();
        StartTimer(RepeatPeriod(ReadSetting(SPI_GETKEYBOARDSPEED, kMaxKeyboardSpeed)));
        m_nPhase = 2;
        // Repeating has started: the final release reports no click.
        m_nClickArmed = 0;
    } else if (m_nPhase == 2) {
        NotifyClicked();
    }
    return 0;
}
