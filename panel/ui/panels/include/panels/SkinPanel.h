#pragma once
// The windowless container control: holds child controls, paints them through one offscreen
// bitmap over an optional background image, and scrolls its content by moving the children.
#include <vector>

#include "ui/SkinCtrl.h"

namespace Gdiplus {
class Image;
}

class IxSkinPanel {
public:
    // Takes ownership of an already loaded image.
    virtual BOOL SetBackgroundImage(Gdiplus::Image* pImage) = 0;
    virtual void SetScrollMax(int nMax, BOOL bVertical) = 0;
    virtual int GetScrollMax(BOOL bVertical) const = 0;
    // Stores the position as given (no clamping) and moves the content there.
    virtual void ScrollTo(int nPos, BOOL bVertical, BOOL bAnimate) = 0;
    virtual int GetScrollPos(BOOL bVertical) const = 0;
    virtual void SetPageSize(int nSize, BOOL bVertical) = 0;
    virtual int GetPageSize(BOOL bVertical) const = 0;
    virtual BOOL PageForward(BOOL bVertical) = 0;
    virtual BOOL PageBack(BOOL bVertical) = 0;
    virtual void SetAnimateStyle(int nStyle) = 0;
    virtual int GetAnimateStyle() const = 0;

protected:
    ~IxSkinPanel() = default;
};

// Animate styles.
enum PanelAnimateStyle { kAnimateNone = 0, kAnimate2D = 1, kAnimateD3D = 2 };

// Steps of an animated scroll.
constexpr int kPanelScrollSteps = 20;

// The per-step moves of a scroll animation over distance pixels: the base share per step,
// spread remainder, last step taking what is left, so that the moves add up exactly.
std::vector<int> PanelScrollStepMoves(int distance, int steps);

class CxSkinPanel : public CxSkinCtrl, public IxSkinPanel {
    DECLARE_DYNAMIC(CxSkinPanel)
public:
    CxSkinPanel() = default;
    ~CxSkinPanel() override;

    // --- layer operations --------------------------------------------------------------
    void Draw(CDC* pDC, const RECT* pClip) override;
    // Plain layer dispatch: the panel takes neither focus nor capture itself.
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point) override;
    BOOL IsContainer() const override { return TRUE; }
    BOOL SaveBackground(CDC* pDC) override;

    // --- skin object: the layer is created once ------------------------------------------
    BOOL Create() override;
    using CxSkinCtrl::Create;

    // --- IxSkinPanel ---------------------------------------------------------------------
    BOOL SetBackgroundImage(Gdiplus::Image* pImage) override;
    void SetScrollMax(int nMax, BOOL bVertical) override;
    int GetScrollMax(BOOL bVertical) const override { return bVertical ? m_nScrollMaxY : m_nScrollMaxX; }
    void ScrollTo(int nPos, BOOL bVertical, BOOL bAnimate) override;
    int GetScrollPos(BOOL bVertical) const override { return bVertical ? m_nScrollY : m_nScrollX; }
    void SetPageSize(int nSize, BOOL bVertical) override;
    int GetPageSize(BOOL bVertical) const override { return bVertical ? m_nPageY : m_nPageX; }
    BOOL PageForward(BOOL bVertical) override;
    BOOL PageBack(BOOL bVertical) override;
    void SetAnimateStyle(int nStyle) override { m_nAnimateStyle = nStyle; }
    int GetAnimateStyle() const override { return m_nAnimateStyle; }

    Gdiplus::Image* GetBackgroundImage() const { return m_pBackgroundImage; }
    CPoint GetAppliedOffset() const { return CPoint(m_nAppliedX, m_nAppliedY); }

protected:
    // Moves the axis position by delta within 0..max; TRUE when a position changed.
    BOOL ScrollBy(BOOL bVertical, int nDelta);
    // Moves the children from the applied offset to the scroll position in nSteps frames.
    void AnimateScroll(int nSteps);

    Gdiplus::Image* m_pBackgroundImage = nullptr;
    int m_nAppliedX = 0;
    int m_nAppliedY = 0;
    int m_nScrollX = 0;
    int m_nScrollY = 0;
    int m_nScrollMaxX = 0;
    int m_nScrollMaxY = 0;
    int m_nPageX = 0;
    int m_nPageY = 0;
    int m_nAnimateStyle = kAnimateNone;
};
