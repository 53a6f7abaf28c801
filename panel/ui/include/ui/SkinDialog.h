#pragma once
// The window class of every skinned window: a class-library dialog that is also the layered
// host of a layer tree and a skin object. It turns the window's mouse, keyboard, activation
// and size messages into layer operations, keeps the focus and capture layers, drags the
// window by its background, owns the tooltip window, filters messages, and delivers the
// layer messages other threads post for a layer.
#include <afxwin.h>

#include <string>

#include "ui/LayerDialog.h"
#include "ui/SkinObject.h"

class CxSkinToolTip;

class IxSkinDialog {
public:
    virtual void SetTransparency(int nPercent, BOOL bRedraw) = 0;
    virtual int GetTransparency() = 0;
    virtual void SetWindowText(LPCWSTR lpszText) = 0;
    virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
    virtual void DrawBackBuffer(CDC* pDC, const RECT* pClip) = 0;
    virtual void SetBackgroundImage(LPCWSTR lpszPath) = 0;
    virtual void SetName(const std::wstring& name) = 0;
    virtual void SetFocusLayer(CLayerWnd* pLayer) = 0;
    virtual CLayerWnd* GetFocusLayer() const = 0;
    virtual void SetAutoHide(BOOL bAutoHide) = 0;
    virtual void SetInputBlocked(BOOL bBlocked) = 0;

protected:
    ~IxSkinDialog() = default;
};

// What a keyboard-layout request of the user is handed to: the system's ActivateKeyboardLayout.
// Tests replace it (wine switches no layouts); nullptr restores the system's.
using KeyboardLayoutActivator = HKL(WINAPI*)(HKL hkl, UINT flags);
void SetKeyboardLayoutActivator(KeyboardLayoutActivator activator);

class CxSkinDialog : public CDialog, public CLayerDialog, public CxSkinObject, public IxSkinDialog {
    DECLARE_DYNAMIC(CxSkinDialog)
public:
    CxSkinDialog();
    CxSkinDialog(UINT nIDTemplate, CWnd* pParentWnd);
    ~CxSkinDialog() override;

    // The window's own operations win where the window and its layer part share a name.
    using CDialog::Create;
    using CWnd::ClientToScreen;
    using CWnd::GetClientRect;
    using CWnd::GetDC;
    using CWnd::GetParent;
    using CWnd::GetWindowRect;
    using CWnd::MoveWindow;
    using CWnd::PostMessage;
    using CWnd::ReleaseDC;
    using CWnd::SetCapture;
    using CWnd::SetFocus;
    using CWnd::ShowWindow;
    // Repainting means the layer tree's repaint.
    using CLayerDialog::Invalidate;
    using CLayerDialog::InvalidateRect;

    // --- IxSkinDialog --------------------------------------------------------------------
    void SetTransparency(int nPercent, BOOL bRedraw) override;
    int GetTransparency() override { return GetTransparencyValue(); }
    void SetWindowText(LPCWSTR lpszText) override { CWnd::SetWindowText(lpszText); }
    // The message filter; also the class library's and the layer part's PreTranslateMessage.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DrawBackBuffer(CDC* pDC, const RECT* pClip) override;
    void SetBackgroundImage(LPCWSTR lpszPath) override { CLayerDialog::SetBackgroundImage(lpszPath); }
    void SetName(const std::wstring& name) override { m_name = name; }
    void SetFocusLayer(CLayerWnd* pLayer) override;
    CLayerWnd* GetFocusLayer() const override { return m_pFocusLayer; }
    void SetAutoHide(BOOL bAutoHide) override { m_bAutoHide = bAutoHide; }
    void SetInputBlocked(BOOL bBlocked) override { CLayerWnd::SetInputBlocked(bBlocked); }

    // --- skin object ---------------------------------------------------------------------
    // Builds the window shape from the markup size and corner radius.
    BOOL Create() override;
    std::wstring GetTypeName() override { return L"Dialog"; }

    // --- layer part as host ----------------------------------------------------------------
    void SetCaptureLayer(CLayerWnd* pLayer) override { m_pCaptureLayer = pLayer; }
    CLayerWnd* GetCaptureLayer() const override { return m_pCaptureLayer; }
    void Draw(CDC* pDC, const RECT* pClip) override { DrawBackBuffer(pDC, pClip); }

    // --- own operations ----------------------------------------------------------------------
    void CancelMouseTracking();
    void EnableToolTip(BOOL bEnable);
    CxSkinToolTip* GetToolTip() const { return m_pToolTip; }
    const std::wstring& GetName() const { return m_name; }
    CLayerWnd* GetLayerPart() { return static_cast<CLayerDialog*>(this); }
    void SetDragByBackground(BOOL bDrag) { m_bDragByBackground = bDrag; }
    void SetReleaseLayersLate(BOOL bLate) { m_bReleaseLayersLate = bLate; }
    void SetSize(int nWidth, int nHeight)
    {
        m_nWidth = nWidth;
        m_nHeight = nHeight;
    }
    void SetCornerRadius(int nRadius) { m_nCornerRadius = nRadius; }
    BOOL GetAutoHide() const { return m_bAutoHide; }

    BOOL OnInitDialog() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    void OnDestroy() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    UINT OnGetDlgCode() override { return DLGC_WANTALLKEYS; }
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam) override;

    // Releases the layer tree and the tooltip window.
    void ReleaseLayers();
    // Hands a posted layer message to its layer when that layer still lives in this tree.
    void DeliverLayerMessage(UINT message, WPARAM wParam, LPARAM lParam);

    std::wstring m_name;
    CLayerWnd* m_pFocusLayer = nullptr;
    BOOL m_bAutoHide = FALSE;
    CLayerWnd* m_pCaptureLayer = nullptr;
    CxSkinToolTip* m_pToolTip = nullptr;
    BOOL m_bDragByBackground = TRUE;
    BOOL m_bReleaseLayersLate = FALSE;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nCornerRadius = 0;
    BOOL m_bToolTipRelay = TRUE;
    BOOL m_bLButtonDown = FALSE;
};
