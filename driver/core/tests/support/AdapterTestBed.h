// A PortCls adapter device for one plugged PDO, with a start routine that does nothing:
// enough for code that needs a functional device object with registry keys and properties.
#pragma once
#include <kmodel.h>
#include <portcls.h>

#include <string>

class AdapterTestBed {
public:
    explicit AdapterTestBed(const std::u16string& hardwareId = u"USB\\VID_0D8C&PID_0014&REV_0100");
    ~AdapterTestBed();

    PDEVICE_OBJECT Fdo() const { return kmodel::TopOfStack(pdo_); }
    PDEVICE_OBJECT Pdo() const { return pdo_; }
    std::u16string SettingsPath() const { return kmodel::DeviceDriverKeyPath(pdo_) + u"\\Settings"; }

private:
    PDRIVER_OBJECT driver_ = nullptr;
    PDEVICE_OBJECT pdo_ = nullptr;
};
