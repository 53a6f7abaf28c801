// The process-wide profile controller: owns one parser and hands its results to the
// listener that registered last (the settings store, the profile panel and dialogs).
#pragma once

#include "device/ProfileParser.h"

#include <string>

class IProfileControllerListener {
public:
    // The loaded tree; the listener owns it and releases it when done.
    virtual void OnLoaded(IXmlObject* root) = 0;
    virtual void OnError(const std::wstring& message) { (void)message; }
    // Two further notifications the controller never sends.
    virtual void OnNotify() {}
    virtual void OnNotifyText(const std::wstring& text) { (void)text; }

protected:
    virtual ~IProfileControllerListener() = default;
};

class IProfileController {
public:
    virtual void SetListener(IProfileControllerListener* listener) = 0;
    virtual int Load(const std::wstring& path) = 0;
    virtual int Save(const std::wstring& path, IXmlObject* root) = 0;
    virtual IXmlObject* CreateObject(const std::wstring& tagName) = 0;
    virtual void Release() = 0;

protected:
    virtual ~IProfileController() = default;
};

class CProfileControl : public IProfileController, private IProfileParserListener {
public:
    // The process-wide controller, created with its parser on first use.
    static CProfileControl* GetInstance();

    void SetListener(IProfileControllerListener* listener) override { m_pListener = listener; }
    IProfileControllerListener* GetListener() const { return m_pListener; }
    int Load(const std::wstring& path) override;
    int Save(const std::wstring& path, IXmlObject* root) override;
    // A new CProfileObject, not yet named or linked.
    IXmlObject* CreateObject(const std::wstring& tagName) override;
    // Deletes the parser and the controller; a later GetInstance makes a new one.
    void Release() override;

private:
    CProfileControl();
    ~CProfileControl() override = default;

    void OnParsed(IXmlObject* root) override;
    void OnError(const std::wstring& message) override;

    CProfileParser* m_pParser;
    IProfileControllerListener* m_pListener = nullptr;
};
