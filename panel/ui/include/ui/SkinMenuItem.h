/*
 * Menu items reach the menu through the IxSkinMenuItem interface, which CxSkinMenuItem implements
 * on top of the skin object base. Per-state fonts, colours and bitmaps sit in three StateLook
 * slots chosen by state number, and the state-independent pictures sit in five slots named by
 * ImageIndex. The menu lays an item out with SetBounds, then draws it and hit-tests it against
 * that rectangle. The separator flag overrides the text and id the item reports.
 */
#pragma once
// One entry of a skinned popup menu: a skin object without a window or layer of its own that
// knows its text, name, id, flags, images and two looks (normal and under the mouse),
// measures its width, draws itself into the menu's back buffer at the bounds the menu gives
// it, and answers hit tests. It may own a submenu.
#include <windows.h>
#include <gdiplus.h>

#include <memory>
#include <string>

#include "ui/SkinObject.h"

class CxSkinMenu;

// The Win32 menu flag values the items keep.
constexpr UINT kMenuItemGrayed = 0x1;
constexpr UINT kMenuItemDisabled = 0x2;
constexpr UINT kMenuItemChecked = 0x8;
constexpr UINT kMenuItemSeparator = 0x800;

// The effect number is kept in m_nEffect, which starts at kEffectNone; kImageEffect names the
// image slot that goes with it.
enum MenuItemEffect { kEffectNone = 0, kEffectImage = 1, kEffectOutline = 2, kEffectGlow = 3 };

// The protected non-virtual destructor forbids deleting an item through this interface; the
// concrete class's own destructor must run.
class IxSkinMenuItem {
public:
    virtual void SetFlags(UINT nFlags) = 0;
    virtual void SetName(const std::wstring& name) = 0;
    virtual void SetText(const std::wstring& text) = 0;
    virtual void SetHeight(int nHeight) = 0;
    virtual void SetTitleWidth(int nWidth) = 0;
    virtual void SetSkipTitleDrawing(int nSkip) = 0;
    virtual void SetDrawTextContent(int nDraw) = 0;
    virtual void SetEffect(int nEffect) = 0;
    // States: 0 normal, 1 under the mouse, 2 stored only; other values throw.
    virtual void SetStateBackgroundColor(int nState, Gdiplus::ARGB color) = 0;
    virtual void SetStateTextColor(int nState, Gdiplus::ARGB color) = 0;
    virtual void SetStateFontName(int nState, const std::wstring& family) = 0;
    virtual void SetStateFontStyle(int nState, int nStyle) = 0;
    virtual void SetStateFontSize(int nState, int nSize) = 0;
    // A non-empty path loads; failure throws.
    virtual void SetItemContentImage(int nState, const std::wstring& path) = 0;
    virtual void SetItemBackgroundImage(int nState, const std::wstring& path) = 0;
    virtual void SetIconImage(const std::wstring& path) = 0;
    virtual void SetCheckImage(const std::wstring& path) = 0;
    virtual void SetSubMenuImage(const std::wstring& path) = 0;
    virtual void SetSeparatorImage(const std::wstring& path) = 0;
    virtual void SetSubMenu(CxSkinMenu* pMenu) = 0;
    // Without a device context the desktop's is used.
    virtual int MeasureWidth(HDC hdc) = 0;
    virtual void DrawItem(HDC hdc, BOOL bHighlighted) = 0;
    virtual void SetBounds(POINT position, SIZE size) = 0;
    virtual int GetHeight() = 0;
    virtual RECT GetRect() = 0;
    virtual std::wstring GetText() = 0;
    virtual int GetId() = 0;
    virtual std::wstring GetName() = 0;
    virtual CxSkinMenu* GetSubMenu() = 0;
    virtual BOOL HitTest(POINT point) = 0;
    virtual BOOL HitTestHover(POINT point) = 0;
    virtual BOOL IsTextTruncated() = 0;
    virtual void DrawHoverOverlay(HDC hdc) = 0;
    virtual void SetLightColor(Gdiplus::ARGB color) = 0;

protected:
    ~IxSkinMenuItem() = default;
};

