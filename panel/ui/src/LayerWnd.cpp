/*
 * Defines a windowless layer: a rectangle in its parent's coordinates, a parent pointer, an
 * ordered child list with the last child on top, and optionally a host CWnd that makes it the
 * root. Every layer is listed in a process-wide registry while it exists, so destructors and
 * dispatch loops can check whether a pointer still names a layer. Drawing walks children bottom-up
 * and moves the viewport origin to each child. Hit testing and input go top-down, converting
 * points into child coordinates. InvalidateRect climbs the parents, offsetting its rectangle at
 * each step, until a host such as CLayerDialog redraws. Focus, capture and step repaint are hooks
 * the base leaves empty.
 */
#include "ui/LayerWnd.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "ui/LayerDialog.h"

IMPLEMENT_DYNAMIC(CLayerWnd, CObject)

namespace {

// Never destroyed: layers that outlive static destruction still unregister safely.
std::mutex& RegistryLock()
{
    // Allocated and never freed, like the set below, so both outlive static destruction.
    static auto* lock = new std::mutex;
    return *lock;
}

std::unordered_set<const CLayerWnd*>& Registry()
{
    static auto* layers = new std::unordered_set<const CLayerWnd*>;
    return *layers;
}

CPoint TopLeftOf(const CLayerWnd* layer)
{
    RECT rc;
    layer->GetWindowRect(&rc);
    return CPoint(rc.left, rc.top);
}

BOOL TakesInput(const CLayerWnd* layer) { return layer->IsVisible() && layer->IsEnabled(TRUE); }

}  // namespace

// Registered on construction, so IsLiveLayer is true from here until the destructor starts.
CLayerWnd::CLayerWnd()
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    Registry().insert(this);
}

CLayerWnd::~CLayerWnd()
{
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        Registry().erase(this);
    }
    // The host's hover, capture and focus records are cleared if they still point at this layer.
    CLayerWnd* host = GetHostLayer();
    if (host != nullptr && host != this) {
        if (auto* dialog = dynamic_cast<CLayerDialog*>(host)) dialog->ForgetHoveredLayer(this);
        if (host->GetCaptureLayer() == this) host->SetCaptureLayer(nullptr);
        if (host->GetFocusLayer() == this) host->SetFocusLayer(nullptr);
    }
    // A layer deleted directly must not stay behind as a dangling child of its parent.
    if (m_pParent != nullptr && IsLiveLayer(m_pParent)) {
        auto& siblings = m_pParent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

BOOL CLayerWnd::IsLiveLayer(const CLayerWnd* pLayer)
{
    if (pLayer == nullptr) return FALSE;
    std::lock_guard<std::mutex> guard(RegistryLock());
    return Registry().count(pLayer) != 0;
}

// --- overridable operations ------------------------------------------------------------

void CLayerWnd::Update(CLayerWnd*)
{
    // A layer's update climbs to its host with itself as argument; a host with no overriding
    // Update stops here instead of calling itself.
    CLayerWnd* host = GetHostLayer();
    if (host != nullptr && host != this) host->Update(this);
}

BOOL CLayerWnd::Create(const RECT& rect, CLayerWnd* pParent, int nId)
{
    m_rect = rect;
    m_nId = nId;
    m_pParent = pParent;
    // Appended last, so a new child draws above and is hit before its older siblings.
    if (pParent != nullptr) pParent->m_children.push_back(this);
    m_bCreated = TRUE;
    return TRUE;
}

void CLayerWnd::DestroyChildren()
{
    std::vector<CLayerWnd*> children;
    // The list is swapped out first, so the destructors of the children find nothing in this
    // parent to remove. The deletion runs depth-first, grandchildren before children.
    children.swap(m_children);
    for (CLayerWnd* child : children) {
        child->DestroyChildren();
        delete child;
    }
}

void CLayerWnd::Draw(CDC* pDC, const RECT* pClip)
{
    if (pDC == nullptr) return;
    // Children are painted in list order, so later ones cover earlier ones.
    for (CLayerWnd* child : m_children) {
        if (!child->IsVisible()) continue;
        if (pClip != nullptr) {
            CRect inHost, common;
            child->GetRectInHost(&inHost);
            // pClip is in host coordinates, the same as GetRectInHost.
            if (!common.IntersectRect(&inHost, pClip)) continue;
        }
        CRect drawRect;
        child->GetDrawRect(&drawRect);
        // Relative to the current origin, so a layer drawn alone (DrawAt) places its own
        // children correctly; at the host the origin is (0, 0).
        DrawLayerAt(pDC, child, drawRect);
    }
}

void CLayerWnd::DrawLayerAt(CDC* pDC, CLayerWnd* pLayer, const RECT& at)
{
    // The child's rectangle is added to the current origin, and the origin is restored after
    // drawing.
    const CPoint origin = pDC->GetViewportOrg();
    pDC->SetViewportOrg(origin.x + at.left, origin.y + at.top);
    pLayer->Draw(pDC, nullptr);
    pDC->SetViewportOrg(origin);
}

void CLayerWnd::GetClientRect(LPRECT lpRect) const { ::SetRect(lpRect, 0, 0, m_rect.Width(), m_rect.Height()); }

void CLayerWnd::GetWindowRect(LPRECT lpRect) const { *lpRect = m_rect; }

// By default a layer is drawn at its window rectangle; overrides can draw elsewhere.
void CLayerWnd::GetDrawRect(LPRECT lpRect) const { GetWindowRect(lpRect); }

template <typename Op>
void CLayerWnd::DispatchToHitChild(CPoint point, Op op)
{
    // Only the topmost child that is visible, enabled and hit receives the event, with the point
    // in its own coordinates: a child at (10, 20) given (15, 25) sees (5, 5).
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        CLayerWnd* child = *it;
        if (!TakesInput(child) || !child->HitTest(point)) continue;
        // The operation may change the tree; the dispatch ends here and touches nothing more.
        op(child, point - TopLeftOf(child));
        return;
    }
}

void CLayerWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    DispatchToHitChild(point, [nFlags](CLayerWnd* c, CPoint p) { c->OnLButtonDown(nFlags, p); });
}

void CLayerWnd::OnRButtonDown(UINT nFlags, CPoint point)
{
    DispatchToHitChild(point, [nFlags](CLayerWnd* c, CPoint p) { c->OnRButtonDown(nFlags, p); });
}

void CLayerWnd::OnLButtonUp(UINT nFlags, CPoint point)
{
    DispatchToHitChild(point, [nFlags](CLayerWnd* c, CPoint p) { c->OnLButtonUp(nFlags, p); });
}

void CLayerWnd::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    DispatchToHitChild(point, [nFlags](CLayerWnd* c, CPoint p) { c->OnLButtonDblClk(nFlags, p); });
}

void CLayerWnd::OnRButtonUp(UINT nFlags, CPoint point)
{
    DispatchToHitChild(point, [nFlags](CLayerWnd* c, CPoint p) { c->OnRButtonUp(nFlags, p); });
}

namespace {

// Visits a snapshot of the children, topmost first, skipping those that went away or left
// this parent while an earlier one was being served.
template <typename Op>
void ForEachChildTopFirst(const CLayerWnd* parent, const std::vector<CLayerWnd*>& children, Op op)
{
    // A reversed copy, so a child added or removed during an operation does not break the loop.
    const std::vector<CLayerWnd*> snapshot(children.rbegin(), children.rend());
    for (CLayerWnd* child : snapshot) {
        // If the parent itself went away during an earlier child's operation, the visit stops.
        if (!CLayerWnd::IsLiveLayer(parent)) return;
        if (!CLayerWnd::IsLiveLayer(child) || child->GetParent() != parent) continue;
        op(child);
    }
}

}  // namespace

void CLayerWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    // Containers always get the move, so their own children can track hover. A leaf becomes
    // hovered when it is hit and is told to leave once it no longer is.
    ForEachChildTopFirst(this, m_children, [&](CLayerWnd* child) {
        if (!TakesInput(child)) return;
        if (child->IsContainer()) {
            child->OnMouseMove(nFlags, point - TopLeftOf(child));
        } else if (child->HitTest(point)) {
            child->SetHovered(TRUE);
            child->OnMouseMove(nFlags, point - TopLeftOf(child));
        } else if (child->IsHovered()) {
            child->OnMouseLeave();
        }
    });
}

