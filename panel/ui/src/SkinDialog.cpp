/*
 * Implements the skinned dialog that hosts layer controls: it owns the tooltip, tracks which layer
 * holds focus and mouse capture, and turns window messages into layer calls. PreTranslateMessage
 * filters input first, handling blocked mouse input, tooltip relay, text-box keys, keyboard-layout
 * requests and Enter. The mouse handlers then send each event to the captured layer in that
 * layer's coordinates, or to the layer that was hit, and losing activation clears focus, capture
 * and hover. Layers post messages that carry their own pointer, and WindowProc checks that pointer
 * before delivering. Layers and the tooltip are released in OnDestroy, or in PostNcDestroy when
 * m_bReleaseLayersLate is set.
 */
#include "ui/SkinDialog.h"

#include <gdiplus.h>

#include <cstdlib>
#include <cstring>

#include "ui/SkinToolTip.h"

IMPLEMENT_DYNAMIC(CxSkinDialog, CDialog)

namespace {

// Size in pixels of each corner arc in the rounded outline.
constexpr int kCornerArc = 25;
constexpr int kBorderWidth = 2;
constexpr DWORD kBorderColor = 0xE0DDDDDD;
// Mouse coordinates beyond this magnitude count as far outside the window.
constexpr int kFarCoordinate = 10000;

// Called for every input-language change request; SetKeyboardLayoutActivator can replace it.
KeyboardLayoutActivator g_activateKeyboardLayout = ::ActivateKeyboardLayout;

// The text box is a control built on this toolkit; it is recognised by its class name.
BOOL IsTextBox(const CLayerWnd* layer)
{
    if (layer == nullptr) return FALSE;
    // Walks the whole runtime class chain, so subclasses of the text box match as well.
    for (const CRuntimeClass* rc = layer->GetRuntimeClass(); rc != nullptr; rc = rc->m_pBaseClass) {
        if (std::strcmp(rc->m_lpszClassName, "CxSkinTextBox") == 0) return TRUE;
    }
    return FALSE;
}

BOOL IsTextBoxInput(UINT message)
{
    // Key messages from WM_KEYFIRST through 0x0109, plus the IME composition and context messages,
    // go to a focused text box first.
    return (message >= WM_KEYFIRST && message <= 0x0109) || message == WM_IME_STARTCOMPOSITION ||
           message == WM_IME_ENDCOMPOSITION || message == WM_IME_COMPOSITION || message == WM_IME_SETCONTEXT;
}

// Turns a host point into the layer's own coordinates by subtracting the layer's position in the
// host.
CPoint ToLayer(const CLayerWnd* layer, CPoint point)
{
    CRect inHost;
    layer->GetRectInHost(&inHost);
    return point - inHost.TopLeft();
}

}  // namespace

void SetKeyboardLayoutActivator(KeyboardLayoutActivator activator)
{
    // Passing null restores the system ActivateKeyboardLayout.
    g_activateKeyboardLayout = activator != nullptr ? activator : ::ActivateKeyboardLayout;
}

CxSkinDialog::CxSkinDialog() { SetOwnerLayer(GetLayerPart()); }

CxSkinDialog::CxSkinDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd)
{
    SetOwnerLayer(GetLayerPart());
}

CxSkinDialog::~CxSkinDialog()
{
    // Destroy here, while OnDestroy still reaches this class.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
    // ReleaseLayers sets the tooltip to null after deleting it, so a later call after OnDestroy
    // does not delete it twice.
    ReleaseLayers();
}

// --- IxSkinDialog ------------------------------------------------------------------------

void CxSkinDialog::SetTransparency(int nPercent, BOOL bRedraw)
{
    SetTransparencyValue(nPercent);
    if (bRedraw) CLayerDialog::Invalidate(TRUE);
}

