/*
 * Implements a skinned slider whose value is held as a float in scaled units. With a value scale
 * of 100, the range and position are multiplied by 100 at Create, and Notify and the tip divide
 * them back. Layout derives the bar, track and thumb rectangles; PlaceThumb maps a value onto the
 * track; UpdatePos, Step and Drag change the value and call the listener. A press on the thumb
 * drags it. A press on the bar pages through Step after a keyboard-delay wait and then every 100
 * ms through a host-delivered timer message, until the button is up or a step changes nothing.
 */
#include "ui/SkinSlider.h"

#include <algorithm>
#include <cmath>

#include "base/Helpers.h"
#include "ui/ControlTimer.h"
#include "ui/IntelliTip.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinListeners.h"

using namespace Gdiplus;

IMPLEMENT_DYNAMIC(CxSkinSlider, CxSkinCtrl)

namespace {

constexpr int kDefaultThumbSide = 5;
constexpr int kThumbHitSlack = 5;  // the thumb may stick out of the bar this far and still be hit
constexpr int kBarHitSlack = 2;    // a press this close to the bar pages
constexpr int kTipMoveThreshold = 1;
constexpr int kTipGap = 2;
constexpr UINT kPageDelayUnitMs = 250;
constexpr UINT kPageRepeatMs = 100;
constexpr UINT kMaxKeyboardDelay = 3;
constexpr float kTickTolerance = 0.01f;
constexpr int kDirectionDown = 0;
constexpr int kDirectionUndecided = 1;
constexpr int kDirectionUp = 2;

int ImageWidth(Bitmap* image) { return image != nullptr ? static_cast<int>(image->GetWidth()) : 0; }
int ImageHeight(Bitmap* image) { return image != nullptr ? static_cast<int>(image->GetHeight()) : 0; }

// Reading an image's last status resets it; an image counts when it loaded and still reads Ok.
BOOL ImageIsValid(Bitmap* image) { return image != nullptr && image->GetLastStatus() == Ok; }

void DrawWhole(Graphics& graphics, Bitmap* image, const CRect& dest, ImageAttributes* attributes)
{
    graphics.DrawImage(image, Rect(dest.left, dest.top, dest.Width(), dest.Height()), 0, 0, ImageWidth(image),
                       ImageHeight(image), UnitPixel, attributes);
}

}  // namespace

CxSkinSlider::CxSkinSlider() = default;

CxSkinSlider::~CxSkinSlider()
{
    StopPageTimer();
    if (m_pTip != nullptr) m_pTip->Destroy();
}

// --- setters ---------------------------------------------------------------------------------

void CxSkinSlider::SetSkinImage(ImagePtr& image, const std::wstring& path)
{
    // An empty path keeps the current image; a path that fails to load leaves the image empty and
    // throws.
    if (path.empty()) return;
    image.reset(LoadImageFile(path));
    if (image == nullptr) {
        throw new CxSkinControlsException(
            FormatString(L"CxSkinSlider::SetSkinImage: failed to load skin (%s)!", path.c_str()));
    }
}

void CxSkinSlider::SetType(int nType)
{
    m_nType = static_cast<UINT>(nType);
    // Type 0 shows a draggable thumb and type 1 a display-only bar; other types keep both flags.
    if (nType == 0) m_bShowThumb = m_bInteractive = TRUE;
    if (nType == 1) m_bShowThumb = m_bInteractive = FALSE;
}

void CxSkinSlider::EnableWindow(int nEnable)
{
    CxSkinCtrl::EnableWindow(nEnable, FALSE);
    Invalidate(FALSE);
}

int CxSkinSlider::SetPos(float fPos, int nRedraw)
{
    // Callers pass unscaled values and positions are stored multiplied by the scale, so 0.25 with
    // scale 100 becomes 25.
    if (m_nValueScale >= 2) fPos *= static_cast<float>(m_nValueScale);
    return UpdatePos(fPos, nRedraw);
}

void CxSkinSlider::AddTicks(std::vector<int> ticks) { m_ticks.insert(m_ticks.end(), ticks.begin(), ticks.end()); }

