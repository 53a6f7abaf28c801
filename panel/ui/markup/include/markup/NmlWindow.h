#pragma once
// The root element of a dialog's markup: configures the existing skinned dialog that hosts
// the file. Never made from a tag.
#include "markup/NmlObject.h"

class CxSkinDialog;

class CNmlWindow : public CNmlObject {
public:
    // pDialog is the skin object of an existing skinned dialog.
    static CNmlWindow* CreateInstance(IxSkinObject* pDialog);

    int SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    explicit CNmlWindow(IxSkinObject* pDialog) { m_pSkinObject = pDialog; }
    ~CNmlWindow() override = default;
    CxSkinDialog* GetDialog() const;
};
