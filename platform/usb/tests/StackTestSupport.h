// Helpers of the USB model's tests: a device on the stack core and URB builders.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <usbdlib.h>

#include "qyx/usb/UsbStackCore.h"
#include "qyx/usb/VirtualAudioDevice.h"

namespace qyx::usb::test {

// A URB with room for n iso packets (or any smaller URB).
struct UrbBuffer {
    // Storage is a vector of uint64_t so the URB cast from it is 8-byte aligned; the default size
    // leaves room past sizeof(URB) for extra 12-byte iso packet descriptors.
    explicit UrbBuffer(size_t size = sizeof(URB) + 12 * 64) : bytes(size, 0) {}
    PURB get() { return reinterpret_cast<PURB>(bytes.data()); }
    std::vector<uint64_t> bytes;  // 8-byte aligned
};

class StackFixture {
public:
    // device is declared before stack, so it is constructed first and stack can bind to *device;
    // reordering these fields would break that.
    explicit StackFixture(std::unique_ptr<VirtualAudioDevice> d) : device(std::move(d)), stack(*device) {}

    // Submits and advances the clock 1 ms at a time until the URB completes (at most maxMs).
    std::optional<NTSTATUS> Run(PURB urb, uint64_t maxMs = 50)
    {
        std::optional<NTSTATUS> result;
        stack.Submit(urb, [&](NTSTATUS s) { result = s; });
        // Requests sent through Run are expected to complete only as the clock advances; Run
        // returns nullopt when nothing completed within maxMs.
        EXPECT_FALSE(result.has_value()) << "completed inside Submit";
        for (uint64_t i = 0; i < maxMs && !result; ++i)
            stack.AdvanceTo(stack.NowUs() + 1000);
        return result;
    }

    // Builds a control request for the given URB function; IN adds the direction and
    // short-transfer flags. For IN, data is resized to the bytes actually returned. A request that
    // never completes yields STATUS_PENDING.
    NTSTATUS Request(USHORT function, bool in, UCHAR request, USHORT value, USHORT index, std::vector<uint8_t>& data)
    {
        UrbBuffer u;
        UsbBuildVendorRequest(u.get(), function, sizeof(_URB_CONTROL_VENDOR_OR_CLASS_REQUEST),
                              in ? (USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK) : 0, 0, request, value, index,
                              data.data(), nullptr, ULONG(data.size()), nullptr);
        auto s = Run(u.get());
        if (in) data.resize(u.get()->UrbControlVendorClassRequest.TransferBufferLength);
        return s.value_or(STATUS_PENDING);
    }

    NTSTATUS GetString(UCHAR index, std::vector<uint8_t>& data)
    {
        UrbBuffer u;
        // 0x0409 is the US English language id.
        UsbBuildGetDescriptorRequest(u.get(), sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_STRING_DESCRIPTOR_TYPE,
                                     index, 0x0409, data.data(), nullptr, ULONG(data.size()), nullptr);
        auto s = Run(u.get());
        data.resize(u.get()->UrbControlDescriptorRequest.TransferBufferLength);
        return s.value_or(STATUS_PENDING);
    }

