#pragma once
// The single-line edit box of the toolkit: a layer that keeps its text, draws text,
// selection and caret with GDI+, scrolls horizontally to keep the caret in view and takes
// the keyboard and input-method messages the skinned dialog hands to the focused box. It
// offers a hint text, read-only, number-only, natural-number and password modes, a maximum
// length, the clipboard and a blinking caret whose ticks reach the handler on the UI thread.
#include <memory>
#include <string>

#include "ui/SkinCtrl.h"

class IxSkinTextBoxListener;

class IxSkinTextBox {
public:
    // Refused in number-only and natural modes when the text does not fit them; checks
    // neither read-only nor the maximum length and tells the listener nothing.
    virtual void SetText(const std::wstring& text, BOOL bRedraw) = 0;
    // The hint while the hint shows.
    virtual std::wstring GetText() = 0;
    virtual BOOL SetBackgroundImage(const std::wstring& path) = 0;
    virtual BOOL SetReadOnly(int nOn) = 0;
    virtual void SetNumberOnly(int nOn) = 0;
    virtual void SetNatural(int nOn) = 0;
    virtual void SetPassword(int nOn) = 0;
    virtual void SetMaxLength(int nLength) = 0;
    virtual void SetInputHintText(const std::wstring& text) = 0;
    virtual void SetSelectedBackColor(Gdiplus::ARGB color) = 0;
    virtual void SetCaretColor(Gdiplus::ARGB color) = 0;
    // "TextBox_Cut", "TextBox_Copy", "TextBox_Paste", "TextBox_Delete", "TextBox_SelectAll".
    virtual BOOL ExecuteCommand(const std::wstring& name) = 0;
    virtual BOOL HasSelection() = 0;
    virtual BOOL CanPaste() = 0;
    // The text is not empty and is not the hint.
    virtual BOOL HasText() = 0;
    virtual POINT GetMenuPoint() = 0;
    // The box empties itself when the user focuses it.
    virtual void SetClearText(int nOn) = 0;

protected:
    ~IxSkinTextBox() = default;
};

class CxSkinTextBox : public CxSkinCtrl, public IxSkinTextBox {
    DECLARE_DYNAMIC(CxSkinTextBox)
public:
    static constexpr int kTextLimit = 65535;  // the text stays below this many UTF-16 units
    static constexpr int kDefaultMaxLength = 100;
    static constexpr size_t kCompositionBytes = 256;
    static constexpr wchar_t kPasswordChar = L'*';

    CxSkinTextBox();
    ~CxSkinTextBox() override;

    // --- IxSkinTextBox -------------------------------------------------------------------------
    using CxSkinCtrl::SetText;
    void SetText(const std::wstring& text, BOOL bRedraw) override;
    std::wstring GetText() override { return m_buffer; }
    BOOL SetBackgroundImage(const std::wstring& path) override;
    BOOL SetReadOnly(int nOn) override;
    void SetNumberOnly(int nOn) override { m_nNumberOnly = nOn; }
    void SetNatural(int nOn) override { m_nNatural = nOn; }
    void SetPassword(int nOn) override { m_nPassword = nOn; }
    void SetMaxLength(int nLength) override { m_nMaxLength = nLength; }
    void SetInputHintText(const std::wstring& text) override { m_hint = text; }
    void SetSelectedBackColor(Gdiplus::ARGB color) override { m_selectionColor = color; }
    void SetCaretColor(Gdiplus::ARGB color) override { m_caretColor = color; }
    BOOL ExecuteCommand(const std::wstring& name) override;
    BOOL HasSelection() override { return m_nCaret != m_nAnchor; }
    BOOL CanPaste() override;
    BOOL HasText() override;
    POINT GetMenuPoint() override { return m_menuPoint; }
    void SetClearText(int nOn) override { m_nClearOnFocus = nOn; }

    // --- skin object and layer ---------------------------------------------------------------------
    using CxSkinCtrl::Create;
    BOOL Create() override;
    void Draw(CDC* pDC, const RECT* pClip) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    LRESULT OnMouseLeave() override;
    // Keyboard and input-method messages while the box holds the focus; TRUE eats them.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnKillFocus(CLayerWnd* pNewFocus) override;
    void SetFocus() override;
    void KillFocus() override;
    // A caret timer tick, delivered on the UI thread.
    LRESULT OnLayerMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- own operations ----------------------------------------------------------------------------
    virtual BOOL OnKeyDownMessage(const MSG* pMsg);
    virtual BOOL OnCharMessage(const MSG* pMsg);
    virtual void UpdateTextRect();
    virtual BOOL IsActive();
    virtual void ShowCaretNow();
    // Inserts an input method's result read from its context: bytes is what the input method
    // reported, data holds at most kCompositionBytes bytes of it.
    void InsertCompositionResult(const wchar_t* data, LONG bytes);

