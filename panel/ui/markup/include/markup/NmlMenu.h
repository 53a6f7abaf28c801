#pragma once
// The SkinMenu tag: configures a skinned popup menu (the one a file is loaded into, or a new
// one for a tag inside other markup). It takes none of the common control attributes.
#include "markup/NmlObject.h"

class CxSkinMenu;

class CNmlMenu : public CNmlObject {
public:
    // pMenu is the skin object of an existing menu; none makes a new menu owned by the element.
    static CNmlMenu* CreateInstance(IxSkinObject* pMenu);

    int SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void Release() override;

private:
    explicit CNmlMenu(IxSkinObject* pMenu);
    ~CNmlMenu() override = default;
    CxSkinMenu* GetMenu() const;

    CxSkinMenu* m_pOwnMenu = nullptr;
};
