#pragma once
// The common base of every control: a layer, a skin object and the control interface with
// the attributes all controls share. Setters that reject a value throw CxSkinControlsException.
#include <windows.h>
#include <gdiplus.h>

#include <string>

#include "ui/LayerBuffer.h"
#include "ui/LayerWnd.h"
#include "ui/SkinControlsException.h"
#include "ui/SkinObject.h"

class CxSkinToolTip;

// The control interface handlers and markup elements use on any control. With a redraw
// flag set the control is invalidated after the change.
class IxSkinCtrl {
public:
    virtual BOOL Create(const RECT& rect, CLayerWnd* pParent, int nId) = 0;
    virtual void Draw(CDC* pDC, const RECT* pClip) = 0;
    // Copies what lies under the control in pDC into the control's background cache.
    virtual BOOL SaveBackground(CDC* pDC) = 0;
    virtual BOOL IsContainer() const = 0;
    virtual void Invalidate(BOOL bErase) = 0;
    virtual void UpdateToolTip() = 0;
    virtual void SetRotateAngle(double dDegrees, BOOL bRedraw) = 0;
    virtual void SetScale(double dScaleX, double dScaleY, BOOL bRedraw) = 0;
    virtual void SetName(const std::wstring& name) = 0;
    virtual std::wstring GetName() const = 0;
    virtual void SetLeft(int x) = 0;
    virtual void SetTop(int y) = 0;
    virtual void SetWidth(int nWidth) = 0;
    virtual void SetHeight(int nHeight) = 0;
    virtual void SetText(const std::wstring& text) = 0;
    virtual void SetBackgroundColor(Gdiplus::ARGB color) = 0;
    virtual void SetTextColor(Gdiplus::ARGB color) = 0;
    virtual void SetDisabledTextColor(Gdiplus::ARGB color) = 0;
    virtual void SetFontSize(int nFontSize) = 0;
    virtual void SetFontStyle(int nStyle) = 0;
    virtual void SetFontFamily(const std::wstring& face) = 0;
    virtual void SetTag(const std::wstring& tag) = 0;
    virtual std::wstring GetTag() const = 0;
    virtual void SetToolTipText(const std::wstring& text) = 0;
    virtual void SetTransparency(int nPercent) = 0;
    virtual void SetTextHAlign(int nAlign) = 0;
    virtual void SetTextVAlign(int nAlign) = 0;
    virtual void SetScaleX(double dScaleX) = 0;
    virtual void SetScaleY(double dScaleY) = 0;
    // IDC_ARROW selects the shared arrow; other ids load from the system or the program.
    virtual void SetCursor(LPCWSTR lpszCursorId, BOOL bSystemCursor) = 0;
    virtual void SetFreeze(BOOL bFrozen) = 0;
    virtual void EnableWindow(BOOL bEnable, BOOL bRedraw) = 0;
    // A wedge clip of A degrees opening upward from the bottom centre; 180 or more: no clip.
    virtual void SetSectorAngle(int nDegrees, BOOL bRedraw) = 0;

protected:
    ~IxSkinCtrl() = default;
};

class CxSkinCtrl : public CLayerWnd, public CxSkinObject, public virtual IxSkinCtrl {
    DECLARE_DYNAMIC(CxSkinCtrl)
public:
    CxSkinCtrl();
    ~CxSkinCtrl() override;

    // --- layer operations --------------------------------------------------------------
    BOOL Create(const RECT& rect, CLayerWnd* pParent, int nId) override;
    void Draw(CDC* pDC, const RECT* pClip) override;
    void GetDrawRect(LPRECT lpRect) const override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    BOOL HitTest(CPoint point) const override;
    BOOL IsContainer() const override;

    // --- added operations ----------------------------------------------------------------
    void Invalidate(BOOL bErase) override;
    // A new control of the same class with the attributes copied; none here.
    virtual CxSkinCtrl* Clone();
    virtual void CopyTo(CxSkinCtrl* pOther);
    // Called at the start of a control's Draw; does nothing.
    virtual void PreDraw(CDC* pDC, const RECT* pClip);
    virtual void ShowCursor(BOOL bShow);