BOOL CxSkinDialog::PreTranslateMessage(MSG* pMsg)
{
    const UINT message = pMsg->message;
    // While input is blocked, mouse messages are swallowed, but keyboard messages still reach the
    // checks below.
    if (IsInputBlocked()) {
        if (message >= WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL) return TRUE;
    } else {
        // The tooltip sees events only when relay is on and no layer holds the mouse capture.
        if (m_pCaptureLayer == nullptr && m_bToolTipRelay && m_pToolTip != nullptr) m_pToolTip->RelayEvent(pMsg);
        // A focused text box gets key and IME messages before the dialog does, and its TRUE stops
        // them there.
        if (IsTextBox(m_pFocusLayer) && IsTextBoxInput(message) && m_pFocusLayer->PreTranslateMessage(pMsg)) {
            return TRUE;
        }
    }
    // Language-change requests are handled here, using the layout from lParam and the flags from
    // wParam, and are not passed on.
    if (message == WM_INPUTLANGCHANGEREQUEST) {
        g_activateKeyboardLayout(reinterpret_cast<HKL>(pMsg->lParam), static_cast<UINT>(pMsg->wParam));
        return TRUE;
    }
    // Enter never closes a skinned dialog.
    if (message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// Copies the saved background to the DC, limited to the clip's columns when a clip is given, then
// draws the layers over it.
void CxSkinDialog::DrawBackBuffer(CDC* pDC, const RECT* pClip)
{
    if (pDC == nullptr) return;
    CRect client;
    CLayerWnd::GetClientRect(&client);
    if (CDC* background = GetBackgroundCopy().GetDC()) {
        if (pClip != nullptr) {
            pDC->BitBlt(pClip->left, pClip->top, pClip->right - pClip->left, client.Height(), background, pClip->left,
                        pClip->top, SRCCOPY);
        } else {
            pDC->BitBlt(0, 0, client.Width(), client.Height(), background, 0, 0, SRCCOPY);
        }
    }
    CLayerWnd::Draw(pDC, pClip);
}

void CxSkinDialog::SetFocusLayer(CLayerWnd* pLayer)
{
    if (pLayer == m_pFocusLayer) return;
    CLayerWnd* old = m_pFocusLayer;
    m_pFocusLayer = pLayer;
    // Only the old layer is told that it lost focus; the new layer is not notified here.
    if (old != nullptr) old->OnKillFocus(pLayer);
}

// --- skin object ---------------------------------------------------------------------------

BOOL CxSkinDialog::Create()
{
    Gdiplus::GraphicsPath* outline = nullptr;
    // The outline exists only when a corner radius and a size are set, and otherwise SetupWindow
    // receives null. The arcs always use kCornerArc, so the radius only switches the outline on.
    if (m_nCornerRadius > 0 && m_nWidth > 0 && m_nHeight > 0) {
        const int left = 0, top = 0, right = m_nWidth - 1, bottom = m_nHeight - 1;
        outline = new Gdiplus::GraphicsPath();
        outline->AddArc(right - kCornerArc, top, kCornerArc, kCornerArc, 270, 90);
        outline->AddArc(right - kCornerArc, bottom - kCornerArc, kCornerArc, kCornerArc, 0, 90);
        outline->AddArc(left, bottom - kCornerArc, kCornerArc, kCornerArc, 90, 90);
        outline->AddArc(left, top, kCornerArc, kCornerArc, 180, 90);
        outline->AddLine(left + kCornerArc, top, right - kCornerArc / 2, top);
    }
    SetupWindow(m_nWidth, m_nHeight, outline, kBorderWidth, kBorderColor);
    // The path is freed as soon as SetupWindow returns, so SetupWindow has to copy anything it
    // keeps.
    delete outline;
    return TRUE;
}

// --- own operations --------------------------------------------------------------------------

void CxSkinDialog::CancelMouseTracking()
{
    // Each pointer is cleared before its callback runs, so a layer that calls back into the dialog
    // finds no stale capture or focus.
    if (CLayerWnd* capture = m_pCaptureLayer) {
        m_pCaptureLayer = nullptr;
        capture->OnMouseLeave();
    }
    if (CLayerWnd* focus = m_pFocusLayer) {
        m_pFocusLayer = nullptr;
        focus->OnKillFocus(nullptr);
    }
    ClearHover();
}

void CxSkinDialog::EnableToolTip(BOOL bEnable)
{
    m_bToolTipRelay = bEnable;
    // Turning tooltips off also hides one that is showing.
    if (!bEnable && m_pToolTip != nullptr) m_pToolTip->Hide();
}

BOOL CxSkinDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Layers are attached to this window before the tooltip is created.
    AttachHost(this);
    auto* tip = new CxSkinToolTip;
    // If the tooltip window cannot be created, m_pToolTip stays null, and the relay and hide paths
    // test for that.
    if (tip->Create(this)) {
        m_pToolTip = tip;
    } else {
        delete tip;
    }
    return TRUE;
}

void CxSkinDialog::ReleaseLayers()
{
    DestroyChildren();
    delete m_pToolTip;  // destroys its window
    m_pToolTip = nullptr;
}

// --- messages --------------------------------------------------------------------------------

LRESULT CxSkinDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only layer messages with a non-zero wParam, which is the layer pointer, are delivered, and
    // every message still goes on to CDialog.
    if (message >= kLayerMessageFirst && message <= kLayerMessageLast && wParam != 0) {
        DeliverLayerMessage(message, wParam, lParam);
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CxSkinDialog::DeliverLayerMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message was posted a while ago, maybe from another thread: the layer it names may
    // be gone (or never have been a layer of this window).
    auto* layer = reinterpret_cast<CLayerWnd*>(wParam);
    // The pointer is used only after it proves to be a live layer hosted by this dialog.
    if (!CLayerWnd::IsLiveLayer(layer) || layer->GetHostLayer() != GetLayerPart()) return;
    // The layer receives the posted lParam as its wParam.
    layer->OnLayerMessage(message, static_cast<WPARAM>(lParam), 0);
}

void CxSkinDialog::OnDestroy()
{
    // Capture and focus are cleared first, so no handler reaches a layer that is about to be
    // released.
    m_pCaptureLayer = nullptr;
    m_pFocusLayer = nullptr;
    ReleaseHandler();
    // Layers are released here unless the late flag postpones that to PostNcDestroy.
    if (!m_bReleaseLayersLate) ReleaseLayers();
    SetOwnerLayer(nullptr);
    CDialog::OnDestroy();
}

void CxSkinDialog::PostNcDestroy()
{
    if (m_bReleaseLayersLate) ReleaseLayers();
    CDialog::PostNcDestroy();
}

void CxSkinDialog::OnLButtonDown(UINT nFlags, CPoint point)
{
    // m_bLButtonDown lets OnRButtonUp keep the capture layer while the left button is held down.
    m_bLButtonDown = TRUE;
    // A layer that is hit gets the press and the window captures the mouse; on the background, the
    // press is dropped unless dragging by the background is on.
    if (HitTestChildren(point, TRUE)) {
        CLayerWnd::OnLButtonDown(nFlags, point);
        CWnd::SetCapture();
    } else if (!m_bDragByBackground) {
        // A dropped press returns before Default, so default processing never sees it.
        return;
    } else {
        POINT cursor;
        ::GetCursorPos(&cursor);
        // The system moves the window as if its caption had been pressed.
        SendMessage(WM_NCLBUTTONDOWN, HTCAPTION,
                    MAKELPARAM(static_cast<short>(cursor.x), static_cast<short>(cursor.y)));
    }
    Default();
}

void CxSkinDialog::OnLButtonUp(UINT nFlags, CPoint point)
{
    // A captured layer receives the release in its own coordinates.
    if (CLayerWnd* capture = m_pCaptureLayer) {
        CRect inHost;
        capture->GetRectInHost(&inHost);
        capture->OnLButtonUp(nFlags, point - inHost.TopLeft());
        // Released outside: no click, just a leave (the release may have removed the layer).
        if (!inHost.PtInRect(point) && CLayerWnd::IsLiveLayer(capture)) capture->OnMouseLeave();
    } else {
        CLayerWnd::OnLButtonUp(nFlags, point);
    }
    // Capture ends on every left release, whichever path ran.
    m_pCaptureLayer = nullptr;
    ::ReleaseCapture();
    m_bLButtonDown = FALSE;
    Default();
}

void CxSkinDialog::OnMouseMove(UINT nFlags, CPoint point)
{
    // Points within kFarCoordinate are routed, and a point further out only makes the captured
    // layer leave. Example: a move reported at x = 12000 sends OnMouseLeave to the captured layer.
    if (std::abs(point.x) <= kFarCoordinate && std::abs(point.y) <= kFarCoordinate) {
        if (m_pCaptureLayer != nullptr) {
            m_pCaptureLayer->OnMouseMove(nFlags, ToLayer(m_pCaptureLayer, point));
        } else {
            CLayerDialog::OnMouseMove(nFlags, point);
        }
    } else if (m_pCaptureLayer != nullptr) {
        m_pCaptureLayer->OnMouseLeave();
    }
    Default();
}

void CxSkinDialog::OnRButtonDown(UINT nFlags, CPoint point)
{
    CLayerWnd::OnRButtonDown(nFlags, point);
    Default();
}

void CxSkinDialog::OnRButtonUp(UINT nFlags, CPoint point)
{
    CLayerWnd::OnRButtonUp(nFlags, point);
    // A right release clears capture only when no left press is in progress.
    if (!m_bLButtonDown) m_pCaptureLayer = nullptr;
    Default();
}

BOOL CxSkinDialog::OnMouseWheel(UINT nFlags, short zDelta, CPoint point)
{
    // After the layers see the wheel, it is always reported as handled.
    CLayerWnd::OnMouseWheel(nFlags, zDelta, point);
    return TRUE;
}

void CxSkinDialog::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    CLayerWnd::OnLButtonDblClk(nFlags, point);
    Default();
}

