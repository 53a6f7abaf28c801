#pragma once
// Canvas and Panel tags: a container panel, or a wrapper around an existing skin object when
// a file is loaded into it. A Name brings the panel's handler to life.
#include "markup/NmlObject.h"

class CNmlCanvas : public CNmlObject {
public:
    // With an existing skin object the element wraps it; without, it makes a new panel.
    static CNmlCanvas* CreateInstance(IxSkinObject* pExisting);

    int SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    explicit CNmlCanvas(IxSkinObject* pExisting);
    ~CNmlCanvas() override = default;
    int SetOwnAttribute(const std::wstring& name, const std::wstring& value);
};