void CLayerWnd::MouseLeaveChildren()
{
    ForEachChildTopFirst(this, m_children, [](CLayerWnd* child) {
        if (TakesInput(child) && child->IsHovered()) child->OnMouseLeave();
    });
}

LRESULT CLayerWnd::OnMouseLeave()
{
    // The base only clears its hover flag.
    m_bHovered = FALSE;
    return 0;
}

BOOL CLayerWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint point)
{
    // A hidden or disabled layer takes no wheel. Otherwise children are asked topmost first until
    // one takes it, with the point passed on unchanged.
    if (!TakesInput(this)) return FALSE;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->OnMouseWheel(nFlags, zDelta, point)) return TRUE;
    }
    return FALSE;
}

void CLayerWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    ForEachChildTopFirst(this, m_children, [&](CLayerWnd* child) {
        if (TakesInput(child)) child->OnKeyDown(nChar, nRepCnt, nFlags);
    });
}

BOOL CLayerWnd::PreTranslateMessage(MSG* pMsg)
{
    // Every visible, enabled child sees the message, and the result is always FALSE, so the
    // message is never consumed here.
    ForEachChildTopFirst(this, m_children, [pMsg](CLayerWnd* child) {
        if (TakesInput(child)) child->PreTranslateMessage(pMsg);
    });
    return FALSE;
}

void CLayerWnd::OnKillFocus(CLayerWnd*) {}

// m_rect is in the parent's coordinates, so the point must be as well.
BOOL CLayerWnd::HitTest(CPoint point) const { return m_rect.PtInRect(point); }

void CLayerWnd::InvalidateRect(const RECT* lpRect, BOOL bErase)
{
    // A root without a parent does nothing here; a host must override this to redraw.
    if (m_pParent == nullptr) return;
    CRect rect;
    if (lpRect != nullptr) {
        rect = *lpRect;
    } else {
        GetClientRect(&rect);
    }
    rect.OffsetRect(m_rect.left, m_rect.top);
    // While an animation with a transform or opacity runs, the whole animation rectangle is
    // invalidated instead of the layer's own.
    if (m_pAnimation != nullptr && (m_pAnimTransform != nullptr || m_nAnimOpacity > 0)) rect = m_rcAnimation;
    m_pParent->InvalidateRect(&rect, bErase);
}

void CLayerWnd::SetFocus()
{
    if (CLayerWnd* host = GetHostLayer()) host->SetFocusLayer(this);
}

// Only the layer that holds the focus or the capture gives it up, so a layer going away
// never takes them from another.
void CLayerWnd::KillFocus()
{
    CLayerWnd* host = GetHostLayer();
    if (host != nullptr && host->GetFocusLayer() == this) host->SetFocusLayer(nullptr);
}

void CLayerWnd::ReleaseCapture()
{
    CLayerWnd* host = GetHostLayer();
    if (host != nullptr && host->GetCaptureLayer() == this) host->SetCaptureLayer(nullptr);
}

void CLayerWnd::DrawAt(CDC* pDC)
{
    if (pDC == nullptr) return;
    CRect inHost;
    GetRectInHost(&inHost);
    const CPoint origin = pDC->GetViewportOrg();
    // Unlike DrawLayerAt, the origin is set to the host position outright rather than added. The
    // clip passed on is also in host coordinates, matching the test in Draw.
    pDC->SetViewportOrg(inHost.left, inHost.top);
    Draw(pDC, &inHost);
    pDC->SetViewportOrg(origin);
}

CLayerWnd* CLayerWnd::LayerFromPoint(CPoint point)
{
    // Returns the topmost visible leaf under the point, descending into containers. A container
    // that is hit but holds no leaf there lets lower siblings be tried. Enabled state is not
    // checked.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        CLayerWnd* child = *it;
        if (!child->IsVisible() || !child->HitTest(point)) continue;
        if (!child->IsContainer()) return child;
        if (CLayerWnd* inner = child->LayerFromPoint(point - TopLeftOf(child))) return inner;
    }
    return nullptr;
}

// A base layer counts as a container; leaf types override this.
BOOL CLayerWnd::IsContainer() const { return TRUE; }

void CLayerWnd::SetFocusLayer(CLayerWnd*) {}

