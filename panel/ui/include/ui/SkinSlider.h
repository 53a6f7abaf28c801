#pragma once
// The skinned slider and progress bar: a bar image, an optional fill image up to the value
// and a thumb with normal, hover, pressed and disabled looks. The value is an integer range
// with a floating-point position; a value scale lets markup give fractional steps. Clicks on
// the bar page toward the pointer with auto-repeat, the thumb can be dragged, arrow keys
// step, and a small popup shows the value. Every user change is reported to the handler.
#include <memory>
#include <string>
#include <vector>

#include "ui/SkinCtrl.h"

class CIntelliTip;
class IxSkinSliderListener;

class IxSkinSlider {
public:
    // 0 vertical (maximum at the top), 1 horizontal (maximum at the right).
    virtual void SetOrientation(int nOrientation) = 0;
    // 0 slider, 1 progress bar (no thumb, no input).
    virtual void SetType(int nType) = 0;
    // Image setters: an empty path changes nothing; one that fails to load throws.
    virtual void SetBarNormalImage(const std::wstring& path) = 0;
    virtual void SetBarColorImage(const std::wstring& path) = 0;
    virtual void SetBarDisableImage(const std::wstring& path) = 0;
    virtual void SetThumbNormalImage(const std::wstring& path) = 0;
    virtual void SetThumbOverImage(const std::wstring& path) = 0;
    virtual void SetThumbDownImage(const std::wstring& path) = 0;
    virtual void SetThumbDisableImage(const std::wstring& path) = 0;
    virtual int IsEnabled() = 0;
    virtual void EnableWindow(int nEnable) = 0;
    virtual void SetMaximum(int nMaximum) = 0;
    virtual void SetMinimum(int nMinimum) = 0;
    // Scaled by the value scale; 1 when the position changed. Never notifies.
    virtual int SetPos(float fPos, int nRedraw) = 0;
    virtual int GetMaximum() = 0;
    virtual int GetMinimum() = 0;
    // The stored position in scaled units.
    virtual float GetPos() = 0;
    virtual int GetSmallChange() = 0;
    virtual void SetSmallChange(int nSmallChange) = 0;
    // Appends allowed values.
    virtual void AddTicks(std::vector<int> ticks) = 0;
    virtual void ShowValueTip(int nShow) = 0;

protected:
    ~IxSkinSlider() = default;
};

class CxSkinSlider : public CxSkinCtrl, public IxSkinSlider {
    DECLARE_DYNAMIC(CxSkinSlider)
public:
    static constexpr float kNoPosition = -10000.0f;

    CxSkinSlider();
    ~CxSkinSlider() override;

    // --- IxSkinSlider --------------------------------------------------------------------------
    void SetOrientation(int nOrientation) override { m_nOrientation = static_cast<UINT>(nOrientation); }
    void SetType(int nType) override;
    void SetBarNormalImage(const std::wstring& path) override { SetSkinImage(m_barNormal, path); }
    void SetBarColorImage(const std::wstring& path) override { SetSkinImage(m_barColor, path); }
    void SetBarDisableImage(const std::wstring& path) override { SetSkinImage(m_barDisable, path); }
    void SetThumbNormalImage(const std::wstring& path) override { SetSkinImage(m_thumb[0], path); }
    void SetThumbOverImage(const std::wstring& path) override { SetSkinImage(m_thumb[1], path); }
    void SetThumbDownImage(const std::wstring& path) override { SetSkinImage(m_thumb[2], path); }
    void SetThumbDisableImage(const std::wstring& path) override { SetSkinImage(m_thumbDisable, path); }
    using CLayerWnd::IsEnabled;
    int IsEnabled() override { return CLayerWnd::IsEnabled(TRUE); }
    using CxSkinCtrl::EnableWindow;
    void EnableWindow(int nEnable) override;
    void SetMaximum(int nMaximum) override { m_nMaximum = nMaximum; }
    void SetMinimum(int nMinimum) override { m_nMinimum = nMinimum; }
    int SetPos(float fPos, int nRedraw) override;
    int GetMaximum() override { return m_nMaximum; }
    int GetMinimum() override { return m_nMinimum; }
    float GetPos() override { return m_fPosition; }
    int GetSmallChange() override { return m_nSmallChange; }
    void SetSmallChange(int nSmallChange) override { m_nSmallChange = nSmallChange; }
    void AddTicks(std::vector<int> ticks) override;
    void ShowValueTip(int nShow) override;