    // --- IxSkinCtrl ------------------------------------------------------------------------
    BOOL SaveBackground(CDC* pDC) override;
    void UpdateToolTip() override;
    void SetRotateAngle(double dDegrees, BOOL bRedraw) override;
    void SetScale(double dScaleX, double dScaleY, BOOL bRedraw) override;
    void SetName(const std::wstring& name) override { m_name = name; }
    std::wstring GetName() const override { return m_name; }
    void SetLeft(int x) override { m_nPresetLeft = x; }
    void SetTop(int y) override { m_nPresetTop = y; }
    void SetWidth(int nWidth) override { m_nPresetWidth = nWidth; }
    void SetHeight(int nHeight) override { m_nPresetHeight = nHeight; }
    void SetText(const std::wstring& text) override { m_text = text; }
    void SetBackgroundColor(Gdiplus::ARGB color) override;
    void SetTextColor(Gdiplus::ARGB color) override { m_textColor = color; }
    void SetDisabledTextColor(Gdiplus::ARGB color) override { m_disabledTextColor = color; }
    void SetFontSize(int nFontSize) override;
    void SetFontStyle(int nStyle) override { m_nFontStyle = nStyle; }
    void SetFontFamily(const std::wstring& face) override { m_fontFamily = face; }
    void SetTag(const std::wstring& tag) override { m_tag = tag; }
    std::wstring GetTag() const override { return m_tag; }
    void SetToolTipText(const std::wstring& text) override { m_toolTipText = text; }
    void SetTransparency(int nPercent) override { m_nTransparency = nPercent; }
    void SetTextHAlign(int nAlign) override { m_nTextHAlign = nAlign; }
    void SetTextVAlign(int nAlign) override { m_nTextVAlign = nAlign; }
    void SetScaleX(double dScaleX) override { m_dScaleX = dScaleX; }
    void SetScaleY(double dScaleY) override { m_dScaleY = dScaleY; }
    void SetCursor(LPCWSTR lpszCursorId, BOOL bSystemCursor) override;
    void SetFreeze(BOOL bFrozen) override { m_bFrozen = bFrozen; }
    void EnableWindow(BOOL bEnable, BOOL bRedraw) override;
    void SetSectorAngle(int nDegrees, BOOL bRedraw) override;

    // --- IxSkinObject ----------------------------------------------------------------------
    BOOL Create() override;
    std::wstring GetTypeName() override { return L"control"; }
    void SetId(int nId) override { m_nPresetId = nId; }
    void SetParent(IxSkinObject* pParent) override;

    // --- transform, sector clip and text measure ---------------------------------------------
    BOOL IsTransformed() const;
    // Recomputes the transform and makes the layer rectangle the transformed bounding box.
    void RebuildTransform(BOOL bRedraw);
    // Prepares GDI+ graphics for the control's drawing in its own coordinates.
    void ApplyTransform(Gdiplus::Graphics* pGraphics) const;
    // The text's size in the control's font; (0, 0) for an empty text or without a host.
    SIZE MeasureText() const;
    // The preset size becomes the text's size; the layer keeps its top-left corner.
    void SizeToContent();
    // Replaces this control's text in the host dialog's tooltip window.
    void SetToolTipTextOfTool(const std::wstring& text);
    // The host dialog's tooltip window, or none.
    CxSkinToolTip* GetHostToolTip() const;

