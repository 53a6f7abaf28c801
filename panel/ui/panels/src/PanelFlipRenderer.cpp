/*
 * Builds a Direct3D 9 device sized to the "to" panel and uploads both panels as textures. Per
 * angle, it draws the "from" panel as a flat quad under an orthographic projection, and the "to"
 * panel as a lit quad turned about the x axis under a perspective projection. Each frame is read
 * back into a GDI+ bitmap and handed to the host dialog, with the switch button and blend, to
 * present. SetPanels must come before Initialize, and RenderFrame and Flip fail until Initialize
 * has succeeded. The projection values and the creation hook are process-wide.
 */
#include "panels/PanelFlipRenderer.h"

#include <cmath>
#include <cstring>

#include "ui/LayerDialog.h"
#include "ui/LayerWnd.h"
#include "ui/SkinDialog.h"

using namespace Gdiplus;

namespace {

// Must match the member order of Vertex: position, normal, then one texture coordinate pair.
constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr float kQuadAspect = 7.4242425f;
constexpr float kFieldOfView = 0.20943952f;  // 12 degrees
constexpr float kDegreesToRadians = 0.017453292f;
// At 90 degrees the turning quad is scaled to 1 - 0.2 = 0.8 of its size; at 45 degrees to 0.9.
constexpr float kEdgeOnShrink = 0.2f;

// Eight floats (32 bytes) per vertex; each vertex buffer holds four of them, drawn as a
// two-triangle fan.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// Row-vector matrices, as Direct3D 9 takes them.
struct Matrix4 {
    float m[4][4];
    static Matrix4 Identity()
    {
        Matrix4 r{};
        for (int i = 0; i < 4; ++i)
            r.m[i][i] = 1;
        return r;
    }
    // Row-vector product: in A * B, A is applied first, so the world matrix in RenderFrame rotates
    // before it scales.
    Matrix4 operator*(const Matrix4& o) const
    {
        Matrix4 r{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    r.m[i][j] += m[i][k] * o.m[k][j];
        return r;
    }
    D3DMATRIX ToD3D() const
    {
        D3DMATRIX d;
        std::memcpy(&d, m, sizeof m);
        return d;
    }
};

// Maps x from -w/2..w/2 and y from -h/2..h/2 to -1..1, so a w by h quad fills the viewport pixel
// for pixel. With zn 0 and zf 1, depth equals z.
Matrix4 OrthoLH(float w, float h, float zn, float zf)
{
    Matrix4 r = Matrix4::Identity();
    r.m[0][0] = 2 / w;
    r.m[1][1] = 2 / h;
    r.m[2][2] = 1 / (zf - zn);
    r.m[3][2] = zn / (zn - zf);
    return r;
}

Matrix4 PerspectiveFovLH(float fov, float aspect, float zn, float zf)
{
    Matrix4 r{};
    // ys is the cotangent of half the field of view: about 9.51 for 12 degrees.
    const float ys = 1 / std::tan(fov / 2);
    r.m[0][0] = ys / aspect;
    r.m[1][1] = ys;
    r.m[2][2] = zf / (zf - zn);
    r.m[2][3] = 1;
    r.m[3][2] = -zn * zf / (zf - zn);
    return r;
}

Matrix4 RotationX(float a)
{
    Matrix4 r = Matrix4::Identity();
    r.m[1][1] = std::cos(a);
    r.m[1][2] = std::sin(a);
    r.m[2][1] = -std::sin(a);
    r.m[2][2] = std::cos(a);
    return r;
}

Matrix4 Scaling(float sx, float sy, float sz)
{
    Matrix4 r = Matrix4::Identity();
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

// Eye on the z axis looking at the origin with y up.
Matrix4 LookAtOriginLH(float eyeZ)
{
    // For a negative eyeZ this is the identity plus a translation of -eyeZ along z. With the eye
    // at about -9.51, a point at z = 0 and y = 1 lands at depth 9.51 and projects to y = 9.51 /
    // 9.51 = 1. The unturned quad's height of 2 therefore spans the viewport exactly.
    Matrix4 r = Matrix4::Identity();
    const float zSign = eyeZ < 0 ? 1.0f : -1.0f;  // the z axis points from the eye to the origin
    r.m[0][0] = zSign;                            // x = up x z
    r.m[2][2] = zSign;
    r.m[3][2] = -zSign * eyeZ;
    return r;
}

// Computed on the first frame of the process and kept.
struct Perspective {
    // Filled from the width and height of the first renderer that draws a frame; later renderers
    // reuse these values.
    bool ready = false;
    float eye = 0;
    float farPlane = 0;
    float aspect = 1;
};
Perspective g_perspective;

HMODULE g_d3d9 = nullptr;

IDirect3D9* WINAPI SystemDirect3DCreate(UINT sdkVersion)
{
    // d3d9.dll is loaded on first use and the handle kept for later calls. A missing library or
    // export yields null, which makes Initialize return FALSE.
    if (g_d3d9 == nullptr) g_d3d9 = ::LoadLibraryW(L"d3d9.dll");
    if (g_d3d9 == nullptr) return nullptr;
    auto create = reinterpret_cast<CPanelFlipRenderer::Direct3DCreateFn>(
        reinterpret_cast<void*>(::GetProcAddress(g_d3d9, "Direct3DCreate9")));
    return create != nullptr ? create(sdkVersion) : nullptr;
}

// Replaceable through SetDirect3DCreate; Initialize calls whatever it holds.
CPanelFlipRenderer::Direct3DCreateFn g_create = SystemDirect3DCreate;

template <typename T>
void SafeRelease(T*& p)
{
    // Nulls the pointer after Release, so the release helpers can run repeatedly on the same
    // members.
    if (p != nullptr) p->Release();
    p = nullptr;
}

}  // namespace

void CPanelFlipRenderer::SetDirect3DCreate(Direct3DCreateFn pCreate)
{
    g_create = pCreate != nullptr ? pCreate : SystemDirect3DCreate;
}

std::vector<float> CPanelFlipRenderer::FlipAngles(BOOL bForward)
{
    std::vector<float> angles;
    if (bForward) {
        // Steps by 3 below 10 degrees and by 10 from there on. 0 goes to 3, 6, 9, 12, then 22 ..
        // 82; 92 would reach 90, so the loop stops and 90 is appended, giving 12 angles.
        for (float a = 0;;) {
            a += a < 10 ? 3 : 10;
            if (a >= 90) break;
            angles.push_back(a);
        }
        angles.push_back(90);
    } else {
        for (float a = 90;;) {
            // Mirrors the forward steps: 20 goes to 10, which is not above 10, so then 7, 4, 1.
            // The next value, -2, ends the loop and 0 is appended, again 12 angles.
            a -= a > 10 ? 10 : 3;
            if (a <= 0) break;
            angles.push_back(a);
        }
        angles.push_back(0);
    }
    return angles;
}

CPanelFlipRenderer::CPanelFlipRenderer() = default;

CPanelFlipRenderer::~CPanelFlipRenderer() { ReleaseDevice(); }

BOOL CPanelFlipRenderer::SetPanels(CLayerWnd* pFrom, CLayerWnd* pTo)
{
    m_pFrom = pFrom;
    m_pTo = pTo;
    return TRUE;
}

BOOL CPanelFlipRenderer::SetSwitchButton(CLayerWnd* pButton)
{
    m_pButton = pButton;
    return TRUE;
}

BOOL CPanelFlipRenderer::Initialize()
{
    // A second call keeps the existing device and textures; the panels are not redrawn.
    if (m_bInitialised) return TRUE;
    if (m_pTo == nullptr || m_pTo->GetHostHwnd() == nullptr) return FALSE;
    m_hWnd = m_pTo->GetHostHwnd();
    m_pHost = dynamic_cast<CLayerDialog*>(m_pTo->GetHostLayer());
    // The host must be a CLayerDialog, since frames are presented through it.
    if (m_pHost == nullptr) return FALSE;
    // The frames go to the page's place in the window: a page inside a container has its
    // own rectangle relative to that container.
    m_pTo->GetRectInHost(&m_panelRect);
    // An empty or inverted panel rectangle cannot give a back buffer, so no device is made.
    if (m_panelRect.right <= m_panelRect.left || m_panelRect.bottom <= m_panelRect.top) return FALSE;
    m_nWidth = static_cast<UINT>(m_panelRect.right - m_panelRect.left);
    m_nHeight = static_cast<UINT>(m_panelRect.bottom - m_panelRect.top);
    // The root window serves as the device's focus window, while the panel's host window is the
    // device window.
    HWND focus = ::GetAncestor(m_hWnd, GA_ROOT);

    // Any Direct3D object left from an earlier failed attempt is released before a new one is
    // made.
    SafeRelease(m_pD3D);
    m_pD3D = g_create(D3D_SDK_VERSION);
    if (m_pD3D == nullptr) return FALSE;
    D3DDISPLAYMODE mode;
    if (FAILED(m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) return FALSE;
    // The adapter must offer a hardware device with an A8R8G8B8 back buffer in windowed mode and a
    // 16-bit depth buffer; otherwise the owner animates in 2D.
    if (FAILED(m_pD3D->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, D3DFMT_A8R8G8B8, TRUE)))
        return FALSE;
    if (FAILED(m_pD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL,
                                         D3DRTYPE_SURFACE, D3DFMT_D16)))
        return FALSE;
    D3DCAPS9 caps;
    if (FAILED(m_pD3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps))) return FALSE;