// Inherits creation, type name and id from the skin object side and the menu-facing calls from the
// interface side; Create does nothing because an item has no window.
class CxSkinMenuItem : public CxSkinObject, public IxSkinMenuItem {
public:
    // Sizes m_looks; the valid state numbers are therefore 0, 1 and 2.
    static constexpr int kStateCount = 3;
    // Indexes m_images, whose five slots match these five values, so any index passed to LoadImage
    // or HasImage must be one of them.
    enum ImageIndex { kImageSeparator = 0, kImageEffect = 1, kImageIcon = 2, kImageCheck = 3, kImageSubMenu = 4 };

    CxSkinMenuItem();
    // Releases the images and fonts and destroys the submenu.
    ~CxSkinMenuItem() override;

    // --- IxSkinMenuItem ------------------------------------------------------------------------
    void SetFlags(UINT nFlags) override { m_nFlags = nFlags; }
    void SetName(const std::wstring& name) override { m_name = name; }
    void SetText(const std::wstring& text) override { m_text = text; }
    void SetHeight(int nHeight) override { m_nHeight = nHeight; }
    void SetTitleWidth(int nWidth) override { m_nTitleWidth = nWidth; }
    void SetSkipTitleDrawing(int nSkip) override { m_nSkipTitle = nSkip; }
    void SetDrawTextContent(int nDraw) override { m_nDrawText = nDraw; }
    void SetEffect(int nEffect) override { m_nEffect = nEffect; }
    void SetStateBackgroundColor(int nState, Gdiplus::ARGB color) override { Look(nState).backColor = color; }
    void SetStateTextColor(int nState, Gdiplus::ARGB color) override { Look(nState).textColor = color; }
    void SetStateFontName(int nState, const std::wstring& family) override;
    void SetStateFontStyle(int nState, int nStyle) override;
    void SetStateFontSize(int nState, int nSize) override;
    void SetItemContentImage(int nState, const std::wstring& path) override;
    void SetItemBackgroundImage(int nState, const std::wstring& path) override;
    void SetIconImage(const std::wstring& path) override { LoadImage(kImageIcon, path); }
    void SetCheckImage(const std::wstring& path) override { LoadImage(kImageCheck, path); }
    void SetSubMenuImage(const std::wstring& path) override { LoadImage(kImageSubMenu, path); }
    void SetSeparatorImage(const std::wstring& path) override { LoadImage(kImageSeparator, path); }
    void SetSubMenu(CxSkinMenu* pMenu) override;
    int MeasureWidth(HDC hdc) override;
    void DrawItem(HDC hdc, BOOL bHighlighted) override;
    // Only stores the layout; GetRect and, by its use, hit testing read it back. For example,
    // position (4, 20) and size (120, 24) give the rectangle {4, 20, 124, 44}.
    void SetBounds(POINT position, SIZE size) override
    {
        m_position = position;
        m_size = size;
    }
    int GetHeight() override;
    RECT GetRect() override
    {
        return RECT{m_position.x, m_position.y, m_position.x + m_size.cx, m_position.y + m_size.cy};
    }
    // A separator reports empty text and id 0 whatever text and id were set, so handlers never see
    // a command from a separator.
    std::wstring GetText() override { return IsSeparator() ? std::wstring() : m_text; }
    int GetId() override { return IsSeparator() ? 0 : m_nId; }
    std::wstring GetName() override { return m_name; }
    CxSkinMenu* GetSubMenu() override { return m_pSubMenu; }
    BOOL HitTest(POINT point) override;
    BOOL HitTestHover(POINT point) override;
    BOOL IsTextTruncated() override { return m_bTruncated; }
    void DrawHoverOverlay(HDC hdc) override;
    void SetLightColor(Gdiplus::ARGB color) override { m_lightColor = color; }

