#pragma once
// The passive control of the toolkit: a content image or a background colour, optional
// one-pixel border lines and a text. With the pick-colour switch, holding the left button on
// it reports the colour of the screen pixel under the pointer to the handler.
#include <memory>
#include <string>

#include "ui/SkinCtrl.h"

class CxSkinCheckbox;
class IxSkinStaticListener;

class IxSkinStatic {
public:
    // Replaces the content image; throws when the path does not load (an empty one included).
    virtual BOOL SetSkin(const std::wstring& path) = 0;
    // 0 wraps the text, StringFormatFlagsNoWrap keeps it on one line.
    virtual BOOL SetStringFormatFlags(UINT nFlags) = 0;

protected:
    ~IxSkinStatic() = default;
};

class CxSkinStatic : public CxSkinCtrl, public IxSkinStatic {
public:
    static constexpr UINT kNoWrap = Gdiplus::StringFormatFlagsNoWrap;  // 4096
    static constexpr int kMaxAutoWidth = 600;
    static constexpr int kMaxAutoHeight = 400;
    // A text this close to the right of a check box or radio button, on its row, is its label.
    static constexpr int kMaxLabelGap = 12;

    CxSkinStatic();
    ~CxSkinStatic() override;

    // --- IxSkinStatic ----------------------------------------------------------------------
    BOOL SetSkin(const std::wstring& path) override;
    BOOL SetStringFormatFlags(UINT nFlags) override
    {
        m_nFormatFlags = nFlags;
        return TRUE;
    }

    // --- layer and control -------------------------------------------------------------------
    void Draw(CDC* pDC, const RECT* pClip) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    // A press on a static lying directly on the window drags the window instead, unless the
    // static is the label of a check box or radio button: then the click is the box's.
    BOOL HitTestDirect(CPoint point) const override;
    CxSkinCtrl* Clone() override;
    void CopyTo(CxSkinCtrl* pOther) override;
    // Stores a different text; no repaint (callers invalidate).
    void SetText(const std::wstring& text) override;
    using CxSkinCtrl::Create;
    // Sizes itself to its image or its measured text when markup gave no size.
    BOOL Create() override;

    // --- own operations ------------------------------------------------------------------------
    virtual void SetBorderLineColor(Gdiplus::ARGB color) { m_borderColor = color; }
    // Four comma-separated integers: left, top, right, bottom; any other count is ignored.
    virtual void SetBorderLine(const std::wstring& text);
    // Copies the background cache to (0, 0) of pDC; FALSE without one.
    virtual BOOL DrawBackgroundCache(CDC* pDC);

    void SetPickColorControl(BOOL bPick) { m_bPickColor = bPick; }
    BOOL IsPickColorControl() const { return m_bPickColor; }
    BOOL IsPicking() const { return m_bPicking; }
    UINT GetStringFormatFlags() const { return m_nFormatFlags; }
    const std::wstring& GetBorderLineText() const { return m_borderText; }
    RECT GetBorderLines() const { return m_borders; }
    Gdiplus::ARGB GetBorderLineColor() const { return m_borderColor; }
    Gdiplus::Bitmap* GetContentImage() const { return m_content.get(); }
    // The check box or radio button this text labels: an input-taking sibling box whose right
    // edge lies at most kMaxLabelGap pixels left of the text and whose middle is on the text's
    // rows; the nearest one. None for an image, a colour picker or an empty text.
    CxSkinCheckbox* GetLabelledBox() const;

private:
    std::unique_ptr<Gdiplus::Bitmap> m_content;
    UINT m_nFormatFlags = kNoWrap;
    Gdiplus::ARGB m_borderColor = 0xFFFFFFFF;
    std::wstring m_borderText;
    RECT m_borders{0, 0, 0, 0};
    BOOL m_bPickColor = FALSE;
    BOOL m_bPicking = FALSE;
    BOOL m_bLabelPressed = FALSE;  // a press on the label is being served by its box
    IxSkinStaticListener* m_pListener = nullptr;
};
