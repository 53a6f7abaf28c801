#pragma once
// What the two virtual-speaker pages share: the rotation modes, the button dispatch, channel
// copy, the level display, the fill of the room panel, and the panel callbacks that carry no
// layout. The pages differ in where the layout lives (CVirtualHandler, CVirtualV2Handler).
//
// Threads: the room panel's turning worker calls OnSpeakerAnglesChanged and
// OnSpeakersRotated. Those two touch no control; they write under the layout lock, and what
// they tell the main handler or repaint is posted to the host window, so it runs on the UI
// thread.
#include <windows.h>

#include <string>

#include "handlers/effects/EffectPageHandler.h"
#include "shell/AutoRotation.h"
#include "ui/PanelVirtualSpeaker.h"

class IVirtualHandler {
public:
    virtual int ToggleEnable() = 0;
    virtual int SetRotationMode(int nMode) = 0;
    virtual int ResetLayout() = 0;
    virtual int StepLevelUp() = 0;
    virtual int StepLevelDown() = 0;
    // nIndex: speaker row 0 to 7; angle in radians; distance as a fraction of the radius.
    virtual int MoveSpeaker(int nIndex, float fAngle, float fDistance, int nRedraw) = 0;
    virtual int ToggleChannelCopy() = 0;

protected:
    ~IVirtualHandler() = default;
};

// One speaker's place as the driver keeps it.
struct VirtualSpeakerPlace {
    int distance;  // driver units
    int angle;     // degrees
};

class CVirtualPageHandler : public CEffectPageHandler, public IVirtualHandler, public IAutoRotation {
public:
    CVirtualPageHandler(std::wstring name, int nEndpointType);
    ~CVirtualPageHandler() override;

    // --- IHandler ----------------------------------------------------------------------------
    void InitUI() override;
    void OnClose() override;
    // Hidden and kept when another side panel shows, so the layout keeps turning.
    BOOL KeepPanelLoaded() override { return TRUE; }
    BOOL IsControlEnabled(const std::wstring& name) override;
    int OnButtonClicked(const std::wstring& name) override;
    int OnSpeakerMoved(int nIndex, float fAngle, float fDistance, int nRedraw) override;
    void OnSpeakersRotated() override;

    // --- IVirtualHandler: the shared operations ----------------------------------------------
    int SetRotationMode(int nMode) override;
    int ResetLayout() override;
    int StepLevelUp() override;
    int StepLevelDown() override;
    int ToggleChannelCopy() override;

    // --- IAutoRotation -----------------------------------------------------------------------
    void StopAutoRotation(BOOL bStoreManual) override;

    int GetEndpointType() const { return m_nEndpointType; }

protected:
    // The effect switch as the device holds it; 0 when it cannot be read.
    virtual int GetEnable() = 0;
    // The eight places in row order; withAngles false when the panel turns and the angles
    // are left to it.
    virtual void ReadLayout(VirtualSpeakerPlace (&places)[8], bool withAngles) = 0;
    virtual void StepLevel(int nStep) = 0;
    virtual void ResetSpeakers() = 0;
    // The key told to the main handler after a speaker was dragged.
    virtual const wchar_t* MovedSpeakerKey(int nIndex) const = 0;

    // Writes channel copy and tells the main handler, whatever the write returned.
    void SwitchChannelCopy(int nOn);
    // The end of a switch toggle: controls filled again, the page repainted, the switch told.
    int FinishToggle(const wchar_t* switchKey);
    void FillLayout();
    void RefreshControls(BOOL bSetSwitch);
    void SyncModeButtons(BOOL bRedraw);
    // The level bar and its label of a row; the label only where the bar exists.
    void ShowLevel(int nRow, int nLevel, BOOL bRepaint);
    // After a drag: the level of the new distance, repainted with its label on request.
    void ShowMovedLevel(int nRow, int nDistance, int nRedraw);
    CPanelVirtualSpeaker* RoomPanel() const;
    void InvalidateWindow();

    // The four local keys' mode of the layout the page shows: 0 manual to 3 turn together.
    int ReadStoredMode(int nEnable);

    // Tells the main handler; from another thread than the UI thread the call is posted to
    // the host window. key must be of static storage (it may travel in a message). Hides the
    // base's direct call: the turning worker reaches this page too.
    void Notify(const wchar_t* key, int nRefresh);
    bool OnUiThread() const { return ::GetCurrentThreadId() == m_uiThread; }

    CRITICAL_SECTION m_layoutLock;

private:
    int m_nEndpointType;
    DWORD m_uiThread;
    // Taken on the UI thread at each fill, for the worker's posts: the host window and the
    // room panel as a message value that the host checks on arrival.
    HWND m_hHost = nullptr;
    CPanelVirtualSpeaker* m_pRoomToken = nullptr;
};

// The modes in which the panel's worker turns the speakers.
constexpr bool IsTurningMode(UINT nMode)
{
    return nMode == kSpeakerModeTurnClockwise || nMode == kSpeakerModeTurnCounterClockwise;
}