    // --- skin object ---------------------------------------------------------------------------
    BOOL Create() override { return TRUE; }
    std::wstring GetTypeName() override { return L"SkinMenuItem"; }
    void SetId(int nId) override { m_nId = nId; }
    // The menu tree is not built through SetParent; the owning object is recorded with SetOwner
    // instead.
    void SetParent(IxSkinObject*) override {}
    void SetOwner(IxSkinObject* pOwner) { m_pOwner = pOwner; }

    // An empty path changes nothing; failure throws and leaves the image empty.
    void LoadImage(int nIndex, const std::wstring& path);

    // --- state, for the menu and tests -----------------------------------------------------------
    UINT GetFlags() const { return m_nFlags; }
    int GetEffect() const { return m_nEffect; }
    BOOL IsHighlighted() const { return m_bHighlighted; }
    // These getters are not const because they go through Look, which also validates the state
    // number.
    Gdiplus::ARGB GetStateBackgroundColor(int nState) { return Look(nState).backColor; }
    Gdiplus::ARGB GetStateTextColor(int nState) { return Look(nState).textColor; }
    int GetStateFontSize(int nState) { return Look(nState).size; }
    int GetStateFontStyle(int nState) { return Look(nState).style; }
    const std::wstring& GetStateFontName(int nState) { return Look(nState).family; }
    Gdiplus::ARGB GetLightColor() const { return m_lightColor; }
    int GetTitleWidth() const { return m_nTitleWidth; }
    int GetSkipTitleDrawing() const { return m_nSkipTitle; }
    int GetDrawTextContent() const { return m_nDrawText; }
    BOOL HasImage(int nIndex) const { return m_images[nIndex] != nullptr; }
    BOOL HasContentImage(int nState) { return Look(nState).content != nullptr; }
    IxSkinObject* GetOwner() const { return m_pOwner; }

private:
    // One look per state; the font and the two bitmaps are owned here and are freed when the item
    // is destroyed.
    struct StateLook {
        std::wstring family;
        int style = 0;
        int size = 10;
        Gdiplus::ARGB textColor = 0xFFD3D3D3;
        Gdiplus::ARGB backColor = 0xFF000000;
        std::unique_ptr<Gdiplus::Font> font;
        std::unique_ptr<Gdiplus::Bitmap> content;
        std::unique_ptr<Gdiplus::Bitmap> background;
    };
    StateLook& Look(int nState);
    BOOL IsSeparator() const { return (m_nFlags & kMenuItemSeparator) != 0; }
    // Either the disabled or the grayed bit alone makes the item inactive.
    BOOL IsInactive() const { return (m_nFlags & (kMenuItemDisabled | kMenuItemGrayed)) != 0; }
    void CreateStateFonts();
    Gdiplus::Bitmap* ContentFor(BOOL bHighlighted);

    POINT m_position{0, 0};
    SIZE m_size{0, 0};
    BOOL m_bHighlighted = FALSE;
    // Set when the drawn text did not fit its box; the menu reads it through IsTextTruncated.
    BOOL m_bTruncated = FALSE;
    int m_nEffect = kEffectNone;
    int m_nId = 0;
    std::wstring m_name;
    UINT m_nFlags = 0;
    std::wstring m_text;
    // Used as the item height unless the markup calls SetHeight.
    int m_nHeight = 24;
    int m_nTitleWidth = 24;
    int m_nSkipTitle = 0;
    // Text is drawn by default; SetDrawTextContent(0) turns it off.
    int m_nDrawText = 1;
    StateLook m_looks[kStateCount];
    std::unique_ptr<Gdiplus::Bitmap> m_images[5];
    // The item destroys this submenu in its destructor, so a submenu must not also be freed by its
    // other holders.
    CxSkinMenu* m_pSubMenu = nullptr;
    // A non-owning link set only by SetOwner and read by GetOwner.
    IxSkinObject* m_pOwner = nullptr;
    Gdiplus::ARGB m_lightColor = 0x3C288CF0;
};
