#pragma once
// The virtual-speaker panel: a listener's head in the middle of a round room with eight
// loudspeaker sprites around it. The user drags single speakers to new angles and distances,
// or (group mode) drags one speaker to turn all of them; in the two turning modes a worker
// thread turns the layout continuously. Every change goes to the handler's listener.
//
// Angles are radians, 0 straight ahead (up) and growing clockwise; distances are fractions
// of the ring radius. The angles, distances and speaker centres live in a block shared with
// the worker under its own lock; the worker never touches the panel or its sprites, and owns
// a reference to that block, so neither the block nor the worker's handles go away before
// the worker has ended.
#include <memory>
#include <string>

#include "ui/SkinCtrl.h"
#include "ui/SpriteObj.h"

class IPanelVirtualSpeakerListener;

enum SpeakerIndex {
    kSpeakerC = 0,
    kSpeakerL = 1,
    kSpeakerLb = 2,
    kSpeakerLs = 3,
    kSpeakerR = 4,
    kSpeakerRb = 5,
    kSpeakerRs = 6,
    kSpeakerSw = 7,
    kSpeakerCount = 8,
    kSpeakerHead = 100,
};

enum SpeakerPanelMode {
    kSpeakerModeManual = 0,
    kSpeakerModeTurnClockwise = 1,
    kSpeakerModeTurnCounterClockwise = 2,
    kSpeakerModeGroupDrag = 3,
};

// How the turning worker waits between steps: the system waits 150 ms on the stop event;
// tests hand out steps one by one.
class ISpeakerRotationPacer {
public:
    // TRUE: take the next step; FALSE: the stop event was signalled (or the wait failed).
    virtual BOOL WaitForNextStep(HANDLE hStopEvent, DWORD dwPeriodMs) = 0;
    // TRUE when the worker signalled its done event within the limit.
    virtual BOOL WaitForWorkerEnd(HANDLE hDoneEvent, DWORD dwLimitMs) = 0;

protected:
    ~ISpeakerRotationPacer() = default;
};
// None restores the system's pacing. A worker keeps the pacer it started with.
void SetSpeakerRotationPacer(ISpeakerRotationPacer* pPacer);

class IPanelVirtualSpeaker {
public:
    // Throws when a non-empty path does not load.
    virtual int SetBarNormalSkin(const std::wstring& path) = 0;
    virtual int SetBarSkin(const std::wstring& path) = 0;
    // Speakers 0 to 7 or the head (100); the images load when the panel is created.
    virtual int SetSpeakerImage(int nIndex, const std::wstring& path) = 0;
    virtual int SetSpeakerDisableImage(int nIndex, const std::wstring& path) = 0;
    virtual void SetListener(IPanelVirtualSpeakerListener* pListener) = 0;
    // No repaint and no notification.
    virtual void SetSpeakerPosition(int nIndex, float fAngle, float fDistance) = 0;
    virtual UINT GetMode() = 0;
    virtual void SetMode(UINT nMode) = 0;

protected:
    ~IPanelVirtualSpeaker() = default;
};

class CPanelVirtualSpeaker : public CxSkinCtrl, public IPanelVirtualSpeaker {
public:
    static constexpr double kQuarterTurn = 1.570795;
    static constexpr double kDegreesPerRadian = 57.3;
    static constexpr float kMinDistance = 0.38f;
    static constexpr float kTurnStep = 0.035f;
    static constexpr DWORD kTurnPeriodMs = 150;
    static constexpr DWORD kStopWaitMs = 5000;
    static constexpr int kRingInset = 30;
    static constexpr int kBackgroundInset = 10;
    static const float kHomeAngles[kSpeakerCount];

    CPanelVirtualSpeaker();
    // Stops the worker (unlike a plain layer, the panel never leaves one running).
    ~CPanelVirtualSpeaker() override;

    // --- IPanelVirtualSpeaker ---------------------------------------------------------------------
    int SetBarNormalSkin(const std::wstring& path) override;
    int SetBarSkin(const std::wstring& path) override;
    int SetSpeakerImage(int nIndex, const std::wstring& path) override;
    int SetSpeakerDisableImage(int nIndex, const std::wstring& path) override;
    void SetListener(IPanelVirtualSpeakerListener* pListener) override;
    void SetSpeakerPosition(int nIndex, float fAngle, float fDistance) override;
    UINT GetMode() override;
    void SetMode(UINT nMode) override;

    // --- own operations ---------------------------------------------------------------------------
    virtual int SetSpeakerToolTip(int nIndex, const std::wstring& text);
    void SetSpeakerDistance(int nIndex, float fDistance);
    // Invalidates, except while a turning mode waits for a worker that does not run.
    void Refresh();
    // Ends the worker: waits up to 5 s; a worker still inside a listener call by then is left
    // to end on its own, and makes no further call.
    void StopRotation();
    // Throws without a parent.
    BOOL Create(const RECT& rect, CLayerWnd* pParent, int nId) override;

    // --- layer and skin object ----------------------------------------------------------------------
    BOOL Create() override;
    void DestroyChildren() override;
    void Draw(CDC* pDC, const RECT* pClip) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    LRESULT OnMouseLeave() override;
    CLayerWnd* LayerFromPoint(CPoint point) override;
    BOOL IsContainer() const override { return TRUE; }
    BOOL NeedsStepRepaint() const override;
    void PreDraw(CDC*, const RECT*) override {}

    // --- geometry, for the handler and tests -------------------------------------------------------
    // The point of a polar position on this panel's ring.
    POINT PointOf(float fAngle, float fDistance) const;
    // The polar position of a point.
    void PolarOf(POINT point, float& fAngle, float& fDistance) const;
    float GetAngle(int nIndex) const;
    float GetDistance(int nIndex) const;
    POINT GetSpeakerCenter(int nIndex) const;
    BOOL IsRotating() const;
    int GetDraggedSpeaker() const { return m_nDragged; }
    CBaseObj* GetSprite(int nIndex) const;
    RECT GetRingRect() const;

    struct Shared;

private:
    void CreateSprites(const RECT& client);
    // Copies the speaker centres of the shared block into the sprites (UI thread).
    void SyncSprites() const;
    void StartRotation();

    std::unique_ptr<Gdiplus::Bitmap> m_background;
    std::unique_ptr<Gdiplus::Bitmap> m_backgroundDisabled;
    std::wstring m_headImage;
    std::wstring m_speakerImages[kSpeakerCount];
    std::wstring m_headDisableImage;
    std::wstring m_speakerDisableImages[kSpeakerCount];
    std::wstring m_headToolTip;
    std::wstring m_speakerToolTips[kSpeakerCount];
    int m_nDragged = -1;
    std::unique_ptr<CBaseObj> m_head;
    std::unique_ptr<CBaseObj> m_speakers[kSpeakerCount];
    float m_savedAngles[kSpeakerCount] = {};
    RECT m_background_rect{0, 0, 0, 0};
    mutable float m_fLastReportedAngle = 0;
    std::shared_ptr<Shared> m_shared;
};