    D3DPRESENT_PARAMETERS params{};
    // The back buffer has the panel's size and is lockable, and the immediate interval keeps
    // frames from waiting for the display refresh.
    params.BackBufferWidth = m_nWidth;
    params.BackBufferHeight = m_nHeight;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.BackBufferCount = 1;
    params.MultiSampleType = D3DMULTISAMPLE_NONE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = m_hWnd;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D16;
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    const DWORD behaviour =
        caps.VertexProcessingCaps != 0 ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // Objects made before any later FALSE stay in their members until ReleaseDevice or the
    // destructor releases them.
    if (FAILED(m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, focus, behaviour, &params, &m_pDevice)))
        return FALSE;

    D3DCAPS9 deviceCaps;
    if (FAILED(m_pDevice->GetDeviceCaps(&deviceCaps))) return FALSE;
    // The panel textures have the panel's own size. Devices limited to square or power-of-two
    // textures, or whose maximum texture width is below the panel's, are therefore refused.
    if (deviceCaps.MaxTextureWidth < m_nWidth || !(deviceCaps.Caps3 & D3DCAPS3_COPY_TO_VIDMEM) ||
        (deviceCaps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) ||
        ((deviceCaps.TextureCaps & D3DPTEXTURECAPS_POW2) &&
         !(deviceCaps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)))
        return FALSE;

    const float w = static_cast<float>(m_nWidth), h = static_cast<float>(m_nHeight);
    // Texture coordinates are shifted by half a texel, which lines texel centres up with Direct3D
    // 9 pixel centres; for a 400-pixel-wide panel, du is 0.00125.
    const float du = 0.5f / w, dv = 0.5f / h;
    // Flat quad in pixels at z = 1, the far end of the orthographic depth range.
    const Vertex flat[4] = {{-w / 2, h / 2, 1, 0, 0, 1, du, dv},
                            {w / 2, h / 2, 1, 0, 0, 1, 1 + du, dv},
                            {w / 2, -h / 2, 1, 0, 0, 1, 1 + du, 1 + dv},
                            {-w / 2, -h / 2, 1, 0, 0, 1, du, 1 + dv}};
    // The turning quad is 2 units high with half-width kQuadAspect and lies at z = 0, on the axis
    // it turns about.
    const Vertex turning[4] = {{-kQuadAspect, 1, 0, 0, 0, 1, du, dv},
                               {kQuadAspect, 1, 0, 0, 0, 1, 1 + du, dv},
                               {kQuadAspect, -1, 0, 0, 0, 1, 1 + du, 1 + dv},
                               {-kQuadAspect, -1, 0, 0, 0, 1, du, 1 + dv}};
    // Both arrays have the same size, so sizeof flat (4 vertices of 32 bytes) fits either buffer.
    for (auto [buffer, vertices] : {std::pair{&m_pFlatQuad, flat}, std::pair{&m_pTurningQuad, turning}}) {
        if (FAILED(m_pDevice->CreateVertexBuffer(sizeof flat, 0, kVertexFormat, D3DPOOL_MANAGED, buffer, nullptr)))
            return FALSE;
        void* data = nullptr;
        if (FAILED((*buffer)->Lock(0, sizeof flat, &data, 0))) return FALSE;
        std::memcpy(data, vertices, sizeof flat);
        (*buffer)->Unlock();
    }

    // The white light points along -z onto the quad's +z normal. The turning panel is therefore
    // fully lit at 0 degrees, darkens as the rotation tilts its normal away, and is unlit at 90.
    m_pDevice->SetRenderState(D3DRS_LIGHTING, TRUE);
    m_pDevice->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
    light.Direction = D3DVECTOR{0, 0, -1};
    m_pDevice->SetLight(0, &light);
    m_pDevice->LightEnable(0, TRUE);
    D3DMATERIAL9 material{};
    material.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
    m_pDevice->SetMaterial(&material);
    // No culling, so the quad is drawn from either side.
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Texture colour and alpha are multiplied by the lit diffuse value. The light thus darkens the
    // panel, and its transparent pixels let what is below show through.
    m_pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    m_pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);

    // The frame bitmap is made once and kept until ReleaseDevice.
    if (!m_frame) {
        m_frame =
            std::make_unique<Bitmap>(static_cast<INT>(m_nWidth), static_cast<INT>(m_nHeight), PixelFormat32bppARGB);
        if (m_frame->GetLastStatus() != Ok) return FALSE;
    }
    auto* dialog = dynamic_cast<CxSkinDialog*>(m_pHost);
    // Frames use the host dialog's transparency as constant alpha; a host that is not a
    // CxSkinDialog passes 0.
    m_blend.SourceConstantAlpha = CLayerDialog::ConstantAlphaFor(dialog != nullptr ? dialog->GetTransparency() : 0);
    if (!CreateTextures()) return FALSE;
    m_bInitialised = TRUE;
    return TRUE;
}

