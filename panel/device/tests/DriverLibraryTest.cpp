// The driver-access object against the configuration-library stand-in, through the real
// DLL boundary, loaded from where the panel looks for it.
#include "device/DriverInstance.h"
#include "basetest/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Lets std::unique_ptr end a CDriverInstance through Release instead of delete, so each test's
// driver is released on scope exit or reset.
struct ReleaseDriver {
    void operator()(CDriverInstance* driver) const { driver->Release(); }
};
using DriverPtr = std::unique_ptr<CDriverInstance, ReleaseDriver>;

// Returns the running executable's folder with its trailing separator; both slash kinds are
// searched, and with none found npos + 1 wraps to 0, giving an empty string.
std::wstring ExecutableFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

struct DriverLibraryTest : ::testing::Test {
    // Each test gets its own data folder; Make keeps the application folder, where the library is
    // searched for, separate from it.
    TempFolder data{L"qyx_driver_library"};

    DriverPtr Make(const std::wstring& applicationFolder)
    {
        DriverInstanceHost host;
        host.applicationFolder = applicationFolder;
        host.dataFolder = data.Path();
        return DriverPtr(new CDriverInstance(host));
    }
};

}  // namespace

TEST_F(DriverLibraryTest, BindsEnumeratesRoutesAndAppliesDefaults)
{
    // The built-in product, nothing persisted.
    const HMODULE library = LoadLibraryW((ExecutableFolder() + L"Driver/x64/vista/Tarvex.dll").c_str());
    // The library is loaded here so its scenario export can be called before the driver binds, and
    // it stays mapped until FreeLibrary at the end.
    ASSERT_NE(library, nullptr);
    auto loadScenario = TarvexBind<int(WINAPI*)(const wchar_t*, const wchar_t*)>(library, "TarvexTestLoadScenario");
    ASSERT_NE(loadScenario, nullptr);
    ASSERT_EQ(loadScenario(nullptr, nullptr), 0);

    auto driver = Make(ExecutableFolder());
    ASSERT_EQ(driver->IsDriverAvailable(), 1);
    driver->RefreshDeviceList();
    EXPECT_EQ(driver->GetDeviceCount(), 4);
    EXPECT_EQ(driver->GetCurrentEndpointName(), L"Speaker");
    EXPECT_EQ(driver->GetDefaultCaptureEndpointName(), L"MicIn");
    EXPECT_NE(driver->IsFeatureSupported(L"SpeakerEQ"), 0);
    EXPECT_EQ(driver->IsFeatureSupported(L"VirtualQeltSurroundHeadPhone"), 1);
    EXPECT_EQ(driver->GetMaxChannelCount(1), 8);

    int eq = -1;
    // Before ApplyFeatureDefaults the value has never been written, so the read must fail with a
    // non-zero result.
    EXPECT_NE(driver->GetProperty(L"Enable_EQ_GFX", &eq, 1, 4, nullptr, 0, 0, 1, 0), 0);  // never set
    ASSERT_EQ(driver->ApplyFeatureDefaults(), 1);
    // The DirectX text is checked only after the wait reports true, so the check does not race the
    // workers.
    ASSERT_TRUE(driver->WaitForDirectXVersionWorkers(10000));
    EXPECT_EQ(driver->GetDirectXVersionText(), L"DirectX 12");

    const int on = 1;
    ASSERT_EQ(driver->SetProperty(L"Enable_EQ_GFX", &on, 1, 4, nullptr, 0, 0), 0);
    // With a final argument of 0 the value is read back after the write; the next read differs
    // only in that argument.
    EXPECT_EQ(driver->GetProperty(L"Enable_EQ_GFX", &eq, 1, 4, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(eq, 1);
    eq = -1;
    EXPECT_EQ(driver->GetProperty(L"Enable_EQ_GFX", &eq, 1, 4, nullptr, 0, 0, 0, 1), 0);  // from the cache
    EXPECT_EQ(eq, 1);

    const float half = 0.5f;
    const int master = -1;
    // A float value goes with type 2 and a one-int parameter; the same parameter is passed to read
    // it back, compared within 0.01.
    ASSERT_EQ(driver->SetProperty(L"VolumeScalarControl", &half, 2, 4, &master, 1, 4), 0);
    float scalar = 0;
    EXPECT_EQ(driver->GetProperty(L"VolumeScalarControl", &scalar, 2, 4, const_cast<int*>(&master), 1, 4, 0, 0), 0);
    EXPECT_NEAR(scalar, 0.5f, 0.01f);

    // The driver is released first so its calls into the library finish while the module is still
    // loaded.
    driver.reset();
    FreeLibrary(library);
}

TEST_F(DriverLibraryTest, MissingQuorlinInitMeansNoDriver)
{
    // The folder name marks a library without QuorlinInit; a driver that cannot bind it must
    // report no driver.
    auto driver = Make(ExecutableFolder() + L"without-quorlin-init\\");
    EXPECT_EQ(driver->IsDriverAvailable(), 0);
}

TEST_F(DriverLibraryTest, MissingLibraryMeansNoDriver)
{
    // The data folder holds no library, so calls must fail softly: a read returns -1 and the
    // device list stays empty.
    auto driver = Make(data.Path());
    EXPECT_EQ(driver->IsDriverAvailable(), 0);
    int value = 0;
    EXPECT_EQ(driver->GetProperty(L"MuteControl", &value, 1, 4, nullptr, 0, 0, 0, 0), -1);
    driver->RefreshDeviceList();
    EXPECT_EQ(driver->GetDeviceCount(), 0);
}

// Before Vista the library comes from the "xp" folder, from Vista on from "vista".
TEST_F(DriverLibraryTest, LibraryFolderFollowsTheWindowsVersion)
{
    TempFolder application{L"qyx_driver_library_xp"};
    std::wstring folder = application.Path();
    // CreateDirectoryW makes one level per call, so the path is built level by level, accepting
    // folders that already exist.
    for (const wchar_t* part : {L"Driver\\", L"x64\\", L"xp\\"}) {
        folder += part;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }
    ASSERT_TRUE(CopyFileW((ExecutableFolder() + L"Driver\\x64\\vista\\Tarvex.dll").c_str(),
                          (folder + L"Tarvex.dll").c_str(), FALSE));
    // With isVistaOrLater 1 the driver looks under vista, which this folder lacks, so it finds
    // nothing; with 0 it finds the copy under xp. Streaming vista labels a failing pass.
    for (int vista : {1, 0}) {
        DriverInstanceHost host;
        host.applicationFolder = application.Path();
        host.dataFolder = data.Path();
        host.isVistaOrLater = vista;
        DriverPtr driver(new CDriverInstance(host));
        EXPECT_EQ(driver->IsDriverAvailable(), vista ? 0 : 1) << vista;
    }
}