void CxSkinSlider::ShowValueTip(int nShow)
{
    m_nShowTip = nShow;
    if (m_pTip != nullptr && m_pTip->IsWindow()) m_pTip->Show();
}

void CxSkinSlider::SetRange(int nMin, int nMax)
{
    if (nMax <= nMin) {
        throw new CxSkinControlsException(L"CxSkinSlider::SetRange: max <= min error, exchange them !");
    }
    m_nMinimum = nMin;
    m_nMaximum = nMax;
}

void CxSkinSlider::SetValueScale(UINT nScale)
{
    // Scales below 10 turn scaling off.
    if (nScale < 10) {
        m_nValueScale = 1;
        return;
    }
    m_nValueScale = nScale;
    int decimals = 1;
    // There is one decimal per factor of ten: 10 gives %.1f, 100 gives %.2f and 1000 gives %.3f.
    // The doubled percent leaves a literal % in the built format.
    for (UINT quotient = nScale / 10; quotient > 1; quotient /= 10)
        ++decimals;
    m_scaleFormat = FormatString(L"%%.%df", decimals);
}

// --- layout and position -----------------------------------------------------------------------

void CxSkinSlider::SetMap()
{
    if (!ImageIsValid(m_barNormal.get()))
        throw new CxSkinControlsException(L"CxSkinSlider::SetMap: bar image is invalid!");
    if (m_nType == 0 && !ImageIsValid(m_thumb[0].get())) {
        throw new CxSkinControlsException(L"CxSkinSlider::SetMap: thumb image is invalid!");
    }
    Layout();
}

void CxSkinSlider::Layout()
{
    // Clearing the flag forces the next UpdatePos to place the thumb even when the value is
    // unchanged.
    m_bPositionValid = FALSE;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    const int h = client.Height();
    int tw = m_thumb[0] != nullptr ? ImageWidth(m_thumb[0].get()) : kDefaultThumbSide;
    int th = m_thumb[0] != nullptr ? ImageHeight(m_thumb[0].get()) : kDefaultThumbSide;
    tw = std::min(tw, w);
    th = std::min(th, h);
    // Without a bar image the bar takes the thumb's breadth.
    if (IsHorizontal()) {
        const int barHeight = m_barNormal != nullptr ? ImageHeight(m_barNormal.get()) : th;
        // The bar is centred across the thumb's breadth: a thumb height of 20 and a bar height of
        // 6 give y0 = 7.
        const int y0 = std::max((th - barHeight) / 2, 0);
        m_rcBar = CRect(0, y0, w, y0 + barHeight);
        // The track runs between the thumb centres at either end, so a 200-pixel client with a
        // 10-pixel thumb gives a track from 5 to 195.
        m_rcTrack = CRect(tw / 2, 0, tw / 2 + w - tw, th);
        m_rcThumb = CRect(0, 0, tw, th);
    } else if (m_nOrientation == 0) {
        const int barWidth = m_barNormal != nullptr ? ImageWidth(m_barNormal.get()) : tw;
        const int x0 = std::max((tw - barWidth) / 2, 0);
        m_rcBar = CRect(x0, 0, x0 + barWidth, h);
        m_rcTrack = CRect(0, th / 2, tw, th / 2 + h - th);
        m_rcThumb = CRect(0, 0, tw, th);
    }
}

void CxSkinSlider::PlaceThumb(float fValue, BOOL bClampToZero)
{
    // An empty range has no mapping: the thumb rests at the minimum's end.
    const float range = static_cast<float>(m_nMaximum - m_nMinimum);
    if (IsHorizontal()) {
        const int width = m_rcThumb.Width();
        const float track = static_cast<float>(m_rcTrack.right - m_rcTrack.left);
        // Example: with track 5..195, range 0..100 and value 50, the offset is 95 and the thumb's
        // left edge is 95, centring it on 100.
        const int offset = HasRange() ? static_cast<int>(track * (fValue - m_nMinimum) / range) : 0;
        int left = m_rcTrack.left + offset - (width >> 1);
        if (bClampToZero) left = std::max(left, 0);
        m_rcThumb.left = left;
        m_rcThumb.right = left + width;
    } else {
        const int height = m_rcThumb.Height();
        const float track = static_cast<float>(m_rcTrack.bottom - m_rcTrack.top);
        // Vertical sliders grow upward: the maximum maps to the top of the track and an empty
        // range to its bottom.
        const int offset =
            HasRange() ? static_cast<int>(track * (m_nMaximum - fValue) / range) : static_cast<int>(track);
        int top = m_rcTrack.top + offset - (height >> 1);
        if (bClampToZero) top = std::max(top, 0);
        m_rcThumb.top = top;
        m_rcThumb.bottom = top + height;
    }
}

