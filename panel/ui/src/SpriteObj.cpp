/*
 * Implements CBaseObj, a GDI+ sprite with up to kStateCount state images and an optional overlay,
 * placed by its centre point. setSkinImages loads the images and takes the sprite's size from the
 * normal image. SetCenter and UpdateRect keep m_rect centred on m_centre, and Draw picks the image
 * for the current state and greys it when disabled. A tooltip given to SetToolTip is registered
 * with the host dialog's CxSkinToolTip under id 0, and the destructor removes it again.
 */
#include "ui/SpriteObj.h"

#include <windows.h>
#include <gdiplus.h>

#include "base/Helpers.h"
#include "ui/SkinControlsException.h"
#include "ui/SkinDialog.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinToolTip.h"

using namespace Gdiplus;

namespace {

// Returns null when the host layer is not a CxSkinDialog, so a sprite outside a skin dialog gets
// no tooltip.
CxSkinToolTip* HostToolTipOf(const CLayerWnd* layer)
{
    auto* dialog = dynamic_cast<CxSkinDialog*>(layer->GetHostLayer());
    return dialog != nullptr ? dialog->GetToolTip() : nullptr;
}

}  // namespace

CBaseObj::CBaseObj() = default;

CBaseObj::~CBaseObj()
{
    if (!m_toolTip.empty()) {
        if (CxSkinToolTip* tip = HostToolTipOf(this)) tip->RemoveTool(this, 0);
    }
    ReleaseImages();
}

BOOL CBaseObj::Create(CLayerWnd* pOwner, int nId, POINT centre)
{
    m_bSpriteVisible = TRUE;
    m_nSpriteId = nId;
    m_nId = nId;
    m_centre = POINT{centre.x + 1, centre.y};  // differs, so SetCenter recomputes
    SetCenter(centre);
    m_pParent = pOwner;
    m_bCreated = TRUE;
    return TRUE;
}

// Without a normal image, returns 0 and changes nothing. Otherwise all images are replaced, and a
// missing optional image stays empty so Draw uses the normal one. A failed load throws a
// heap-allocated CxSkinControlsException and keeps the images loaded before it.
int CBaseObj::setSkinImages(const std::wstring& normal, const std::wstring& second, const std::wstring& third,
                            const std::wstring& fourth, const std::wstring& overlay, POINT overlayOffset)
{
    if (!IsPresent(normal)) return 0;
    const std::wstring paths[kStateCount] = {normal, second, third, fourth};
    for (int i = 0; i < kStateCount; ++i)
        m_imagePaths[i] = paths[i];
    m_overlayPath = overlay;
    m_overlayOffset = overlayOffset;
    ReleaseImages();
    m_images[0].reset(LoadImageFile(normal));
    if (!m_images[0]) {
        throw new CxSkinControlsException(
            FormatString(L"CBaseObj::setSkinImages: failed to load normal image (%s)!", normal.c_str()));
    }
    for (int i = 1; i < kStateCount; ++i) {
        if (!IsPresent(paths[i])) continue;
        m_images[i].reset(LoadImageFile(paths[i]));
        if (!m_images[i]) {
            throw new CxSkinControlsException(
                FormatString(L"CBaseObj::setSkinImages: failed to load image(%d) (%s)!", i, paths[i].c_str()));
        }
    }
    m_size = SIZE{static_cast<LONG>(m_images[0]->GetWidth()), static_cast<LONG>(m_images[0]->GetHeight())};
    // A negative centre coordinate means no centre was given, so the image's middle is used: a
    // 40x20 image gets the centre (20, 10).
    if (m_centre.x < 0 || m_centre.y < 0) m_centre = POINT{m_size.cx / 2, m_size.cy / 2};
    if (IsPresent(overlay)) {
        m_overlay.reset(LoadImageFile(overlay));
        if (!m_overlay) throw new CxSkinControlsException(overlay);
    }
    UpdateRect();
    return 1;
}

void CBaseObj::UpdateRect()
{
    // Example: centre (20, 10) with size 40x20 gives the rect (0, 0, 40, 20); an odd size loses
    // its half pixel on the right and bottom.
    const LONG left = m_centre.x - m_size.cx / 2;
    const LONG top = m_centre.y - m_size.cy / 2;
    m_rect = CRect(left, top, left + m_size.cx, top + m_size.cy);
}

void CBaseObj::SetCenter(POINT centre)
{
    if (centre.x == m_centre.x && centre.y == m_centre.y) return;
    m_centre = centre;
    UpdateRect();
}

// An invisible or disabled sprite is never hit; otherwise the result is nonzero when m_rect holds
// the point.
int CBaseObj::HitTest(POINT point) const
{
    if (!m_bSpriteVisible || m_nState == kStateDisabled) return 0;
    return m_rect.PtInRect(point);
}

void CBaseObj::SetToolTip(const std::wstring& text)
{
    // An empty text is ignored, so a tooltip cannot be cleared through this call.
    if (text.empty()) return;
    m_toolTip = text;
    if (CxSkinToolTip* tip = HostToolTipOf(this)) tip->AddTool(this, m_toolTip.c_str(), nullptr, 0);
}

void CBaseObj::Draw(Graphics* pGraphics)
{
    if (pGraphics == nullptr || !m_bSpriteVisible) return;
    // A state that is out of range or has no image of its own draws the normal image.
    Bitmap* image =
        m_nState >= 0 && m_nState < kStateCount && m_images[m_nState] ? m_images[m_nState].get() : m_images[0].get();
    if (image != nullptr) DrawImageMode(pGraphics, image, m_rect, 0, 0, m_nState == kStateDisabled);
    if (!m_overlay) return;
    const int ow = static_cast<int>(m_overlay->GetWidth());
    const int oh = static_cast<int>(m_overlay->GetHeight());
    // A negative offset centres the overlay on that axis; otherwise the offset is measured from
    // the sprite's top-left corner. Example: a 40-wide sprite at left 0 with a 10-wide overlay
    // centres it at x = 15.
    const int x = m_overlayOffset.x < 0 ? m_rect.left + (m_rect.Width() - ow) / 2 : m_rect.left + m_overlayOffset.x;
    const int y = m_overlayOffset.y < 0 ? m_rect.top + (m_rect.Height() - oh) / 2 : m_rect.top + m_overlayOffset.y;
    if (m_nState != kStateDisabled) {
        pGraphics->DrawImage(m_overlay.get(), x, y, ow, oh);
    } else {
        ImageAttributes grey;
        SetGreyMatrix(grey, kGreyOpaque, ColorAdjustTypeBitmap);
        pGraphics->DrawImage(m_overlay.get(), Rect(x, y, ow, oh), 0, 0, ow, oh, UnitPixel, &grey);
    }
}

void CBaseObj::ReleaseImages()
{
    for (auto& image : m_images)
        image.reset();
    m_overlay.reset();
}