    // --- accessors -------------------------------------------------------------------------
    int GetPresetId() const { return m_nPresetId; }
    CRect GetPresetRect() const;
    const std::wstring& GetText() const { return m_text; }
    const std::wstring& GetToolTipText() const { return m_toolTipText; }
    const std::wstring& GetToolTipKey() const { return m_toolTipKey; }
    void SetToolTipKey(const std::wstring& key) { m_toolTipKey = key; }
    double GetRotateAngle() const { return m_dRotation; }
    double GetScaleX() const { return m_dScaleX; }
    double GetScaleY() const { return m_dScaleY; }
    void SetSkew(double dSkewX, double dSkewY)
    {
        m_dSkewX = dSkewX;
        m_dSkewY = dSkewY;
    }
    void SetTransformOrigin(double dOriginX, double dOriginY)
    {
        m_dOriginX = dOriginX;
        m_dOriginY = dOriginY;
    }
    int GetTransparency() const { return m_nTransparency; }
    Gdiplus::GraphicsPath* GetSectorClip() const { return m_pSectorClip; }
    int GetSectorAngle() const { return m_nSectorAngle; }
    HCURSOR GetCursor() const { return m_hCursor; }
    BOOL IsFrozen() const { return m_bFrozen; }
    BOOL HasBackgroundFill() const { return m_bBackgroundFill; }
    Gdiplus::ARGB GetBackgroundColor() const { return m_backgroundColor; }
    Gdiplus::ARGB GetTextColor() const { return m_textColor; }
    Gdiplus::ARGB GetDisabledTextColor() const { return m_disabledTextColor; }
    double GetFontSize() const { return m_dFontSize; }
    const std::wstring& GetFontFamily() const { return m_fontFamily; }
    int GetFontStyle() const { return m_nFontStyle; }
    int GetTextHAlign() const { return m_nTextHAlign; }
    int GetTextVAlign() const { return m_nTextVAlign; }
    void SetMinSize(int nWidth, int nHeight)
    {
        m_nMinWidth = nWidth;
        m_nMinHeight = nHeight;
    }
    BOOL IsAutoSize() const { return m_bAutoSize; }
    void SetAutoSize(BOOL bAutoSize) { m_bAutoSize = bAutoSize; }
    // Whether a language switch translates the text again: off for a text that was not a
    // language key when the markup set it.
    BOOL IsTextRetranslated() const { return m_bTextRetranslated; }
    void SetTextRetranslated(BOOL bOn) { m_bTextRetranslated = bOn; }
    // The language key the text was translated from, kept so that a language switch
    // translates that key again: two keys may share a text in one language only.
    const std::wstring& GetTextKey() const { return m_textKey; }
    void SetTextKey(const std::wstring& key) { m_textKey = key; }
    CLayerBuffer& GetBackgroundCache() { return m_backgroundCache; }

    // The process-wide default face: "Tahoma", or the system's "MS Shell Dlg 2" substitute.
    static const std::wstring& DefaultFontFace();

protected:
    int m_nPresetId = 1;
    std::wstring m_name;
    int m_nPresetLeft = 0;
    int m_nPresetTop = 0;
    int m_nPresetWidth = 0;
    int m_nPresetHeight = 0;
    Gdiplus::Matrix* m_pTransform = nullptr;
    double m_dRotation = 0;
    double m_dScaleX = 1.0;
    double m_dScaleY = 1.0;
    double m_dSkewX = 0;
    double m_dSkewY = 0;
    double m_dOriginX = 0.5;
    double m_dOriginY = 0.5;
    int m_nTransparency = 0;
    Gdiplus::GraphicsPath* m_pSectorClip = nullptr;
    int m_nSectorAngle = 361;
    HCURSOR m_hCursor = nullptr;
    BOOL m_bCursorShown = FALSE;
    std::wstring m_toolTipText;
    std::wstring m_toolTipKey;
    std::wstring m_textKey;
    std::wstring m_tag;
    std::wstring m_text;
    int m_nMinWidth = 0;
    int m_nMinHeight = 0;
    BOOL m_bAutoSize = FALSE;
    BOOL m_bTextRetranslated = TRUE;
    BOOL m_bFrozen = FALSE;
    BOOL m_bBackgroundFill = FALSE;
    Gdiplus::ARGB m_backgroundColor = 0xFF000000;
    Gdiplus::ARGB m_textColor = 0xFFD3D3D3;
    Gdiplus::ARGB m_disabledTextColor = 0xFF808080;
    double m_dFontSize = 10.0;
    std::wstring m_fontFamily;
    int m_nFontStyle = 0;
    int m_nTextHAlign = 1;
    int m_nTextVAlign = 1;
    CLayerBuffer m_backgroundCache;
};
