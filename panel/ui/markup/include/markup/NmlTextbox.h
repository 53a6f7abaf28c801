#pragma once
// TextBox tag: the windowless edit box. Its switches take exactly "True" or "False"; any
// other word leaves them as they are.
#include "markup/NmlObject.h"

class CNmlTextbox : public CNmlObject {
public:
    CNmlTextbox();

    int SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    ~CNmlTextbox() override = default;
};