    // --- own operations ------------------------------------------------------------------------
    // max <= min throws and keeps the old range.
    void SetRange(int nMin, int nMax);
    // 10 for one decimal, 100 for two; below 10 gives 1.
    void SetValueScale(UINT nScale);
    void SetListener(IxSkinSliderListener* pListener) { m_pListener = pListener; }
    // Stores the position as given (markup presets it before creation, which clamps it).
    void PresetPos(float fPos) { m_fPosition = fPos; }
    // Checks the bar (and, for a slider, the thumb) image and lays the parts out; throws
    // when an image is missing or broken.
    void SetMap();
    // Clamps and applies a value; 0 while dragged or when unchanged.
    int UpdatePos(float fValue, BOOL bRedraw);
    // One step up or down (paging and arrow keys); TRUE when the value changed.
    BOOL Step(BOOL bUp);
    // One paging step toward the point, or the end of paging.
    void PageStep(CPoint point);
    void StartPageTimer();
    void StopPageTimer();
    void ShowTip();
    void HideTip();
    std::wstring GetTipText() const;

    // --- skin object and layer -------------------------------------------------------------------
    using CxSkinCtrl::Create;
    BOOL Create() override;
    void DestroyChildren() override;
    void Draw(CDC* pDC, const RECT* pClip) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override { OnLButtonDown(nFlags, point); }
    LRESULT OnMouseLeave() override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    LRESULT OnLayerMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- state, for tests ----------------------------------------------------------------------------
    UINT GetValueScale() const { return m_nValueScale; }
    const std::wstring& GetScaleFormat() const { return m_scaleFormat; }
    const std::vector<int>& GetTicks() const { return m_ticks; }
    CRect GetThumbRect() const { return m_rcThumb; }
    CRect GetTrackRect() const { return m_rcTrack; }
    CRect GetBarRect() const { return m_rcBar; }
    int GetThumbState() const { return m_nThumbState; }
    BOOL IsDragging() const { return m_bDragging; }
    int GetPageTimerState() const { return m_nPageTimerState; }
    UINT GetPageTimerId() const { return m_nPageTimerId; }
    CIntelliTip* GetTip() const { return m_pTip.get(); }
    int GetValueTipShown() const { return m_nShowTip; }
    UINT GetOrientation() const { return m_nOrientation; }
    UINT GetType() const { return m_nType; }
    BOOL IsThumbShown() const { return m_bShowThumb; }
    BOOL IsInteractive() const { return m_bInteractive; }
    Gdiplus::Bitmap* GetBarNormalImage() const { return m_barNormal.get(); }
    Gdiplus::Bitmap* GetBarColorImage() const { return m_barColor.get(); }
    Gdiplus::Bitmap* GetBarDisableImage() const { return m_barDisable.get(); }
    Gdiplus::Bitmap* GetThumbNormalImage() const { return m_thumb[0].get(); }

private:
    using ImagePtr = std::unique_ptr<Gdiplus::Bitmap>;
    static void SetSkinImage(ImagePtr& image, const std::wstring& path);
    BOOL IsHorizontal() const { return m_nOrientation == 1; }
    BOOL HasRange() const { return m_nMaximum > m_nMinimum; }
    // Lays the parts out with the images there are.
    void Layout();
    // Places the thumb for a value (a non-empty range; the start otherwise).
    void PlaceThumb(float fValue, BOOL bClampToZero);
    CRect ThumbHitArea() const;
    void Notify(int nFinal);
    BOOL SnapToStep(int& nCandidate) const;
    BOOL IsTickValue(int nValue) const;
    void Drag(CPoint point);

    UINT m_nOrientation = 1;
    UINT m_nType = 0;
    float m_fPosition = kNoPosition;
    int m_nMaximum = 100;
    int m_nMinimum = 0;
    int m_nSmallChange = 0;
    std::unique_ptr<CIntelliTip> m_pTip;
    int m_nShowTip = 0;
    BOOL m_bDragging = FALSE;
    CPoint m_dragOffset{0, 0};
    BOOL m_bPositionValid = FALSE;
    CRect m_rcThumb;
    CRect m_rcTrack;
    CRect m_rcBar;
    ImagePtr m_barNormal;
    ImagePtr m_barColor;
    ImagePtr m_barDisable;
    ImagePtr m_thumb[3];
    ImagePtr m_thumbDisable;
    BOOL m_bShowThumb = TRUE;
    BOOL m_bInteractive = TRUE;
    int m_nThumbState = 0;
    CPoint m_pagePoint{0, 0};
    CPoint m_tipPoint{-1, -1};
    IxSkinSliderListener* m_pListener = nullptr;
    std::vector<int> m_ticks;
    UINT m_nValueScale = 1;
    std::wstring m_scaleFormat;
    UINT m_nPageTimerId = 0;
    int m_nPageTimerState = 0;
    int m_nPageDirection = 1;
};
