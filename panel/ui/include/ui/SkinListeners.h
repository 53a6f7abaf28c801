#pragma once
// The listener interfaces through which controls report user actions to the handler of the
// panel or dialog they sit in. Every operation that carries a name gets the sending control's
// name; handlers tell controls apart by that name alone. Results are ignored unless the
// sending control says otherwise. Calls come on the UI thread except where noted.
#include <windows.h>

#include <string>

class IxSkinPanelListener {
public:
    // A container panel scrolled with the wheel.
    virtual void OnPanelNotify(int nVertical, int nPosition) = 0;

protected:
    ~IxSkinPanelListener() = default;
};

class IxSkinButtonListener {
public:
    virtual int OnButtonClicked(const std::wstring& name) = 0;
    virtual int OnButtonRClicked(const std::wstring& name) = 0;
    virtual int OnButtonDblClicked(const std::wstring& name) = 0;
    virtual int OnButtonHover(const std::wstring& name) = 0;

protected:
    ~IxSkinButtonListener() = default;
};

class IxSkinComboBoxListener {
public:
    virtual void OnComboSelChanged(const std::wstring& name, int nIndex) = 0;

protected:
    ~IxSkinComboBoxListener() = default;
};

class IxSkinTextBoxListener {
public:
    virtual int OnTextBoxCommit(const std::wstring& name, const std::wstring& text) = 0;
    virtual void OnTextBoxContextMenu(const std::wstring& name) = 0;
    // Called on the text box's multimedia-timer thread: must not touch layers.
    virtual int OnTextBoxCaretTimer(const std::wstring& name) = 0;
    virtual BOOL ValidateText(const std::wstring& name, const std::wstring& text) = 0;

protected:
    ~IxSkinTextBoxListener() = default;
};

class IxSkinMenuListener {
public:
    virtual void OnMenuShow(const std::wstring& menuName, int nShown) = 0;
    virtual void OnMenuCommand(const std::wstring& menuName, int nItemId, const std::wstring& itemName) = 0;

protected:
    ~IxSkinMenuListener() = default;
};

class IPanelVirtualSpeakerListener {
public:
    // nIndex 0 to 7, angle in radians, distance 0.38 to 1.
    virtual int OnSpeakerMoved(int nIndex, float fAngle, float fDistance, int nUpdate) = 0;
    // Eight angles, then eight distances. During automatic rotation: the panel's worker thread.
    virtual int OnSpeakerAnglesChanged(const float* pValues, int nRedraw) = 0;
    // During automatic rotation: the panel's worker thread.
    virtual void OnSpeakersRotated() = 0;

protected:
    ~IPanelVirtualSpeakerListener() = default;
};

class IxSkinSliderListener {
public:
    virtual int OnSliderChanged(const std::wstring& name, float fPosition, int nFinal) = 0;

protected:
    ~IxSkinSliderListener() = default;
};

class IxSkinColorSelectListener {
public:
    virtual void OnColorChanged(const std::wstring& name, COLORREF color, int nFinal) = 0;

protected:
    ~IxSkinColorSelectListener() = default;
};

class IxSkinStaticListener {
public:
    virtual void OnColorPicked(const std::wstring& name, COLORREF color) = 0;
    virtual void OnColorPickEnd(const std::wstring& name, int nValue) = 0;

protected:
    ~IxSkinStaticListener() = default;
};
