// The driver-access object's host as the program builds it: what the application object fixed at
// start-up (its folders, the Windows version flags and setting.ini) and the handlers' defaults.
#include "app/DriverInstanceHost.h"

#include "app/GlimmoraApp.h"

DriverInstanceHost MakeDriverInstanceHost()
{
    DriverInstanceHost host;
    host.applicationFolder = theApp.ApplicationFolder;
    host.dataFolder = theApp.DataFolder;
    host.isVistaOrLater = theApp.IsVistaOrLater();
    host.isWin10OrLater = theApp.IsWin10OrLater();
    host.lastApoName = [] {
        CAppSettings* settings = theApp.GetSettings();
        return settings != nullptr ? settings->GetLastAPOName() : std::wstring();
    };
    host.setAudioDevice = [](const std::wstring& name) {
        if (CAppSettings* settings = theApp.GetSettings()) {
            settings->AudioDevice = name;
        }
    };
    host.listenSetting = [](const std::wstring& key) {
        CAppSettings* settings = theApp.GetSettings();
        if (settings == nullptr) {
            return 0;
        }
        if (key == L"MicInListenToDevice") {
            return settings->MicInListenToDevice;
        }
        if (key == L"LineInListenToDevice") {
            return settings->LineInListenToDevice;
        }
        return key == L"AuxInListenToDevice" ? settings->AuxInListenToDevice : 0;
    };
    host.featureDefaults = FeatureDefaultsTable();
    return host;
}
