#pragma once
// The skinned message box's handler: the stored texts, the icon and buttons of the type, and
// the result of the button pressed.
#include "shell/BaseHandler.h"

class IMessageBoxHandler {
public:
    virtual void Yes() = 0;
    virtual void No() = 0;
    virtual void Cancel() = 0;
    virtual void OK() = 0;

protected:
    ~IMessageBoxHandler() = default;
};

class CMessageBoxHandler : public CBaseHandler, public IMessageBoxHandler {
public:
    CMessageBoxHandler() = default;
    static IHandler* Create() { return new CMessageBoxHandler; }

    void InitUI() override;
    int OnButtonClicked(const std::wstring& name) override;

    void Yes() override;
    void No() override;
    void Cancel() override;
    void OK() override;
};