    // Selects the configuration with every interface at alternate setting 0; keeps the handle.
    void Configure()
    {
        // const_cast only to fit the USBD pointer types.
        Bytes& c = const_cast<Bytes&>(device->Descriptors().configuration);
        auto* config = reinterpret_cast<PUSB_CONFIGURATION_DESCRIPTOR>(c.data());
        std::vector<USBD_INTERFACE_LIST_ENTRY> list;
        for (UCHAR i = 0; i < config->bNumInterfaces; ++i)
            list.push_back({USBD_ParseConfigurationDescriptorEx(config, config, i, 0, -1, -1, -1), nullptr});
        // A null entry ends the list, which the loop below stops on.
        list.push_back({nullptr, nullptr});
        UrbBuffer u(4096);
        // Laid out as USBD_CreateConfigurationRequestEx does, without pool memory.
        auto* info = &u.get()->UrbSelectConfiguration.Interface;
        // Each interface information block is sized for its endpoint count and placed right after
        // the previous one, so info ends one past the last block.
        for (auto& e : list) {
            if (!e.InterfaceDescriptor) break;
            info->Length = USHORT(GET_USBD_INTERFACE_SIZE(e.InterfaceDescriptor->bNumEndpoints));
            info->InterfaceNumber = e.InterfaceDescriptor->bInterfaceNumber;
            e.Interface = info;
            info = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(reinterpret_cast<UCHAR*>(info) + info->Length);
        }
        u.get()->UrbHeader.Function = URB_FUNCTION_SELECT_CONFIGURATION;
        // The header length is that end's offset, covering exactly the blocks laid out.
        u.get()->UrbHeader.Length = USHORT(reinterpret_cast<UCHAR*>(info) - reinterpret_cast<UCHAR*>(u.get()));
        u.get()->UrbSelectConfiguration.ConfigurationDescriptor = config;
        ASSERT_EQ(Run(u.get()), STATUS_SUCCESS);
        configurationHandle = u.get()->UrbSelectConfiguration.ConfigurationHandle;
    }

    // Selects an alternate setting; returns the pipe handles by endpoint address.
    std::vector<USBD_PIPE_INFORMATION> SelectInterface(UCHAR iface, UCHAR alt, NTSTATUS expected = STATUS_SUCCESS)
    {
        // Room for one interface with up to four pipes, plus slack.
        UrbBuffer u(GET_SELECT_INTERFACE_REQUEST_SIZE(4) + 8);
        UsbBuildSelectInterfaceRequest(u.get(), USHORT(GET_SELECT_INTERFACE_REQUEST_SIZE(4)), configurationHandle,
                                       iface, alt);
        u.get()->UrbSelectInterface.Interface.Length = USHORT(GET_USBD_INTERFACE_SIZE(4));
        EXPECT_EQ(Run(u.get()), expected);
        auto& info = u.get()->UrbSelectInterface.Interface;
        // At most four pipes are copied, matching the space reserved, even if NumberOfPipes
        // reports more.
        return std::vector<USBD_PIPE_INFORMATION>(info.Pipes, info.Pipes + std::min<ULONG>(info.NumberOfPipes, 4));
    }

    std::unique_ptr<VirtualAudioDevice> device;
    UsbStackCore stack;
    USBD_CONFIGURATION_HANDLE configurationHandle = nullptr;
};

// An isochronous URB of n packets of `packetBytes` each (IN: regions; OUT: lengths).
struct IsoUrb {
    // IN packets start at Length 0 and are filled on completion; OUT packets are sent at
    // packetBytes unless a test changes them. startFrame is stored as given; the tests pass one
    // only with flags 0.
    IsoUrb(USBD_PIPE_HANDLE pipe, bool in, ULONG packets, ULONG packetBytes, ULONG flags, ULONG startFrame = 0)
        : urb(GET_ISO_URB_SIZE(packets)), buffer(packets * packetBytes)
    {
        auto& r = urb.get()->UrbIsochronousTransfer;
        r.Hdr.Length = USHORT(GET_ISO_URB_SIZE(packets));
        r.Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
        r.PipeHandle = pipe;
        r.TransferFlags = flags | (in ? USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK : 0);
        // The transfer buffer is this object's own vector, so the URB is only usable while the
        // IsoUrb lives.
        r.TransferBuffer = buffer.data();
        r.TransferBufferLength = ULONG(buffer.size());
        r.StartFrame = startFrame;
        r.NumberOfPackets = packets;
        for (ULONG i = 0; i < packets; ++i) {
            r.IsoPacket[i].Offset = i * packetBytes;
            r.IsoPacket[i].Length = in ? 0 : packetBytes;
        }
    }
    _URB_ISOCH_TRANSFER& iso() { return urb.get()->UrbIsochronousTransfer; }
    UrbBuffer urb;
    std::vector<uint8_t> buffer;
};

}  // namespace qyx::usb::test