int CxSkinSlider::UpdatePos(float fValue, BOOL bRedraw)
{
    if (fValue < static_cast<float>(m_nMinimum)) fValue = static_cast<float>(m_nMinimum);
    if (fValue > static_cast<float>(m_nMaximum)) fValue = static_cast<float>(m_nMaximum);
    // A valid position is not moved by UpdatePos during a drag, and an unchanged value returns 0
    // without a redraw.
    if (m_bPositionValid && (m_bDragging || fValue == m_fPosition)) return 0;
    m_fPosition = fValue;
    m_bPositionValid = TRUE;
    PlaceThumb(fValue, FALSE);
    if (bRedraw) Invalidate(FALSE);
    return 1;
}

BOOL CxSkinSlider::IsTickValue(int nValue) const
{
    // Ticks and values are whole numbers here, so this test amounts to equality.
    return std::any_of(m_ticks.begin(), m_ticks.end(),
                       [nValue](int tick) { return std::fabs(static_cast<float>(tick - nValue)) < kTickTolerance; });
}

BOOL CxSkinSlider::Step(BOOL bUp)
{
    int step = 0;
    if (!m_ticks.empty()) {
        size_t nearest = 0;
        float best = std::fabs(m_ticks[0] - m_fPosition);
        for (size_t i = 1; i < m_ticks.size(); ++i) {
            const float d = std::fabs(m_ticks[i] - m_fPosition);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        // The step is the gap from the nearest tick to its neighbour: with ticks 0, 10, 30 at
        // position 12, it steps up by 20 and down by 10.
        if (bUp && nearest + 1 < m_ticks.size()) step = m_ticks[nearest + 1] - m_ticks[nearest];
        if (!bUp && nearest > 0) step = m_ticks[nearest] - m_ticks[nearest - 1];
    }
    if (step == 0) {
        step = m_nSmallChange;
        // With no usable tick gap, the small change is used, or else one percent of the range but
        // at least 1, so a range of 50 steps by 1.
        if (step < 1) step = std::max((m_nMaximum - m_nMinimum) / 100, 1);
    }
    float value = m_fPosition + static_cast<float>(bUp ? step : -step);
    value = std::clamp(value, static_cast<float>(m_nMinimum), static_cast<float>(std::max(m_nMaximum, m_nMinimum)));
    // A result of 0 from UpdatePos means nothing moved, so there is no tip and no notification.
    if (!UpdatePos(value, TRUE)) return FALSE;
    ShowTip();
    Notify(1);
    return TRUE;
}

BOOL CxSkinSlider::SnapToStep(int& nCandidate) const
{
    const int s = m_nSmallChange;
    // Without a small change, any candidate is taken as it is.
    if (s <= 0) {
        return TRUE;
    }
    float d = static_cast<float>(nCandidate) - m_fPosition;
    const float half = s / 2.0f;
    // Moves within half a step of the position are ignored, and longer ones are rounded to whole
    // steps. With s = 10 and position 20, candidate 27 gives d = 12 and value 30, while candidate
    // 24 is rejected.
    if (d > half) {
        d += half;
    } else if (d < -half) {
        d -= half;
    } else {
        return FALSE;
    }
    const float value = m_fPosition + static_cast<float>(s) * std::trunc(d / static_cast<float>(s));
    // With ticks, only a snapped value that is a tick is accepted.
    if (!m_ticks.empty() && !IsTickValue(static_cast<int>(value))) return FALSE;
    nCandidate = static_cast<int>(value);
    return TRUE;
}

void CxSkinSlider::Notify(int nFinal)
{
    if (m_pListener == nullptr) return;
    float position = m_fPosition;
    if (m_nValueScale > 1) position /= static_cast<float>(m_nValueScale);
    // nFinal is 0 while dragging and 1 after a step or a release.
    m_pListener->OnSliderChanged(GetName(), position, nFinal);
}

// --- value tip -----------------------------------------------------------------------------------

std::wstring CxSkinSlider::GetTipText() const
{
    const int rounded = static_cast<int>(std::lround(m_fPosition));
    // The tip shows the rounded stored value, divided by the scale when there is one: stored 1234
    // with scale 100 shows 12.34.
    if (m_nValueScale < 2) return FormatString(L"%d", rounded);
    return FormatString(m_scaleFormat.c_str(), static_cast<double>(static_cast<float>(rounded) / m_nValueScale));
}

void CxSkinSlider::ShowTip()
{
    if (!m_nShowTip) return;
    if (m_pTip == nullptr) {
        auto tip = std::make_unique<CIntelliTip>();
        // The tip window is created on first use; if creation fails, no tip is shown.
        if (!tip->Create(GetHostWnd())) return;
        m_pTip = std::move(tip);
    }
    m_pTip->SetText(GetTipText());
    const SIZE size = m_pTip->GetSize();
    CPoint anchor;
    if (IsHorizontal()) {
        anchor = CPoint(m_rcThumb.CenterPoint().x + size.cx / 2, m_rcThumb.top - size.cy - kTipGap);
    } else {
        anchor = CPoint(m_rcThumb.left - kTipGap, m_rcThumb.CenterPoint().y - size.cy / 2);
    }
    ClientToScreen(&anchor);
    m_pTip->SetAnchor(anchor);
    m_pTip->Show();
}

void CxSkinSlider::HideTip()
{
    if (!m_nShowTip || m_pTip == nullptr) return;
    m_pTip->Destroy();
    m_pTip.reset();
}

void CxSkinSlider::DestroyChildren()
{
    // Unlike HideTip, this releases the tip whatever the tip setting is.
    if (m_pTip != nullptr) m_pTip->Destroy();
    m_pTip.reset();
}

// --- paging ----------------------------------------------------------------------------------------

void CxSkinSlider::StartPageTimer()
{
    StopPageTimer();
    DWORD delay = 0;
    if (!::SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0)) delay = 0;
    // This uses the same mapping as the keyboard delay: settings 0..3 give 250 to 1000 ms before
    // the first repeat.
    delay = std::min<DWORD>(delay, kMaxKeyboardDelay);
    m_nPageTimerId =
        ControlTimers().StartTimer((delay + 1) * kPageDelayUnitMs, GetHostHwnd(), this, kSliderPageMessage);
    // State 1 means waiting out the first delay and 2 means repeating. State 0 means no timer,
    // including when StartTimer returns 0.
    m_nPageTimerState = m_nPageTimerId != 0 ? 1 : 0;
}

