#pragma once
// A windowless layer: one node of the tree that a layered host window draws and feeds
// with input. Layers have a rectangle in their parent's coordinates, z-ordered children
// (the last child is on top) and no window handle; they borrow the host window's device
// context, message queue, focus and capture.
#include <afxwin.h>

#include <vector>

namespace Gdiplus {
class Matrix;
}
class CItemAnimation;
class IxSkinObject;

class CLayerWnd : public CObject {
    DECLARE_DYNAMIC(CLayerWnd)
public:
    CLayerWnd();
    // Clears the host's hovered, capture and focus layers that point at this layer. The
    // children are not deleted here: the tree's owner calls DestroyChildren.
    ~CLayerWnd() override;

    // --- overridable operations --------------------------------------------------------
    // Redraws the given layer at once and presents the window (the host's Present).
    virtual void Update(CLayerWnd* pLayer);
    virtual BOOL Create(const RECT& rect, CLayerWnd* pParent, int nId);
    virtual void DestroyChildren();
    // Draws the children; pClip is in host coordinates (none: draw everything).
    virtual void Draw(CDC* pDC, const RECT* pClip);
    virtual void GetClientRect(LPRECT lpRect) const;
    virtual void GetWindowRect(LPRECT lpRect) const;
    // Where the parent draws this layer; a transformed control answers its untransformed rectangle.
    virtual void GetDrawRect(LPRECT lpRect) const;
    virtual void OnLButtonDown(UINT nFlags, CPoint point);
    virtual void OnRButtonDown(UINT nFlags, CPoint point);
    virtual void OnMouseMove(UINT nFlags, CPoint point);
    virtual void OnLButtonUp(UINT nFlags, CPoint point);
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnRButtonUp(UINT nFlags, CPoint point);
    virtual void MouseLeaveChildren();
    virtual LRESULT OnMouseLeave();
    virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point);
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual void OnKillFocus(CLayerWnd* pNewFocus);
    // point is in the parent's coordinates; right and bottom edges are outside.
    virtual BOOL HitTest(CPoint point) const;
    // The host's test whether a press lands on a control (HitTestChildren with direct only);
    // a layer that never takes a press of its own answers FALSE and lets the press fall through.
    virtual BOOL HitTestDirect(CPoint point) const { return HitTest(point); }
    // lpRect is in this layer's coordinates; the request climbs to the host.
    virtual void InvalidateRect(const RECT* lpRect, BOOL bErase);
    virtual void SetFocus();
    virtual void KillFocus();
    virtual void ReleaseCapture();
    virtual void DrawAt(CDC* pDC);
    // The deepest layer under the point (own coordinates), enabled or not.
    virtual CLayerWnd* LayerFromPoint(CPoint point);
    virtual BOOL IsContainer() const;
    // Host only: the focus and capture layers are kept by the host dialog.
    virtual void SetFocusLayer(CLayerWnd* pLayer);
    virtual CLayerWnd* GetFocusLayer() const;
    virtual void SetCaptureLayer(CLayerWnd* pLayer);
    virtual CLayerWnd* GetCaptureLayer() const;
    virtual BOOL NeedsStepRepaint() const;
    // A layer message (2025 to 3023) delivered by the host dialog on its UI thread.
    virtual LRESULT OnLayerMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // --- tree and host -----------------------------------------------------------------
    CLayerWnd* GetHostLayer() const;
    CWnd* GetHostWnd() const;
    CDC* GetDC() const;
    void ReleaseDC(CDC* pDC) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Posts a layer message for this layer to its host window (UI thread: it walks the tree).
    BOOL PostLayerMessage(UINT message, LPARAM lParam = 0) const;
    // The same for other threads (multimedia timers, workers): the host window's handle was
    // taken on the UI thread beforehand, so no layer memory is touched here. The host checks
    // on arrival that the layer still lives in its tree.
    static BOOL PostLayerMessage(HWND hHost, const CLayerWnd* pLayer, UINT message, LPARAM lParam = 0);
    // The host window's handle, or none.
    HWND GetHostHwnd() const;
    void SetCapture();
    BOOL IsEnabled(BOOL bCheckAncestors) const;
    void GetRectInHost(LPRECT lpRect) const;
    void Invalidate(BOOL bErase);
    void MoveWindow(const RECT& rect, BOOL bRepaint);
    void SetPosition(int x, int y);
    CPoint GetPosition() const;
    void SetVisible(BOOL bVisible, BOOL bRepaint);
    void ShowWindow(int nCmdShow);
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void AddChild(CLayerWnd* pChild);
    void RemoveChild(CLayerWnd* pChild);
    void MoveChildToBottom(CLayerWnd* pChild);
    CLayerWnd* GetChild(int nIndex) const;
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    CLayerWnd* GetFirstChild() const;
    CLayerWnd* GetNextChild(const CLayerWnd* pChild) const;
    CLayerWnd* GetNextSibling() const;
    BOOL IsDescendant(const CLayerWnd* pLayer) const;
    // point is in this layer's coordinates.
    BOOL HitTestChildren(CPoint point, BOOL bDirectOnly) const;
    void ClearHover();
    void CollectStepRepaint(std::vector<CLayerWnd*>& layers);

    // --- plain fields ------------------------------------------------------------------
    int GetId() const { return m_nId; }
    const std::wstring& GetLabel() const { return m_label; }
    void SetLabel(const std::wstring& label) { m_label = label; }
    BOOL IsHovered() const { return m_bHovered; }
    void SetHovered(BOOL bHovered) { m_bHovered = bHovered; }
    BOOL IsVisible() const { return m_bVisible; }
    BOOL IsCreated() const { return m_bCreated; }
    // The own enabled flag, set directly without repaint (controls use EnableWindow).
    void SetEnabledFlag(BOOL bEnabled) { m_bEnabled = bEnabled; }
    CLayerWnd* GetParent() const { return m_pParent; }
    IxSkinObject* GetParentSkinObject() const { return m_pParentSkinObject; }
    void SetParentSkinObject(IxSkinObject* pObject) { m_pParentSkinObject = pObject; }
    int GetStretchMode() const { return m_nStretchMode; }
    void SetStretchMode(int nMode) { m_nStretchMode = nMode; }
    BOOL IsInputBlocked() const { return m_bInputBlocked; }
    void SetInputBlocked(BOOL bBlocked) { m_bInputBlocked = bBlocked; }

    // Item animation state (driven by CItemAnimation).
    Gdiplus::Matrix* GetAnimationTransform() const { return m_pAnimTransform; }
    void SetAnimationTransform(Gdiplus::Matrix* pMatrix) { m_pAnimTransform = pMatrix; }
    CItemAnimation* GetAnimation() const { return m_pAnimation; }
    void SetAnimation(CItemAnimation* pAnimation) { m_pAnimation = pAnimation; }
    const RECT& GetAnimationRect() const { return m_rcAnimation; }
    void SetAnimationRect(const RECT& rect) { m_rcAnimation = rect; }
    int GetAnimationOpacity() const { return m_nAnimOpacity; }
    void SetAnimationOpacity(int nOpacity) { m_nAnimOpacity = nOpacity; }
    int GetAnimationEffect() const { return m_nAnimEffect; }
    void SetAnimationEffect(int nEffect) { m_nAnimEffect = nEffect; }

    // --- live-layer registry -----------------------------------------------------------
    // TRUE while a layer object exists at that address. Messages that carry layer pointers
    // arrive after a delay; their receivers check them here before use.
    static BOOL IsLiveLayer(const CLayerWnd* pLayer);

