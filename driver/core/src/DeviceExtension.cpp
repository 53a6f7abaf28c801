/*
 * Returns the driver's own data, which is stored right after the port-class-reserved bytes of the
 * device extension. Returns null when the device or its extension is absent.
 */
#include "DeviceExtension.h"

DeviceExtension* GetDeviceExtension(PDEVICE_OBJECT functionalDevice)
{
    if (!functionalDevice || !functionalDevice->DeviceExtension) {
        return nullptr;
    }
    return reinterpret_cast<DeviceExtension*>(static_cast<PUCHAR>(functionalDevice->DeviceExtension) +
                                              PORT_CLASS_DEVICE_EXTENSION_SIZE);
}
