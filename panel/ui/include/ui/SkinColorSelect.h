#pragma once
// A hue-saturation-luminance colour chooser with a fixed layout: a hue/saturation field, a
// luminance bar beside it and a swatch of the chosen colour, drawn pixel by pixel into an
// off-screen canvas over an optional background image. Hue, saturation and luminance use a
// 0 to 240 scale; every change reaches the handler as a COLORREF.
#include <memory>
#include <string>
#include <vector>

#include "ui/SkinCtrl.h"

class IxSkinColorSelectListener;

class IxSkinColorSelect {
public:
    // The background image; throws when it does not load (an empty path included).
    virtual BOOL SetSkin(const std::wstring& path) = 0;

protected:
    ~IxSkinColorSelect() = default;
};

class CxSkinColorSelect : public CxSkinCtrl, public IxSkinColorSelect {
public:
    static constexpr RECT kField{0, 3, 177, 177};
    static constexpr int kBarX = 190;
    static constexpr int kBarTop = 3;
    static constexpr RECT kBar{kBarX, kBarTop, kBarX + 10, kBarTop + 174};

    CxSkinColorSelect();
    ~CxSkinColorSelect() override;

    BOOL SetSkin(const std::wstring& path) override;

    // --- layer and skin object -------------------------------------------------------------------
    using CxSkinCtrl::Create;
    BOOL Create() override;
    void Draw(CDC* pDC, const RECT* pClip) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    // Copies the background cache to (0, 0) of pDC; FALSE without one.
    virtual BOOL DrawBackgroundCache(CDC* pDC);

    // --- colour arithmetic on the 0..240 scale ----------------------------------------------------
    static COLORREF HslToRgb(double h, double s, double l);
    // Hue, saturation and luminance, each 0..240.
    static void RgbToHsl(COLORREF color, double& h, double& s, double& l);

    // --- state, for tests ------------------------------------------------------------------------------
    COLORREF GetColor() const { return m_color; }
    BYTE GetHue() const { return m_hue; }
    BYTE GetSaturation() const { return m_saturation; }
    BYTE GetLuminance() const { return m_luminance; }
    POINT GetPickPoint() const { return m_pickPoint; }
    int GetLuminanceMarker() const { return m_nLuminanceMarker; }
    BOOL IsDragging() const { return m_bDragField || m_bDragLuminance; }

private:
    void ChooseInField(CPoint point);
    void ChooseInBar(int y);
    void Notify(int nFinal);
    void PaintCanvas();
    void SetCanvasPixel(int x, int y, COLORREF color);

    IxSkinColorSelectListener* m_pListener = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> m_content;
    std::vector<Gdiplus::ARGB> m_canvasPixels;
    std::unique_ptr<Gdiplus::Bitmap> m_canvas;
    CSize m_canvasSize;
    // A neutral grey with the cross and the luminance marker in the middle until the user
    // chooses (nothing outside sets a colour).
    POINT m_pickPoint{88, 90};
    int m_nLuminanceMarker = 87;
    COLORREF m_color = 0x007F7F7F;
    BYTE m_hue = 120;
    BYTE m_saturation = 0;
    BYTE m_luminance = 120;
    BOOL m_bDragLuminance = FALSE;
    BOOL m_bDragField = FALSE;
};