BOOL CPanelFlipRenderer::DrawPanelIntoTexture(CLayerWnd* pPanel, DWORD dwUsage, IDirect3DTexture9** ppTexture)
{
    // The panel paints through GDI into a system-memory surface, which UpdateSurface then copies
    // into a default-pool texture; UpdateSurface requires exactly that pair of pools.
    IDirect3DSurface9* drawing = nullptr;
    if (FAILED(m_pDevice->CreateOffscreenPlainSurface(m_nWidth, m_nHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &drawing,
                                                      nullptr)))
        return FALSE;
    HDC hdc = nullptr;
    if (FAILED(drawing->GetDC(&hdc))) {
        drawing->Release();
        return FALSE;
    }
    {
        CDC dc;
        // Attach and Detach keep the CDC from releasing a DC it does not own. The DC is handed
        // back with ReleaseDC only after Detach.
        dc.Attach(hdc);
        pPanel->Draw(&dc, nullptr);
        dc.Detach();
    }
    drawing->ReleaseDC(hdc);
    BOOL ok = SUCCEEDED(m_pDevice->CreateTexture(m_nWidth, m_nHeight, 1, dwUsage, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                 ppTexture, nullptr));
    if (ok) {
        IDirect3DSurface9* level = nullptr;
        ok = SUCCEEDED((*ppTexture)->GetSurfaceLevel(0, &level));
        if (ok) {
            const RECT all{0, 0, static_cast<LONG>(m_nWidth), static_cast<LONG>(m_nHeight)};
            const POINT origin{0, 0};
            ok = SUCCEEDED(m_pDevice->UpdateSurface(drawing, &all, level, &origin));
            level->Release();
        }
        // On failure the half-made texture is released and the out pointer nulled, so callers see
        // either a complete texture or none.
        if (!ok) SafeRelease(*ppTexture);
    }
    drawing->Release();
    return ok;
}