void CxSkinSlider::StopPageTimer()
{
    if (m_nPageTimerId != 0) ControlTimers().StopTimer(m_nPageTimerId);
    m_nPageTimerId = 0;
    m_nPageTimerState = 0;
}

LRESULT CxSkinSlider::OnLayerMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The host hands the posted lParam (the timer id) on as wParam; a tick of a stopped timer is stale.
    if (message != kSliderPageMessage || wParam == 0 || wParam != m_nPageTimerId) {
        return CxSkinCtrl::OnLayerMessage(message, wParam, lParam);
    }
    if (m_nPageTimerState == 1) {
        // The initial delay is over: repeat at the paging rate.
        ControlTimers().StopTimer(m_nPageTimerId);
        m_nPageTimerId = ControlTimers().StartTimer(kPageRepeatMs, GetHostHwnd(), this, kSliderPageMessage);
        m_nPageTimerState = m_nPageTimerId != 0 ? 2 : 0;
    }
    // Paging continues only while the left button is down; the first tick that finds it up stops
    // the timer.
    if (ControlTimers().IsLeftButtonDown()) {
        PageStep(m_pagePoint);
    } else {
        StopPageTimer();
    }
    return 0;
}

void CxSkinSlider::PageStep(CPoint point)
{
    BOOL changed = FALSE;
    if (!IsHorizontal()) {
        const int centre = m_rcThumb.CenterPoint().y;
        // The first step fixes the direction. A press above the thumb centre raises the value,
        // because the maximum is at the top.
        if (m_nPageDirection == kDirectionUndecided)
            m_nPageDirection = point.y < centre ? kDirectionUp : kDirectionDown;
        // Each further step needs the pointer still beyond the thumb edge in that direction, so
        // paging stops once the thumb reaches the pointer.
        if (m_nPageDirection == kDirectionUp && point.y <= m_rcThumb.top) changed = Step(TRUE);
        if (m_nPageDirection == kDirectionDown && point.y >= m_rcThumb.bottom) changed = Step(FALSE);
    } else {
        int left = m_rcThumb.left, right = m_rcThumb.right;
        if (HasRange()) {
            // When one value unit is wider than the thumb, the span is widened to one unit around
            // the thumb centre: a 190-pixel track with range 0..10 gives 19 pixels for a 10-pixel
            // thumb.
            const int unit = m_rcTrack.Width() / (m_nMaximum - m_nMinimum);
            if (unit > right - left) {
                const int centre = (left + right) / 2;
                left = centre - unit / 2;
                right = left + unit;
            }
        }
        if (m_nPageDirection == kDirectionUndecided) {
            // A press inside the span decides no direction, so no step is taken and paging stops.
            if (point.x >= right) m_nPageDirection = kDirectionUp;
            if (point.x < left) m_nPageDirection = kDirectionDown;
        }
        const int centre = (left + right) / 2;
        if (m_nPageDirection == kDirectionUp && point.x > centre) changed = Step(TRUE);
        if (m_nPageDirection == kDirectionDown && point.x < centre) changed = Step(FALSE);
    }
    // A step that changed nothing ends paging and sets the thumb to state 2, the same state a drag
    // shows.
    if (changed) return;
    StopPageTimer();
    m_nPageDirection = kDirectionUndecided;
    m_nThumbState = 2;
    ShowCursor(TRUE);
}