void CxSkinDialog::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Keys go only to the focused layer.
    if (m_pFocusLayer != nullptr) m_pFocusLayer->OnKeyDown(nChar, nRepCnt, nFlags);
    Default();
}

void CxSkinDialog::OnSize(UINT nType, int cx, int cy)
{
    // A zero-size notification, such as on minimising, leaves m_rect unchanged.
    if (cx > 0 && cy > 0) m_rect = CRect(0, 0, cx, cy);
    CDialog::OnSize(nType, cx, cy);
}

void CxSkinDialog::OnShowWindow(BOOL bShow, UINT nStatus)
{
    if (bShow) {
        HWND foreground = ::GetForegroundWindow();
        // The dialog is brought to the foreground unless it already is there or is a child of the
        // foreground window.
        if (foreground != m_hWnd && !::IsChild(foreground, m_hWnd)) ::SetForegroundWindow(m_hWnd);
        ::SetFocus(m_hWnd);
    }
    CDialog::OnShowWindow(bShow, nStatus);
}

void CxSkinDialog::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    // Losing activation hides an auto-hide dialog and drops capture, focus and hover.
    if (nState == WA_INACTIVE) {
        if (m_bAutoHide && IsWindowVisible()) ShowWindow(SW_HIDE);
        CancelMouseTracking();
    }
    CDialog::OnActivate(nState, pWndOther, bMinimized);
}

LRESULT CxSkinDialog::OnMouseLeave(WPARAM, LPARAM)
{
    // Only the dialog's own hover state changes here.
    SetHovered(FALSE);
    return 1;
}
