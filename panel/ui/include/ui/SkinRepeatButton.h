#pragma once
// A button that keeps reporting clicks while the left button is held on it, at the keyboard
// auto-repeat delay and rate of the user's Windows settings. The timer's ticks reach the
// button on the UI thread as layer messages; every click is reported there.
#include "ui/SkinButton.h"

class IxSkinRepeatButton {
public:
    virtual void StopRepeat() = 0;
    virtual BOOL IsCursorInside() = 0;
    // 0 idle, 1 waiting for the first repeat, 2 repeating.
    virtual int GetRepeatPhase() = 0;
    virtual void SetRepeatPhase(int nPhase) = 0;
    virtual UINT GetTimerId() = 0;
    virtual void SetTimerId(UINT nId) = 0;

protected:
    ~IxSkinRepeatButton() = default;
};

class CxSkinRepeatButton : public CxSkinButton, public IxSkinRepeatButton {
    DECLARE_DYNAMIC(CxSkinRepeatButton)
public:
    ~CxSkinRepeatButton() override;

    void StopRepeat() override;
    BOOL IsCursorInside() override;
    int GetRepeatPhase() override { return m_nPhase; }
    void SetRepeatPhase(int nPhase) override { m_nPhase = nPhase; }
    UINT GetTimerId() override { return m_nTimerId; }
    void SetTimerId(UINT nId) override { m_nTimerId = nId; }

    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    LRESULT OnMouseLeave() override;
    // A tick of the repeat timer (lParam of the posted message: the timer id).
    LRESULT OnLayerMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // (delay + 1) x 250 ms for the keyboard delay setting 0..3.
    static UINT InitialPeriod(UINT nKeyboardDelay);
    // 400 - 12 x speed ms for the keyboard speed setting 0..31.
    static UINT RepeatPeriod(UINT nKeyboardSpeed);

private:
    void StartTimer(UINT nPeriodMs);

    UINT m_nTimerId = 0;
    int m_nPhase = 0;
};