// --- mouse and keys ------------------------------------------------------------------------------------

CRect CxSkinSlider::ThumbHitArea() const
{
    CRect hit = m_rcThumb;
    if (IsHorizontal()) {
        // The thumb counts as hit only up to 5 pixels past the bar ends, even when its rectangle
        // sticks out further.
        hit.left = std::max(hit.left, m_rcBar.left - kThumbHitSlack);
        hit.right = std::min(hit.right, m_rcBar.right + kThumbHitSlack);
    } else {
        hit.top = std::max(hit.top, m_rcBar.top - kThumbHitSlack);
        hit.bottom = std::min(hit.bottom, m_rcBar.bottom + kThumbHitSlack);
    }
    return hit;
}

void CxSkinSlider::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!IsEnabled(TRUE) || !HasRange() || !m_bInteractive) return;
    const int track = IsHorizontal() ? m_rcTrack.Width() : m_rcTrack.Height();
    // halfUnit is minus half the pixels per value unit: 19 pixels per unit gives -9. Drag
    // subtracts it, so its truncating division lands on the nearest value.
    const int halfUnit = -((track / (m_nMaximum - m_nMinimum)) / 2);
    m_dragOffset = IsHorizontal() ? CPoint(halfUnit, 0) : CPoint(0, halfUnit);
    m_nPageDirection = kDirectionUndecided;
    CRect bar = m_rcBar;
    bar.InflateRect(kBarHitSlack, kBarHitSlack);
    // The thumb is tested first, so a press on the thumb where it overlaps the bar drags rather
    // than pages.
    if (ThumbHitArea().PtInRect(point)) {
        m_bDragging = TRUE;
        m_nThumbState = 2;
        ShowCursor(TRUE);
        Invalidate(FALSE);
    } else if (bar.PtInRect(point)) {
        ShowCursor(TRUE);
        m_pagePoint = point;
        // One page step happens at once, and the timer then repeats it.
        PageStep(point);
        StartPageTimer();
    }
    CLayerWnd::SetFocus();
    CxSkinCtrl::OnLButtonDown(nFlags, point);
}

