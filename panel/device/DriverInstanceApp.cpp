// The process-wide driver-access object, built from what the application object fixed at
// start-up: its folders, the Windows version flags and setting.ini.
#include "DriverInstance.h"

#include "app/GlimmoraApp.h"

// Builds the single instance on the first call and returns that same pointer on every later call.
// The host is filled once, from the folders and Windows version flags that theApp holds at that
// moment.
IDriverInstance* CDriverInstance::GetInstance()
{
    if (s_pInstance == nullptr) {
        DriverInstanceHost host;
        host.applicationFolder = theApp.ApplicationFolder;
        host.dataFolder = theApp.DataFolder;
        host.isVistaOrLater = theApp.IsVistaOrLater();
        host.isWin10OrLater = theApp.IsWin10OrLater();
        // Settings are read when the lambda runs, not when the instance is built, so each call
        // sees whatever settings object exists then. Without one, the last name is empty.
        host.lastApoName = [] {
            CAppSettings* settings = theApp.GetSettings();
            return settings != nullptr ? settings->GetLastAPOName() : std::wstring();
        };
        // When there is no settings object, the name is dropped without any error.
        host.setAudioDevice = [](const std::wstring& name) {
            if (CAppSettings* settings = theApp.GetSettings()) {
                settings->AudioDevice = name;
            }
        };
        // Only the three listen keys map to settings fields. Any other key, or a missing settings
        // object, reads as 0. RestoreListenToDevice treats only a value of exactly 1 as on.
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
        s_pInstance = new CDriverInstance(host);
    }
    return s_pInstance;
}