BOOL CPanelFlipRenderer::CreateTextures()
{
    ReleaseTextures();
    if (!DrawPanelIntoTexture(m_pTo, 0, &m_pToTexture)) return FALSE;
    // Without a "from" panel only the turning texture exists, and RenderFrame skips the flat quad.
    if (m_pFrom != nullptr && !DrawPanelIntoTexture(m_pFrom, D3DUSAGE_RENDERTARGET, &m_pFromTexture)) return FALSE;
    // GetRenderTargetData needs a system-memory destination of the target's size and format, hence
    // this surface.
    if (FAILED(m_pDevice->CreateOffscreenPlainSurface(m_nWidth, m_nHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      &m_pReadBack, nullptr)))
        return FALSE;
    // Holds a reference to the device's current render target, the back buffer; ReleaseTextures
    // releases it.
    if (FAILED(m_pDevice->GetRenderTarget(0, &m_pRenderTarget))) return FALSE;
    m_bTexturesReady = TRUE;
    return TRUE;
}

void CPanelFlipRenderer::ReleaseTextures()
{
    SafeRelease(m_pToTexture);
    SafeRelease(m_pFromTexture);
    SafeRelease(m_pReadBack);
    SafeRelease(m_pRenderTarget);
    m_bTexturesReady = FALSE;
}

