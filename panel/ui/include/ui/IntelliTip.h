#pragma once
// The small popup that shows a slider's value next to its thumb. It is placed by its
// top-right corner (the anchor, in screen coordinates) and hides itself a second after the
// last show; the window stays until its owner destroys it.
#include <afxwin.h>

#include <string>

class CIntelliTip : public CWnd {
public:
    static constexpr UINT_PTR kHideTimer = 2003;
    static constexpr UINT kShowMs = 1000;

    CIntelliTip() = default;
    // Kills the hide timer before the window goes.
    ~CIntelliTip() override;

    // A tool-window popup owned by pParent (the desktop without one).
    BOOL Create(CWnd* pParent);
    // FALSE when the text is unchanged; otherwise measures it and, while visible, moves.
    BOOL SetText(const std::wstring& text);
    void SetAnchor(POINT point);
    // Shows (or repaints) the tip and restarts the hide timer.
    void Show();
    // Kills the hide timer, then destroys the window.
    void Destroy();

    const std::wstring& GetText() const { return m_text; }
    POINT GetAnchor() const { return m_anchor; }
    SIZE GetSize() const { return m_size; }

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnPaint() override;
    void OnDestroy() override;

private:
    void Place(UINT nFlags);

    HFONT m_hFont = nullptr;
    std::wstring m_text;
    POINT m_anchor{0, 0};
    SIZE m_size{0, 0};
    HDC m_hdc = nullptr;
};
