#pragma once
// The windowless image button: state images (normal, hover, pressed, disabled, and a power
// set used while checked), an optional content image and a text line; reports clicks,
// right clicks, double clicks and hover entries to the nearest handler with its name.
// Base of the check box, the radio button and the repeat button.
#include <memory>
#include <string>

#include "ui/SkinCtrl.h"

class IxSkinButtonListener;

class IxSkinButton {
public:
    // Each non-empty path replaces its image; the first that fails to load throws.
    virtual void SetPowerSkin(const std::wstring& power, const std::wstring& down, const std::wstring& over,
                              const std::wstring& disabled) = 0;
    virtual void SetContentSkin(const std::wstring& path) = 0;
    virtual void SetContentDownSkin(const std::wstring& path) = 0;
    virtual void SetContentOverSkin(const std::wstring& path) = 0;
    virtual void SetContentDisableSkin(const std::wstring& path) = 0;
    // These four release the image first: an empty path leaves none.
    virtual void SetNormalSkin(const std::wstring& path) = 0;
    virtual void SetOverSkin(const std::wstring& path) = 0;
    virtual void SetDisableSkin(const std::wstring& path) = 0;
    virtual void SetDownSkin(const std::wstring& path) = 0;
    virtual void SetPowerNormalSkin(const std::wstring& path) = 0;
    virtual void SetPowerOverSkin(const std::wstring& path) = 0;
    // Nonzero: the background is drawn in three parts, the middle one stretched.
    virtual void SetStretchMode(int nMode) = 0;
    virtual int GetCheck() = 0;
    virtual void SetCheck(int nCheck, BOOL bRedraw) = 0;
    virtual int GetCheckState() = 0;
    virtual void SetCheckState(int nCheck, BOOL bRedraw) = 0;
    // 1 left, 0 or 2 centred; anything else throws.
    virtual void SetContentImageAlign(int nAlign) = 0;
    virtual void SetCheckToolTipText(const std::wstring& text) = 0;

protected:
    ~IxSkinButton() = default;
};

class CxSkinButton : public CxSkinCtrl, public IxSkinButton {
    DECLARE_DYNAMIC(CxSkinButton)
public:
    CxSkinButton();
    ~CxSkinButton() override;

    // --- IxSkinButton ----------------------------------------------------------------------
    void SetPowerSkin(const std::wstring& power, const std::wstring& down, const std::wstring& over,
                      const std::wstring& disabled) override;
    void SetContentSkin(const std::wstring& path) override { SetLookImage(Look::Content, path); }
    void SetContentDownSkin(const std::wstring& path) override { SetLookImage(Look::ContentDown, path); }
    void SetContentOverSkin(const std::wstring& path) override { SetLookImage(Look::ContentOver, path); }
    void SetContentDisableSkin(const std::wstring& path) override { SetLookImage(Look::ContentDisabled, path); }
    void SetNormalSkin(const std::wstring& path) override { SetLookImage(Look::Normal, path); }
    void SetOverSkin(const std::wstring& path) override { SetLookImage(Look::Over, path); }
    void SetDisableSkin(const std::wstring& path) override { SetLookImage(Look::Disabled, path); }
    void SetDownSkin(const std::wstring& path) override { SetLookImage(Look::Down, path); }
    void SetPowerNormalSkin(const std::wstring& path) override { SetLookImage(Look::PowerNormal, path); }
    void SetPowerOverSkin(const std::wstring& path) override { SetLookImage(Look::PowerOver, path); }
    void SetStretchMode(int nMode) override { m_nThreeSlice = nMode; }
    int GetCheck() override { return GetCheckState(); }
    void SetCheck(int nCheck, BOOL bRedraw) override { SetCheckState(nCheck, bRedraw); }
    int GetCheckState() override { return m_nCheck; }
    void SetCheckState(int nCheck, BOOL bRedraw) override;
    void SetContentImageAlign(int nAlign) override;
    void SetCheckToolTipText(const std::wstring& text) override { m_checkToolTipText = text; }

    // --- skin object and layer -------------------------------------------------------------
    using CxSkinCtrl::Create;
    // Sizes itself to its normal image or its text when markup gave no size.
    BOOL Create() override;
    void Draw(CDC* pDC, const RECT* pClip) override;
    // Where the caption is drawn (control coordinates): inside the insets, right of a content
    // image aligned left.
    CRect GetTextRect() const;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    LRESULT OnMouseLeave() override;

    // Sends OnButtonClicked when the button is enabled with its parents and has a listener.
    void NotifyClicked();
    // (0, 0) without a normal image.
    SIZE GetNormalImageSize() const;

    // --- state, for subclasses and tests ---------------------------------------------------
    BOOL IsHover() const { return m_bHover; }
    BOOL IsPressed() const { return m_bPressed; }
    int GetClickArmed() const { return m_nClickArmed; }
    void SetClickArmed(int nArmed) { m_nClickArmed = nArmed; }
    int GetContentImageAlign() const { return m_nContentAlign; }
    IxSkinButtonListener* GetListener() const { return m_pListener; }
    const std::wstring& GetCheckToolTipText() const { return m_checkToolTipText; }
    enum class Look {
        Normal,
        Over,
        Down,
        Disabled,
        PowerNormal,
        PowerDown,
        PowerOver,
        PowerDisabled,
        Content,
        ContentDown,
        ContentOver,
        ContentDisabled,
    };
    Gdiplus::Bitmap* GetImage(Look look) const;

protected:
    using ImagePtr = std::unique_ptr<Gdiplus::Bitmap>;
    // Loads path into the image of the look as its row in the button's image table says:
    // the background looks release their image first (an empty path leaves none), the
    // others keep it for an empty path. On a failed load the image is left empty and the
    // row's message (the path in place of %s) is thrown.
    void SetLookImage(Look look, const std::wstring& path);
    BOOL IsInside(CPoint point) const;

    BOOL m_bHover = FALSE;
    BOOL m_bPressed = FALSE;
    std::wstring m_lastHoverName;
    ImagePtr m_content;
    ImagePtr m_contentDown;
    ImagePtr m_contentOver;
    ImagePtr m_contentDisabled;
    ImagePtr m_normal;
    ImagePtr m_down;
    ImagePtr m_disabled;
    ImagePtr m_over;
    ImagePtr m_powerNormal;
    ImagePtr m_powerDown;
    ImagePtr m_powerOver;
    ImagePtr m_powerDisabled;
    int m_nContentAlign = 2;
    std::wstring m_checkToolTipText;
    int m_nClickArmed = 1;
    int m_nCheck = 0;
    int m_nThreeSlice = 0;
    IxSkinButtonListener* m_pListener = nullptr;

private:
    struct ImageRow;
    static const ImageRow& ImageRowOf(Look look);
    // The background and content images of the current state, and whether it is faded.
    Gdiplus::Bitmap* ChooseBackground(BOOL& faded) const;
    Gdiplus::Bitmap* ChooseContent() const;
};

// A button that is part of a composite control (the combo box's drop button, the list's
// scroll buttons): its clicks go to the control that owns it, whatever the markup says.
template <typename Button>
class CxOwnedButton : public Button {
public:
    explicit CxOwnedButton(IxSkinButtonListener* pOwner) : m_pOwner(pOwner) {}
    BOOL Create() override
    {
        const BOOL created = Button::Create();
        this->m_pListener = m_pOwner;
        return created;
    }

private:
    IxSkinButtonListener* m_pOwner;
};