protected:
    // Draws a layer with the origin moved by at's top-left from the current one, then puts
    // the origin back: children placed relative to whatever origin their parent draws at.
    static void DrawLayerAt(CDC* pDC, CLayerWnd* pLayer, const RECT& at);
    // The host window, set only on a host layer.
    void SetHostWnd(CWnd* pWnd) { m_pHostWnd = pWnd; }
    // Offers a mouse operation to the topmost visible, enabled child hit by point.
    template <typename Op>
    void DispatchToHitChild(CPoint point, Op op);

    int m_nId = 0;
    std::wstring m_label;
    BOOL m_bHovered = FALSE;
    BOOL m_bVisible = TRUE;
    std::vector<CLayerWnd*> m_children;
    BOOL m_bCreated = FALSE;
    CRect m_rect;
    CLayerWnd* m_pParent = nullptr;
    IxSkinObject* m_pParentSkinObject = nullptr;
    CWnd* m_pHostWnd = nullptr;
    Gdiplus::Matrix* m_pAnimTransform = nullptr;
    CItemAnimation* m_pAnimation = nullptr;
    CRect m_rcAnimation;
    int m_nAnimOpacity = 0;
    int m_nAnimEffect = 0;
    BOOL m_bInputBlocked = FALSE;
    int m_nStretchMode = 0;
    BOOL m_bEnabled = TRUE;
};

// Layer messages: posted to the host window with the target layer in wParam.
constexpr UINT kLayerMessageFirst = 2025;
constexpr UINT kLayerMessageLast = 3023;
