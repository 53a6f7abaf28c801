#pragma once
// What the main dialog asks of its main handler beyond IHandler. The main handler implements
// it; the dialog finds it on the handler it created for "MainWindow".
class IMainWindowClient {
public:
    // Closes the device-list popup when one is open.
    virtual void CloseDeviceListPopup() = 0;

protected:
    ~IMainWindowClient() = default;
};