void CxSkinSlider::Drag(CPoint point)
{
    int candidate = 0;
    if (IsHorizontal()) {
        const int length = m_rcTrack.right - m_rcTrack.left;
        if (length <= 0 || !HasRange()) return;
        const int x = std::clamp(static_cast<int>(point.x - m_dragOffset.x), static_cast<int>(m_rcTrack.left),
                                 static_cast<int>(m_rcTrack.right));
        // Example: with track 5..195, range 0..10, offset -9 and pointer x 72, x becomes 81 and
        // the candidate is 760 / 190 = 4, the value nearest the pointer.
        candidate = m_nMinimum + (m_nMaximum - m_nMinimum) * (x - m_rcTrack.left) / length;
    } else {
        const int length = m_rcTrack.bottom - m_rcTrack.top;
        if (length <= 0 || !HasRange()) return;
        const int y = std::clamp(static_cast<int>(point.y - m_dragOffset.y), static_cast<int>(m_rcTrack.top),
                                 static_cast<int>(m_rcTrack.bottom));
        candidate = m_nMaximum - (m_nMaximum - m_nMinimum) * (y - m_rcTrack.top) / length;
    }
    BOOL changed = FALSE;
    // Drag skips UpdatePos, which refuses moves while dragging, and places the thumb itself,
    // clamped so it does not start left of or above 0.
    if (SnapToStep(candidate) && static_cast<float>(candidate) != m_fPosition) {
        m_fPosition = static_cast<float>(candidate);
        PlaceThumb(m_fPosition, TRUE);
        changed = TRUE;
    }
    m_nThumbState = 2;
    Invalidate(FALSE);
    ShowTip();
    // Drag notifications are not final; OnLButtonUp sends the final one.
    if (changed) Notify(0);
}

void CxSkinSlider::OnMouseMove(UINT nFlags, CPoint point)
{
    if (nFlags & MK_LBUTTON) {
        if (m_bDragging) {
            Drag(point);
            return;
        }
        // Paging follows the pointer.
        m_pagePoint = point;
        CLayerWnd::OnMouseMove(nFlags, point);
        return;
    }
    const CRect hit = ThumbHitArea();
    if (hit.PtInRect(point) && m_bShowThumb) {
        ShowCursor(TRUE);
        // The tip is refreshed only after the pointer moves more than one pixel from where it was
        // last shown.
        if (m_nShowTip && (std::abs(point.x - m_tipPoint.x) > kTipMoveThreshold ||
                           std::abs(point.y - m_tipPoint.y) > kTipMoveThreshold)) {
            m_tipPoint = point;
            ShowTip();
        }
    } else {
        ShowCursor(FALSE);
        HideTip();
    }
    int state = m_nThumbState;
    // The thumb state becomes 1 over the thumb and 0 off the bar, and stays unchanged on the bar
    // outside the thumb.
    if (hit.PtInRect(point)) {
        state = 1;
    } else if (!m_rcBar.PtInRect(point)) {
        state = 0;
    }
    if (state != m_nThumbState) {
        m_nThumbState = state;
        Invalidate(FALSE);
    }
}

void CxSkinSlider::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!IsEnabled(TRUE)) return;
    StopPageTimer();
    if (m_nThumbState != 0) {
        m_nThumbState = 0;
        Invalidate(FALSE);
    }
    if (m_bDragging) {
        m_bDragging = FALSE;
        Notify(1);
        // The final notification may remove this control, so nothing more touches it once it is no
        // longer live.
        if (!IsLiveLayer(this)) return;
    } else {
        m_nPageDirection = kDirectionUndecided;
    }
    ShowCursor(FALSE);
    CLayerWnd::OnLButtonUp(nFlags, point);
}

LRESULT CxSkinSlider::OnMouseLeave()
{
    StopPageTimer();
    HideTip();
    ShowCursor(FALSE);
    // Leaving ends a drag without a final notification.
    m_bDragging = FALSE;
    return CLayerWnd::OnMouseLeave();
}

void CxSkinSlider::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (!IsEnabled(TRUE) || !m_bInteractive || !HasRange()) return;
    BOOL changed = FALSE;
    if (nChar == VK_LEFT || nChar == VK_DOWN) {
        changed = Step(FALSE);
    } else if (nChar == VK_UP || nChar == VK_RIGHT) {
        changed = Step(TRUE);
    } else {
        return;
    }
    // Step shows the tip, and a key change hides it again.
    if (changed) HideTip();
}

