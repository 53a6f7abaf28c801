// Test ground for the unit-bound controls: a USB I/O object that hands class requests straight
// to a virtual audio device, and a feature unit that turns control values into Class 1.0
// requests (channel index i is channel number i + 1 on multi-channel controls, the master on
// single-channel ones; volume 1/256 dB in 2 bytes, tone 1/4 dB in 1 byte).
#pragma once
#include <qyx/usb/VirtualAudioDevice.h>

#include <map>

#include "UnitControlInterfaces.h"
#include "NullUsbIo.h"
#include "UsbUnitBase.h"

class TestUsbIo : public CNullUsbIo {
public:
    explicit TestUsbIo(qyx::usb::VirtualAudioDevice& device) : device_(device) {}
    NTSTATUS SubmitUrbSync(PURB urb) override;

private:
    qyx::usb::VirtualAudioDevice& device_;
};

class CTestFeatureUnit : public IUnitSwitchControl, public IUnitLevelControl, public CUsbUnitBase {
public:
    // channels: the channel count of each selector the unit offers.
    CTestFeatureUnit(ULONG entityId, std::map<ULONG, ULONG> channels)
        : CUsbUnitBase(nullptr, entityId), channels_(std::move(channels))
    {}

    DECLARE_STD_UNKNOWN();

    NTSTATUS GetCur(ULONG selector, ULONG channel, PUCHAR value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, UCHAR value) override;
    NTSTATUS GetChannelCount(ULONG selector, PULONG count) override;
    NTSTATUS CreateControls(PUNKNOWN) override { return STATUS_SUCCESS; }
    NTSTATUS GetCur(ULONG selector, ULONG channel, PLONG value) override;
    NTSTATUS SetCur(ULONG selector, ULONG channel, LONG value) override;
    NTSTATUS GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution) override;

private:
    static bool IsTone(ULONG selector) { return selector >= 3 && selector <= 5; }
    NTSTATUS Request(UCHAR request, ULONG selector, ULONG channel, PVOID data, ULONG length, bool in);
    NTSTATUS ReadLevel(UCHAR request, ULONG selector, ULONG channelNumber, PLONG value);
    ULONG ChannelNumber(ULONG selector, ULONG index);

    std::map<ULONG, ULONG> channels_;
};