CLayerWnd* CLayerWnd::GetFocusLayer() const { return nullptr; }

void CLayerWnd::SetCaptureLayer(CLayerWnd*) {}

CLayerWnd* CLayerWnd::GetCaptureLayer() const { return nullptr; }

BOOL CLayerWnd::NeedsStepRepaint() const { return FALSE; }

LRESULT CLayerWnd::OnLayerMessage(UINT, WPARAM, LPARAM) { return 0; }

// --- tree and host ---------------------------------------------------------------------

CLayerWnd* CLayerWnd::GetHostLayer() const
{
    // The nearest layer, this one included, that has a host window.
    for (const CLayerWnd* layer = this; layer != nullptr; layer = layer->m_pParent) {
        if (layer->m_pHostWnd != nullptr) return const_cast<CLayerWnd*>(layer);
    }
    return nullptr;
}

CWnd* CLayerWnd::GetHostWnd() const
{
    CLayerWnd* host = GetHostLayer();
    return host != nullptr ? host->m_pHostWnd : nullptr;
}

CDC* CLayerWnd::GetDC() const
{
    CWnd* wnd = GetHostWnd();
    return wnd != nullptr ? wnd->GetDC() : nullptr;
}

void CLayerWnd::ReleaseDC(CDC* pDC) const
{
    CWnd* wnd = GetHostWnd();
    if (pDC != nullptr && wnd != nullptr) wnd->ReleaseDC(pDC);
}

BOOL CLayerWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    CWnd* wnd = GetHostWnd();
    return wnd != nullptr ? ::PostMessageW(wnd->GetSafeHwnd(), message, wParam, lParam) : FALSE;
}

BOOL CLayerWnd::PostLayerMessage(UINT message, LPARAM lParam) const
{
    return PostLayerMessage(GetHostHwnd(), this, message, lParam);
}

BOOL CLayerWnd::PostLayerMessage(HWND hHost, const CLayerWnd* pLayer, UINT message, LPARAM lParam)
{
    // Only messages in the layer range are posted, with the layer pointer carried in wParam.
    if (hHost == nullptr || pLayer == nullptr || message < kLayerMessageFirst || message > kLayerMessageLast) {
        return FALSE;
    }
    return ::PostMessageW(hHost, message, reinterpret_cast<WPARAM>(pLayer), lParam);
}

HWND CLayerWnd::GetHostHwnd() const
{
    CWnd* wnd = GetHostWnd();
    return wnd != nullptr ? wnd->GetSafeHwnd() : nullptr;
}

void CLayerWnd::SetCapture()
{
    if (CLayerWnd* host = GetHostLayer()) host->SetCaptureLayer(this);
}

BOOL CLayerWnd::IsEnabled(BOOL bCheckAncestors) const
{
    // With ancestors checked, any disabled layer on the way up disables this one.
    if (!bCheckAncestors) return m_bEnabled;
    for (const CLayerWnd* layer = this; layer != nullptr; layer = layer->m_pParent) {
        if (!layer->m_bEnabled) return FALSE;
    }
    return TRUE;
}

void CLayerWnd::GetRectInHost(LPRECT lpRect) const
{
    // A host reports its client rectangle at (0, 0). Other layers add their rectangle to their
    // parent's host position. With neither a host nor a parent, lpRect is left unchanged.
    if (m_pHostWnd != nullptr) {
        GetClientRect(lpRect);
    } else if (m_pParent != nullptr) {
        CRect parentRect;
        m_pParent->GetRectInHost(&parentRect);
        *lpRect = m_rect;
        ::OffsetRect(lpRect, parentRect.left, parentRect.top);
    }
}

void CLayerWnd::Invalidate(BOOL bErase)
{
    CRect rect;
    GetClientRect(&rect);
    InvalidateRect(&rect, bErase);
}

void CLayerWnd::MoveWindow(const RECT& rect, BOOL bRepaint)
{
    m_rect = rect;
    if (bRepaint) Invalidate(TRUE);
}

void CLayerWnd::SetPosition(int x, int y) { m_rect.MoveToXY(x, y); }

CPoint CLayerWnd::GetPosition() const { return m_rect.TopLeft(); }

