#pragma once
// A small movable picture positioned by its centre (the virtual-speaker panel's head and
// speakers): a picture per state, an optional overlay and a tooltip. It is a layer so that the
// host's hover and tooltip machinery can address it, but it is no child of its owner: the
// owner draws it and tests it.
#include <memory>
#include <string>

#include "ui/LayerWnd.h"

namespace Gdiplus {
class Bitmap;
class Graphics;
}  // namespace Gdiplus

class CBaseObj : public CLayerWnd {
public:
    static constexpr int kStateNormal = 0;
    static constexpr int kStateDisabled = 2;
    static constexpr int kStateCount = 4;

    CBaseObj();
    // Removes its tool from the host's tooltip window and releases the images.
    ~CBaseObj() override;

    // The owner becomes the parent layer (the sprite is not entered in its children).
    BOOL Create(CLayerWnd* pOwner, int nId, POINT centre);
    // Paths "" and "Null" are absent. 0 and nothing changed without a normal path; throws when
    // a present image does not load (the images loaded so far stay).
    int setSkinImages(const std::wstring& normal, const std::wstring& second, const std::wstring& third,
                      const std::wstring& fourth, const std::wstring& overlay, POINT overlayOffset);
    void SetCenter(POINT centre);
    POINT GetCenter() const { return m_centre; }
    RECT GetRect() const { return m_rect; }
    int GetId() const { return m_nSpriteId; }
    void SetState(int nState) { m_nState = nState; }
    int GetState() const { return m_nState; }
    void SetVisible(BOOL bVisible) { m_bSpriteVisible = bVisible; }
    // The point is in the owner's coordinates; never hit while hidden or disabled.
    int HitTest(POINT point) const;
    void SetToolTip(const std::wstring& text);
    const std::wstring& GetToolTip() const { return m_toolTip; }
    using CLayerWnd::Draw;
    void Draw(Gdiplus::Graphics* pGraphics);
    void ReleaseImages();

    void GetWindowRect(LPRECT lpRect) const override { *lpRect = m_rect; }

private:
    static bool IsPresent(const std::wstring& path) { return !path.empty() && path != L"Null"; }
    void UpdateRect();

    int m_nSpriteId = 0;
    BOOL m_bSpriteVisible = FALSE;
    int m_nState = kStateNormal;
    std::unique_ptr<Gdiplus::Bitmap> m_images[kStateCount];
    std::wstring m_imagePaths[kStateCount];
    std::unique_ptr<Gdiplus::Bitmap> m_overlay;
    std::wstring m_overlayPath;
    POINT m_overlayOffset{0, 0};
    POINT m_centre{0, 0};
    SIZE m_size{0, 0};
    std::wstring m_toolTip;
};
