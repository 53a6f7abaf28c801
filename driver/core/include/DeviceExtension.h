// The driver's part of the functional device object's extension, after the part PortCls
// reserves: the adapter object, the device stack, per-type subdevice numbering and the private
// interfaces' links.
#pragma once
#include <portcls.h>

#include "EndpointTypes.h"
#include "HalInterfaces.h"

struct DeviceExtension {
    PHALADAPTER Adapter;
    PDEVICE_OBJECT FunctionalDevice;
    PDEVICE_OBJECT LowerDevice;
    PDEVICE_OBJECT PhysicalDevice;
    UCHAR RenderInstances[kEndpointTypeCount];
    UCHAR CaptureInstances[kEndpointTypeCount];
    BOOLEAN AsioRegistered;
    UNICODE_STRING AsioLink;
    BOOLEAN AsioEnabled;
    BOOLEAN EnumRegistered;
    UNICODE_STRING EnumLink;
    BOOLEAN EnumEnabled;
    // Serialises the WaveRT miniports' teardown with their other work on this device.
    KMUTEX MiniportMutex;
};

// Null for a device object without an extension.
DeviceExtension* GetDeviceExtension(PDEVICE_OBJECT functionalDevice);