void CPanelFlipRenderer::ReleaseDevice()
{
    // Textures go first, then the vertex buffers and the device, with the Direct3D object last.
    ReleaseTextures();
    m_frame.reset();
    SafeRelease(m_pTurningQuad);
    SafeRelease(m_pFlatQuad);
    SafeRelease(m_pDevice);
    SafeRelease(m_pD3D);
    m_bInitialised = FALSE;
    m_bTexturesReady = FALSE;
}

// Any cooperative level other than D3D_OK, whether lost or waiting for a reset, counts as lost.
BOOL CPanelFlipRenderer::IsDeviceLost() { return m_pDevice == nullptr || m_pDevice->TestCooperativeLevel() != D3D_OK; }

BOOL CPanelFlipRenderer::RenderFrame(float fAngle)
{
    if (!m_bInitialised || !m_bTexturesReady) return FALSE;
    if (IsDeviceLost()) return FALSE;
    const float w = static_cast<float>(m_nWidth), h = static_cast<float>(m_nHeight);
    m_pDevice->SetRenderTarget(0, m_pRenderTarget);
    // Cleared to transparent black with depth 1, so areas that no quad covers stay transparent in
    // the frame.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    if (FAILED(m_pDevice->BeginScene())) return FALSE;
    const D3DMATRIX identity = Matrix4::Identity().ToD3D();
    if (m_pFromTexture != nullptr) {
        // The flat "from" quad is drawn with identity world and view under the orthographic
        // projection.
        const D3DMATRIX ortho = OrthoLH(w, h, 0, 1).ToD3D();
        m_pDevice->SetTransform(D3DTS_PROJECTION, &ortho);
        m_pDevice->SetTransform(D3DTS_WORLD, &identity);
        m_pDevice->SetTransform(D3DTS_VIEW, &identity);
        if (FAILED(m_pDevice->SetTexture(0, m_pFromTexture))) {
            m_pDevice->EndScene();
            return FALSE;
        }
        m_pDevice->SetStreamSource(0, m_pFlatQuad, 0, sizeof(Vertex));
        m_pDevice->SetFVF(kVertexFormat);
        m_pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    }
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    if (m_pToTexture != nullptr) {
        const D3DVIEWPORT9 viewport{0, 0, m_nWidth, m_nHeight, 0, 1};
        m_pDevice->SetViewport(&viewport);
        if (!g_perspective.ready) {
            g_perspective.eye = -1 / std::tan(kFieldOfView / 2);
            // eye is about -9.51 for 12 degrees; for a 200-pixel-high panel the far plane is 200 *
            // 9.51 / 2, about 951.
            g_perspective.farPlane = h * g_perspective.eye * -0.5f;
            g_perspective.aspect = w / h;
            g_perspective.ready = true;
        }
        const D3DMATRIX projection =
            PerspectiveFovLH(kFieldOfView, g_perspective.aspect, 1.0f, g_perspective.farPlane).ToD3D();
        // Angle 45 gives shrink 0.9 in x and y.
        const float shrink = 1 - fAngle * kEdgeOnShrink / 90;
        const D3DMATRIX world = (RotationX(fAngle * kDegreesToRadians) * Scaling(shrink, shrink, 1)).ToD3D();
        const D3DMATRIX view = LookAtOriginLH(g_perspective.eye).ToD3D();
        m_pDevice->SetTransform(D3DTS_PROJECTION, &projection);
        m_pDevice->SetTransform(D3DTS_WORLD, &world);
        m_pDevice->SetTransform(D3DTS_VIEW, &view);
        if (FAILED(m_pDevice->SetTexture(0, m_pToTexture))) {
            m_pDevice->EndScene();
            return FALSE;
        }
        m_pDevice->SetStreamSource(0, m_pTurningQuad, 0, sizeof(Vertex));
        m_pDevice->SetFVF(kVertexFormat);
        m_pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    }
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_pDevice->EndScene();
    // The angle is recorded once the scene is drawn, even if its read-back then fails.
    m_renderedAngles.push_back(fAngle);
    return ReadBack();
}

