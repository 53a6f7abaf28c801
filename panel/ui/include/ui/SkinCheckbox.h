#pragma once
// The check box (a button whose left click toggles its check state) and the radio button
// (checked by a click; unchecks the other radio buttons of its group in the part of the
// window that one handler owns).
#include <string>

#include "ui/SkinButton.h"

class IxSkinCheckbox {
public:
    // Each forwards to the button's image setter of that look.
    virtual void SetUncheckNormalSkin(const std::wstring& path) = 0;
    virtual void SetUncheckDownSkin(const std::wstring& path) = 0;
    virtual void SetUncheckOverSkin(const std::wstring& path) = 0;
    virtual void SetUncheckDisableSkin(const std::wstring& path) = 0;
    virtual void SetCheckNormalSkin(const std::wstring& path) = 0;
    virtual void SetCheckDownSkin(const std::wstring& path) = 0;
    virtual void SetCheckOverSkin(const std::wstring& path) = 0;
    virtual void SetCheckDisableSkin(const std::wstring& path) = 0;

protected:
    ~IxSkinCheckbox() = default;
};

class CxSkinCheckbox : public CxSkinButton, public IxSkinCheckbox {
    DECLARE_DYNAMIC(CxSkinCheckbox)
public:
    void SetUncheckNormalSkin(const std::wstring& path) override { SetNormalSkin(path); }
    void SetUncheckDownSkin(const std::wstring& path) override { SetDownSkin(path); }
    void SetUncheckOverSkin(const std::wstring& path) override { SetOverSkin(path); }
    void SetUncheckDisableSkin(const std::wstring& path) override { SetDisableSkin(path); }
    void SetCheckNormalSkin(const std::wstring& path) override { SetPowerNormalSkin(path); }
    void SetCheckDownSkin(const std::wstring& path) override { SetLookImage(Look::PowerDown, path); }
    void SetCheckOverSkin(const std::wstring& path) override { SetPowerOverSkin(path); }
    void SetCheckDisableSkin(const std::wstring& path) override { SetLookImage(Look::PowerDisabled, path); }

    void OnLButtonUp(UINT nFlags, CPoint point) override;

    // While nonzero a left release inside the box toggles it; owners that keep the state
    // themselves clear it.
    int m_nAutoToggle = 1;
};

class IxSkinRadioButton {
public:
    virtual void SetGroupName(const std::wstring& name) = 0;
    virtual std::wstring GetGroupName() = 0;

protected:
    ~IxSkinRadioButton() = default;
};

class CxSkinRadioButton : public CxSkinCheckbox, public IxSkinRadioButton {
    DECLARE_DYNAMIC(CxSkinRadioButton)
public:
    void SetGroupName(const std::wstring& name) override { m_groupName = name; }
    std::wstring GetGroupName() override { return m_groupName; }
    // When set, a click on the checked radio button is reported again.
    void SetRepeatClick(int nRepeat) { m_nRepeatClick = nRepeat; }
    int GetRepeatClick() const { return m_nRepeatClick; }

    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;

    // Checks the radio buttons of this group that carry this button's name and unchecks the
    // others, within the layers of the nearest handler; nothing outside any handler.
    void CheckInGroup(BOOL bRedraw);

private:
    BOOL IgnoresMouse();

    std::wstring m_groupName;
    int m_nRepeatClick = 0;
};
