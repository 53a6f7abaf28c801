#pragma once
// The three-dimensional flip between two panels of one layered window: the panel being shown
// turns as a textured quad about its horizontal axis in front of the other panel, rendered
// with Direct3D 9, read back into a bitmap and presented on the layered window frame by
// frame, with the switch-button layer drawn on top of every frame.
#include <windows.h>
#include <d3d9.h>
#include <gdiplus.h>

#include <memory>
#include <vector>

class CLayerWnd;
class CLayerDialog;

class CPanelFlipRenderer {
public:
    // The entry that makes the Direct3D object; tests replace it to take the path of a machine
    // without Direct3D. None restores the system's (d3d9.dll, loaded on demand).
    using Direct3DCreateFn = IDirect3D9*(WINAPI*)(UINT);
    static void SetDirect3DCreate(Direct3DCreateFn pCreate);

    CPanelFlipRenderer();
    ~CPanelFlipRenderer();
    CPanelFlipRenderer(const CPanelFlipRenderer&) = delete;
    CPanelFlipRenderer& operator=(const CPanelFlipRenderer&) = delete;

    BOOL SetPanels(CLayerWnd* pFrom, CLayerWnd* pTo);
    BOOL SetSwitchButton(CLayerWnd* pButton);
    // FALSE when no Direct3D 9 device can be made for the host window (no acceleration, no
    // d3d9.dll, an empty panel): the owner animates in 2D instead.
    BOOL Initialize();
    // Forward turns the "to" panel away (0 to 90 degrees), backward turns it in. FALSE when
    // the device was lost on the way: the owner finishes the switch without Direct3D.
    BOOL Flip(BOOL bForward);
    BOOL RenderFrame(float fAngle);
    void ReleaseDevice();

    // --- for tests -------------------------------------------------------------------------------
    const std::vector<float>& GetRenderedAngles() const { return m_renderedAngles; }
    int GetPresentedFrames() const { return m_nPresentedFrames; }
    BOOL IsInitialised() const { return m_bInitialised; }
    // The flip's angles: forward 3, 6, 9, 12, 22, ... 82, 90; backward 80, 70, ... 10, 7, 4, 1, 0.
    static std::vector<float> FlipAngles(BOOL bForward);

private:
    BOOL CreateTextures();
    BOOL DrawPanelIntoTexture(CLayerWnd* pPanel, DWORD dwUsage, IDirect3DTexture9** ppTexture);
    void ReleaseTextures();
    BOOL ReadBack();
    BOOL CopyToBitmap(const D3DLOCKED_RECT& locked);
    void PresentFrame();
    BOOL IsDeviceLost();

    HWND m_hWnd = nullptr;
    BOOL m_bTexturesReady = FALSE;
    BOOL m_bInitialised = FALSE;
    D3DFORMAT m_format = D3DFMT_A8R8G8B8;
    HMODULE m_hD3D9 = nullptr;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3DSurface9* m_pReadBack = nullptr;
    IDirect3DVertexBuffer9* m_pFlatQuad = nullptr;
    IDirect3DVertexBuffer9* m_pTurningQuad = nullptr;
    IDirect3DTexture9* m_pToTexture = nullptr;
    IDirect3DTexture9* m_pFromTexture = nullptr;
    RECT m_panelRect{0, 0, 0, 0};
    UINT m_nWidth = 0;
    UINT m_nHeight = 0;
    std::unique_ptr<Gdiplus::Bitmap> m_frame;
    IDirect3DSurface9* m_pRenderTarget = nullptr;
    CLayerWnd* m_pFrom = nullptr;
    CLayerWnd* m_pTo = nullptr;
    CLayerWnd* m_pButton = nullptr;
    CLayerDialog* m_pHost = nullptr;
    BLENDFUNCTION m_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    std::vector<float> m_renderedAngles;
    int m_nPresentedFrames = 0;
};
