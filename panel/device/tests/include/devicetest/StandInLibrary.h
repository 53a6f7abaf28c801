#pragma once
// The configuration-library stand-in staged beside the test program, loaded through the real
// DLL boundary with a scenario of the test's own, and a driver-access object on it.
#include <windows.h>

#include <memory>
#include <string>

#include "basetest/ProgramFolder.h"
#include "device/DriverInstance.h"

namespace devicetest {

class StandInLibrary {
public:
    StandInLibrary() = default;
    StandInLibrary(const StandInLibrary&) = delete;
    StandInLibrary& operator=(const StandInLibrary&) = delete;
    ~StandInLibrary() { Unload(); }

    // The scenario text, or none for the library's built-in product; the data folder ends with
    // a separator. False when the library or the scenario does not load.
    bool Load(const wchar_t* scenario, const std::wstring& dataFolder)
    {
        return Load(scenario, dataFolder, DriverInstanceHost{});
    }
    // The same with the rest of the driver-access object's host the test's own (the handlers'
    // defaults of the program, say); the folders are set here.
    bool Load(const wchar_t* scenario, const std::wstring& dataFolder, DriverInstanceHost host)
    {
        m_library = ::LoadLibraryW((ProgramFolder() + L"Driver\\x64\\vista\\Tarvex.dll").c_str());
        if (m_library == nullptr || !LoadScenario(scenario)) return false;
        host.applicationFolder = ProgramFolder();
        host.dataFolder = dataFolder;
        m_driver.reset(new CDriverInstance(host));
        m_driver->RefreshDeviceList();
        return true;
    }
    // Replaces the library's product (none: its built-in one); the driver-access object re-reads
    // it only when asked. False when the scenario does not load.
    bool LoadScenario(const wchar_t* scenario) const
    {
        return Bind<int(WINAPI*)(const wchar_t*, const wchar_t*)>("TarvexTestLoadScenario")(scenario, nullptr) == 0;
    }
    // The driver-access object goes before the library it calls.
    void Unload()
    {
        m_driver.reset();
        if (m_library != nullptr) ::FreeLibrary(m_library);
        m_library = nullptr;
    }
    CDriverInstance* Driver() const { return m_driver.get(); }
    HMODULE Module() const { return m_library; }
    // A test-control export of the library.
    template <typename Fn>
    Fn Bind(const char* name) const
    {
        return TarvexBind<Fn>(m_library, name);
    }

private:
    struct ReleaseDriver {
        void operator()(CDriverInstance* driver) const { driver->Release(); }
    };
    HMODULE m_library = nullptr;
    std::unique_ptr<CDriverInstance, ReleaseDriver> m_driver;
};

}  // namespace devicetest
