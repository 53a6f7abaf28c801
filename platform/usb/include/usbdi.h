// USB driver interface of our stack model: URBs, pipe and interface information, I/O controls.
#pragma once
#include "usb.h"
#include "usbioctl.h"

#define USBDI_VERSION 0x00000600
