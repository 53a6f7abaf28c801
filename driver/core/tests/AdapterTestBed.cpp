/*
 * Builds a minimal PortCls adapter driver in the kernel model, loads it and plugs in a PDO with
 * the given hardware id, so tests get a started adapter device with its registry keys; the
 * destructor removes the device before unloading the driver.
 */
#include "AdapterTestBed.h"

#include <gtest/gtest.h>

namespace {

NTSTATUS StartNothing(PDEVICE_OBJECT, PIRP, PRESOURCELIST) { return STATUS_SUCCESS; }

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo)
{
    // Up to 4 subdevices and no device extension for the adapter.
    return PcAddAdapterDevice(driver, pdo, StartNothing, 4, 0);
}

NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath)
{
    return PcInitializeAdapterDriver(driver, registryPath, AddDevice);
}

}  // namespace

AdapterTestBed::AdapterTestBed(const std::u16string& hardwareId)
{
    driver_ = kmodel::LoadDriver(u"qyxtest", Entry);
    kmodel::DeviceDescription description;
    description.hardwareIds = {hardwareId};
    description.instanceId = u"5&1a2b3c4d&0&2";
    pdo_ = kmodel::CreatePdo(nullptr, description);
    EXPECT_EQ(kmodel::PlugDevice(pdo_, driver_), STATUS_SUCCESS);
}

AdapterTestBed::~AdapterTestBed()
{
    kmodel::RemoveDevice(pdo_);
    kmodel::UnloadDriver(driver_);
}
