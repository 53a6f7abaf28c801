/*
 * Builds a modelled PortCls adapter. It loads a driver whose entry registers AddDevice, creates a
 * PDO with the given hardware id and plugs it, so the device stack gets an FDO. The destructor
 * removes the device before it unloads the driver.
 */
#include "AdapterTestBed.h"

#include <gtest/gtest.h>

#include "DeviceExtension.h"

namespace {

NTSTATUS StartNothing(PDEVICE_OBJECT, PIRP, PRESOURCELIST) { return STATUS_SUCCESS; }

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo)
{
    // The same extension as the driver's, so code that reaches the device extension finds it.
    NTSTATUS status =
        PcAddAdapterDevice(driver, pdo, StartNothing, 4, PORT_CLASS_DEVICE_EXTENSION_SIZE + sizeof(DeviceExtension));
    if (NT_SUCCESS(status)) {
        // Zeroed, with its MiniportMutex initialized, so code under test finds a usable extension
        // at the top of the stack.
        DeviceExtension* extension = GetDeviceExtension(kmodel::TopOfStack(pdo));
        RtlZeroMemory(extension, sizeof(*extension));
        KeInitializeMutex(&extension->MiniportMutex, 0);
    }
    return status;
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
    // A failed plug fails the test but does not stop construction.
    EXPECT_EQ(kmodel::PlugDevice(pdo_, driver_), STATUS_SUCCESS);
}

AdapterTestBed::~AdapterTestBed()
{
    kmodel::RemoveDevice(pdo_);
    kmodel::UnloadDriver(driver_);
}