    // --- state, for tests ----------------------------------------------------------------------------
    int GetCaretIndex() const { return m_nCaret; }
    int GetAnchorIndex() const { return m_nAnchor; }
    int GetScrollIndex() const { return m_nScroll; }
    BOOL IsFocused() const { return m_bFocused; }
    BOOL IsHintShown() const { return m_nHintShown != 0; }
    BOOL IsCaretVisible() const { return m_bCaretPhase; }
    BOOL IsReadOnly() const { return m_nReadOnly != 0; }
    BOOL IsPassword() const { return m_nPassword != 0; }
    BOOL IsNumberOnly() const { return m_nNumberOnly != 0; }
    BOOL IsNatural() const { return m_nNatural != 0; }
    int GetMaxLength() const { return m_nMaxLength; }
    BOOL GetClearText() const { return m_nClearOnFocus != 0; }
    const std::wstring& GetInputHintText() const { return m_hint; }
    Gdiplus::ARGB GetSelectedBackColor() const { return m_selectionColor; }
    Gdiplus::ARGB GetCaretColor() const { return m_caretColor; }
    Gdiplus::Image* GetBackgroundImage() const { return m_background.get(); }
    UINT GetCaretTimerId() const { return m_nTimerId; }
    CRect GetTextRect() const { return m_rcText; }
    // The x of the caret before character k, in box coordinates.
    float CaretXFromIndex(int k);

private:
    // Left edge of the whole text, measured as whole, in the alignment it is drawn with.
    float AlignedLeft(const Gdiplus::RectF& whole) const;
    // The text rectangle, at least one line of the font high.
    Gdiplus::RectF LineLayout(const Gdiplus::Graphics& graphics) const;
    // What is measured and drawn: the text, or as many mask characters in a password box.
    std::wstring DisplayText() const;
    BOOL FitsMode(const std::wstring& text) const;
    Gdiplus::RectF Measure(const std::wstring& text, int count, Gdiplus::StringAlignment align);
    void IndexFromX(float x, int& index, BOOL& trailing);
    void SetCaretIndex(int k);
    void MoveCaretTo(int k, BOOL bExtend);
    int SelectionStart() const { return std::min(m_nCaret, m_nAnchor); }
    int SelectionEnd() const { return std::max(m_nCaret, m_nAnchor); }
    void DeleteSelection();
    BOOL InsertText(const std::wstring& text);
    BOOL Copy();
    BOOL Paste();
    void Commit();
    void RequestContextMenu(POINT point);
    void StartCaretTimer();
    void StopCaretTimer();
    BOOL RecreateFont(BOOL bItalic);
    void CaretToPoint(CPoint point);
    BOOL IsTextMissingOrHint() const { return m_buffer.empty() || (!m_hint.empty() && m_buffer == m_hint); }

    std::wstring m_hint;
    int m_nHintShown = 0;
    IxSkinTextBoxListener* m_pListener = nullptr;
    std::unique_ptr<Gdiplus::Font> m_font;
    Gdiplus::StringFormat* m_pFormat = nullptr;  // shared by every text box
    std::unique_ptr<Gdiplus::SolidBrush> m_textBrush;
    std::unique_ptr<Gdiplus::Bitmap> m_background;
    int m_nReadOnly = 0;
    int m_nPassword = 0;
    int m_nNumberOnly = 0;
    int m_nNatural = 0;
    int m_nMaxLength = kDefaultMaxLength;
    int m_nBorder = 2;
    int m_nMargin = 1;
    CRect m_rcText;
    DWORD m_lastToggleTick = 0;  // panel clock
    BOOL m_bCaretPhase = TRUE;
    int m_nCaret = 0;
    int m_nAnchor = 0;
    int m_nScroll = 0;
    Gdiplus::ARGB m_selectionColor = 0xFF96B5DA;
    Gdiplus::ARGB m_caretColor = 0xFF000000;
    BOOL m_bDragging = FALSE;
    BOOL m_bCaretDisabled = FALSE;
    BOOL m_bMenuInProgress = FALSE;
    BOOL m_bFocused = FALSE;
    std::wstring m_buffer;
    UINT m_nTimerId = 0;
    HDC m_hHostDC = nullptr;
    HWND m_hHostWnd = nullptr;
    Gdiplus::RectF m_rcTextF;
    POINT m_menuPoint{0, 0};
    UINT m_nBlinkMs = 500;
    CRITICAL_SECTION m_lock;
    int m_nClearOnFocus = 0;
    BOOL m_bSuppressClear = FALSE;
    // Counts SetText calls, so that a commit sees whether its listener wrote the text back.
    unsigned m_nTextWrites = 0;
    Gdiplus::StringAlignment m_drawAlign = Gdiplus::StringAlignmentNear;
};
