#pragma once
// The periodic timers of the controls (repeat button, slider paging, text caret)
// and the pointer state their ticks consult. A tick never runs control code on the timer
// thread: it posts a layer message carrying its timer id to the control's host window, and
// the control does the work on the UI thread when the host delivers it. A control ignores a
// tick whose id is not its current timer, so a tick queued before a stop does nothing.
#include <windows.h>

#include "ui/LayerWnd.h"

// Layer messages of the timer-driven controls (within the host's layer-message range).
constexpr UINT kSliderPageMessage = 2025;
constexpr UINT kRepeatTickMessage = 2026;
constexpr UINT kCaretTickMessage = 2027;
static_assert(kSliderPageMessage >= kLayerMessageFirst && kCaretTickMessage <= kLayerMessageLast);

class IControlTimerSource {
public:
    // Starts a periodic timer; each tick posts message for pLayer to hHost with the timer id
    // as lParam. 0 when no timer could be started.
    virtual UINT StartTimer(UINT nPeriodMs, HWND hHost, const CLayerWnd* pLayer, UINT message) = 0;
    // No tick is posted once this returns.
    virtual void StopTimer(UINT nTimerId) = 0;
    // The pointer in screen coordinates.
    virtual POINT GetCursorPos() = 0;
    // The physical left mouse button.
    virtual BOOL IsLeftButtonDown() = 0;

protected:
    ~IControlTimerSource() = default;
};

// The source the controls use: periodic timers of the panel clock (PanelClock) with the real
// pointer, unless a test set another.
IControlTimerSource& ControlTimers();
// Tests fire ticks and place the pointer themselves; none restores the system's source.
void SetControlTimers(IControlTimerSource* pSource);