// --- creation and drawing ------------------------------------------------------------------------------

BOOL CxSkinSlider::Create()
{
    const CRect rect(m_nPresetLeft, m_nPresetTop, m_nPresetLeft + m_nPresetWidth, m_nPresetTop + m_nPresetHeight);
    const BOOL created = Create(rect, GetParent(), m_nPresetId);
    m_pListener = FindHandler();
    // A range and position given before Create are in unscaled units and are multiplied by the
    // scale once here.
    if (m_nValueScale > 1) {
        m_nMinimum *= static_cast<int>(m_nValueScale);
        m_nMaximum *= static_cast<int>(m_nValueScale);
        m_fPosition *= static_cast<float>(m_nValueScale);
    }
    // A slider whose images are missing still lays out and draws what it has.
    Layout();
    UpdateToolTip();
    // Layout cleared the valid flag, so this places the thumb for the stored position.
    UpdatePos(m_fPosition, FALSE);
    return created;
}

void CxSkinSlider::Draw(CDC* pDC, const RECT* pClip)
{
    if (pDC == nullptr) return;
    PreDraw(pDC, pClip);
    Graphics graphics(pDC->GetSafeHdc());
    ApplyTransform(&graphics);
    const BOOL enabled = IsEnabled(TRUE);
    ImageAttributes grey;
    SetGreyMatrix(grey, kGreyHalfOpaque, ColorAdjustTypeBitmap);
    ImageAttributes* attributes = nullptr;

    Bitmap* bar = m_barNormal.get();
    // When disabled, the disabled bar image is used if there is one; otherwise the normal bar is
    // greyed, and the same grey attributes then apply to the thumb.
    if (!enabled) {
        if (m_barDisable != nullptr) {
            bar = m_barDisable.get();
        } else {
            attributes = &grey;
        }
    }
    if (bar != nullptr) DrawWhole(graphics, bar, m_rcBar, attributes);

    if (enabled && m_barColor != nullptr && HasRange()) {
        // f is the filled fraction: position 25 in 0..100 gives 0.25.
        const float f =
            std::clamp((m_fPosition - m_nMinimum) / static_cast<float>(m_nMaximum - m_nMinimum), 0.0f, 1.0f);
        const int iw = ImageWidth(m_barColor.get());
        const int ih = ImageHeight(m_barColor.get());
        if (IsHorizontal()) {
            // The left part of the colour image fills the bar: a bar 202 pixels wide with f = 0.5
            // draws 100 pixels taken from the image's left half.
            const int length = static_cast<int>((m_rcBar.Width() - 2) * f);
            if (length > 1) {
                graphics.DrawImage(m_barColor.get(),
                                   Rect(m_rcBar.left + 1, m_rcBar.top + (m_rcBar.Height() - ih) / 2 + 1, length, ih), 0,
                                   0, static_cast<int>(iw * f), ih, UnitPixel, nullptr);
            }
        } else {
            const int length = static_cast<int>((m_rcBar.Height() - 2) * f);
            if (length > 1) {
                // Vertically, the fill grows from the bottom and uses the lower part of the image.
                const int sourceHeight = static_cast<int>(ih * f);
                graphics.DrawImage(
                    m_barColor.get(),
                    Rect(m_rcBar.left + (m_rcBar.Width() - iw) / 2 + 1, m_rcBar.bottom - length - 1, iw, length), 0,
                    ih - sourceHeight - 1, iw, sourceHeight, UnitPixel, nullptr);
            }
        }
    }

    if (m_bShowThumb) {
        // The enabled thumb image is picked by m_nThumbState, clamped to 0..2. A missing or empty
        // image falls back to image 0.
        Bitmap* thumb = enabled ? m_thumb[std::clamp(m_nThumbState, 0, 2)].get() : m_thumbDisable.get();
        if (thumb == nullptr || thumb->GetWidth() == 0 || thumb->GetHeight() == 0) thumb = m_thumb[0].get();
        if (thumb != nullptr) DrawWhole(graphics, thumb, m_rcThumb, attributes);
    }
    graphics.ResetTransform();
}