BOOL CPanelFlipRenderer::ReadBack()
{
    // A frame that cannot be read back whole is not shown: the flip fails and the caller
    // switches in 2D instead of leaving a stale or partial frame on the window.
    if (!m_frame || FAILED(m_pDevice->GetRenderTargetData(m_pRenderTarget, m_pReadBack))) return FALSE;
    D3DLOCKED_RECT locked;
    if (FAILED(m_pReadBack->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return FALSE;
    const BOOL copied = CopyToBitmap(locked);
    m_pReadBack->UnlockRect();
    if (!copied) return FALSE;
    PresentFrame();
    return TRUE;
}

BOOL CPanelFlipRenderer::CopyToBitmap(const D3DLOCKED_RECT& locked)
{
    // Only 32-bit formats are copied; m_format keeps its A8R8G8B8 default here.
    if (m_format != D3DFMT_A8R8G8B8 && m_format != D3DFMT_X8R8G8B8) return FALSE;
    BitmapData data{};
    Rect all(0, 0, static_cast<INT>(m_nWidth), static_cast<INT>(m_nHeight));
    if (m_frame->LockBits(&all, ImageLockModeWrite, PixelFormat32bppARGB, &data) != Ok) return FALSE;
    // Rows are copied one by one because the surface pitch and the bitmap stride may exceed the 4
    // * width bytes of pixels, for example 1600 bytes for a 400-pixel row.
    for (UINT y = 0; y < m_nHeight; ++y) {
        std::memcpy(static_cast<BYTE*>(data.Scan0) + static_cast<size_t>(y) * data.Stride,
                    static_cast<const BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, m_nWidth * 4);
    }
    m_frame->UnlockBits(&data);
    return TRUE;
}

void CPanelFlipRenderer::PresentFrame()
{
    if (m_pHost == nullptr) return;
    m_pHost->PresentFlipFrame(m_frame.get(), m_panelRect, m_pButton, m_blend);
    // Frames are counted only when a host presents them.
    ++m_nPresentedFrames;
}

BOOL CPanelFlipRenderer::Flip(BOOL bForward)
{
    // Stops at the first frame that fails, leaving the frames shown so far; the owner then
    // finishes the switch in 2D.
    for (float angle : FlipAngles(bForward)) {
        if (!RenderFrame(angle)) return FALSE;
    }
    return TRUE;
}
