#pragma once
// Button, RepeatButton, CheckBox and RadioButton tags: the clickable image controls. Each
// passes an attribute to the common ones first, then to the button table, then (check box and
// radio button) the check box table, then (radio button) the radio table.
#include "markup/NmlObject.h"

class CNmlButton : public CNmlObject {
public:
    static CNmlButton* CreateInstance();

    int SetAttribute(const std::wstring& name, const std::wstring& value) override;
    IxSkinObject* NewControl() override;

protected:
    CNmlButton() = default;
    ~CNmlButton() override = default;
    // The tables after the common attributes; an image that does not load leaves the
    // attribute without effect.
    virtual int SetOwnAttribute(const std::wstring& name, const std::wstring& value);
};

class CNmlRepeatButton : public CNmlButton {
public:
    static CNmlRepeatButton* CreateInstance();
    IxSkinObject* NewControl() override;
};

class CNmlCheckbox : public CNmlButton {
public:
    static CNmlCheckbox* CreateInstance();
    IxSkinObject* NewControl() override;

protected:
    int SetOwnAttribute(const std::wstring& name, const std::wstring& value) override;
};

class CNmlRadioButton : public CNmlCheckbox {
public:
    static CNmlRadioButton* CreateInstance();
    IxSkinObject* NewControl() override;

protected:
    int SetOwnAttribute(const std::wstring& name, const std::wstring& value) override;
};