void CLayerWnd::SetVisible(BOOL bVisible, BOOL bRepaint)
{
    // Compared as booleans, so any nonzero value counts as visible.
    if (!m_bVisible == !bVisible) return;
    m_bVisible = bVisible;
    if (bRepaint) Invalidate(FALSE);
}

// Only SW_SHOW shows the layer; every other command hides it.
void CLayerWnd::ShowWindow(int nCmdShow) { SetVisible(nCmdShow == SW_SHOW, TRUE); }

void CLayerWnd::ClientToScreen(LPPOINT lpPoint) const
{
    CRect inHost;
    GetRectInHost(&inHost);
    lpPoint->x += inHost.left;
    lpPoint->y += inHost.top;
    if (CWnd* wnd = GetHostWnd()) wnd->ClientToScreen(lpPoint);
}

void CLayerWnd::ClientToScreen(LPRECT lpRect) const
{
    // A RECT is converted as its two corner POINTs.
    ClientToScreen(reinterpret_cast<LPPOINT>(lpRect));
    ClientToScreen(reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CLayerWnd::AddChild(CLayerWnd* pChild)
{
    if (pChild == nullptr) return;
    pChild->m_pParent = this;
    // Appended last, so the child is on top.
    m_children.push_back(pChild);
}

void CLayerWnd::RemoveChild(CLayerWnd* pChild)
{
    auto it = std::find(m_children.begin(), m_children.end(), pChild);
    if (it != m_children.end()) m_children.erase(it);
}

void CLayerWnd::MoveChildToBottom(CLayerWnd* pChild)
{
    auto it = std::find(m_children.begin(), m_children.end(), pChild);
    if (it == m_children.end()) return;
    m_children.erase(it);
    // Moved to the front, so it draws first and is hit last.
    m_children.insert(m_children.begin(), pChild);
}

CLayerWnd* CLayerWnd::GetChild(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_children.size())) return nullptr;
    return m_children[static_cast<size_t>(nIndex)];
}

CLayerWnd* CLayerWnd::GetFirstChild() const { return GetChild(0); }

CLayerWnd* CLayerWnd::GetNextChild(const CLayerWnd* pChild) const
{
    auto it = std::find(m_children.begin(), m_children.end(), pChild);
    if (it == m_children.end() || ++it == m_children.end()) return nullptr;
    return *it;
}

CLayerWnd* CLayerWnd::GetNextSibling() const { return m_pParent != nullptr ? m_pParent->GetNextChild(this) : nullptr; }

BOOL CLayerWnd::IsDescendant(const CLayerWnd* pLayer) const
{
    for (const CLayerWnd* child : m_children) {
        if (child == pLayer) return TRUE;
        // Searches the whole subtree, stepping into containers only.
        if (child->IsContainer() && child->IsDescendant(pLayer)) return TRUE;
    }
    return FALSE;
}

BOOL CLayerWnd::HitTestChildren(CPoint point, BOOL bDirectOnly) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const CLayerWnd* child = *it;
        if (!child->IsVisible()) continue;
        if (!bDirectOnly && child->IsContainer()) {
            // Below the top level only direct hits on children count: the TRUE passed down means
            // nested containers are tested with HitTestDirect and are not searched further.
            if (child->HitTestChildren(point - TopLeftOf(child), TRUE)) return TRUE;
        } else if (bDirectOnly ? child->HitTestDirect(point) : child->HitTest(point)) {
            return TRUE;
        }
    }
    return FALSE;
}

void CLayerWnd::ClearHover()
{
    for (CLayerWnd* child : m_children) {
        if (!child->IsVisible()) continue;
        // Every visible child and its subtree lose hover, whether or not they were hovered.
        child->SetHovered(FALSE);
        child->OnMouseLeave();
        if (child->IsContainer()) child->ClearHover();
    }
}

void CLayerWnd::CollectStepRepaint(std::vector<CLayerWnd*>& layers)
{
    for (CLayerWnd* child : m_children) {
        // A layer that needs step repaint is collected whole, and its subtree is not searched.
        if (child->NeedsStepRepaint()) {
            layers.push_back(child);
        } else if (child->IsContainer()) {
            child->CollectStepRepaint(layers);
        }
    }
}
