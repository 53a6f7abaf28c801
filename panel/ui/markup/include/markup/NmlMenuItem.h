#pragma once
// The SkinMenuItem tag: one menu item with its text, flags, images and the looks of its two
// states ("Normal." and "Over." attributes); it joins the enclosing menu when its tag ends.
#include "markup/NmlObject.h"

class CxSkinMenuItem;

class CNmlMenuItem : public CNmlObject {
public:
    CNmlMenuItem();
    // An image that does not load leaves its attribute without effect (the load goes on).
    int SetAttribute(const std::wstring& name, const std::wstring& value) override;
    // Hands the item to the enclosing menu; an item outside any menu is dropped.
    int CreateControl() override;
    void Release() override;

private:
    ~CNmlMenuItem() override = default;
    int SetStateAttribute(int nState, const std::wstring& name, const std::wstring& value);
    CxSkinMenuItem* GetItem() const;

    bool m_bJoined = false;
};
