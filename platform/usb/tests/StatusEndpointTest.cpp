/*
 * Tests the interrupt status endpoint of the virtual audio devices: an IN transfer that waits
 * until the device has a message, the length of a UAC2 message, injected failures, cancellation
 * and disconnect. StatusFixture opens the configuration, takes the first pipe of interface 0 and
 * prebuilds one interrupt URB that the tests submit, sometimes repeatedly.
 */
#include <gtest/gtest.h>

#include "StackTestSupport.h"

using namespace qyx::usb;
using namespace qyx::usb::test;

namespace {
struct StatusFixture : StackFixture {
    explicit StatusFixture(std::unique_ptr<VirtualAudioDevice> d, ULONG size) : StackFixture(std::move(d)), buffer(size)
    {
        Configure();
        UrbBuffer u(GET_SELECT_INTERFACE_REQUEST_SIZE(1));
        pipe = nullptr;
        // The status pipe belongs to interface 0, opened by the configuration.
        auto pipes = SelectInterface(0, 0);
        // at() throws when the setting reports no pipes, rather than reading past the end.
        pipe = pipes.at(0).PipeHandle;
        // Built once over the fixture's buffer and resubmitted by the tests.
        UsbBuildInterruptOrBulkTransferRequest(urb.get(), sizeof(_URB_BULK_OR_INTERRUPT_TRANSFER), pipe, buffer.data(),
                                               nullptr, size, USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK,
                                               nullptr);
    }
    // Endpoint 0x83 is taken to be a MessageEndpoint; the lookup is dereferenced unchecked.
    MessageEndpoint& Endpoint() { return *device->EndpointAs<MessageEndpoint>(0x83); }
    std::vector<uint8_t> buffer;
    USBD_PIPE_HANDLE pipe;
    UrbBuffer urb;
};
}  // namespace

TEST(StatusEndpoint, InterruptTransferWaitsForInjectedPacket)
{
    StatusFixture f(MakeUac1Headset(), 2);
    std::optional<NTSTATUS> result;
    f.stack.Submit(f.urb.get(), [&](NTSTATUS s) { result = s; });
    // 100 ms with nothing injected: the transfer must stay pending.
    f.stack.AdvanceTo(f.stack.NowUs() + 100000);
    EXPECT_FALSE(result);
    f.Endpoint().Inject({0x00, 0x02});  // AudioControl entity 2
    // The injected message is delivered on the next clock step.
    f.stack.AdvanceTo(f.stack.NowUs() + 1000);
    EXPECT_EQ(result, STATUS_SUCCESS);
    EXPECT_EQ(f.buffer, (std::vector<uint8_t>{0x00, 0x02}));
}

TEST(StatusEndpoint, Class2MessageAndFailingTransfer)
{
    StatusFixture f(MakeUac2Dac(), 6);
    f.Endpoint().Inject({0x00, 0x01, 0x00, 0x01, 0x00, 0x02});  // CUR change of mute, unit 2
    // Injected before submitting, the message is returned by the first transfer.
    EXPECT_EQ(f.Run(f.urb.get()), STATUS_SUCCESS);
    EXPECT_EQ(f.urb.get()->UrbBulkOrInterruptTransfer.TransferBufferLength, 6u);
    f.Endpoint().InjectFailure(USBD_STATUS_DEV_NOT_RESPONDING);
    // InjectFailure fails the next transfer with the given USBD status, which the stack reports as
    // STATUS_UNSUCCESSFUL.
    EXPECT_EQ(f.Run(f.urb.get()), STATUS_UNSUCCESSFUL);
    // Cancelling a waiting interrupt transfer completes it as cancelled.
    std::optional<NTSTATUS> result;
    // Submit returns a ticket for Cancel; the callback has already run when Cancel returns.
    const uint64_t ticket = f.stack.Submit(f.urb.get(), [&](NTSTATUS s) { result = s; });
    EXPECT_TRUE(f.stack.Cancel(ticket));
    EXPECT_EQ(result, STATUS_CANCELLED);
}

TEST(StatusEndpoint, DisconnectFailsWaitingTransfers)
{
    StatusFixture f(MakeUac1Headset(), 2);
    std::optional<NTSTATUS> result;
    f.stack.Submit(f.urb.get(), [&](NTSTATUS s) { result = s; });
    f.device->Disconnect();
    f.stack.AdvanceTo(f.stack.NowUs() + 2000);
    EXPECT_EQ(result, STATUS_DEVICE_NOT_CONNECTED);
    // port starts as 0xFF, so the check shows GetPortStatus cleared the connected bit.
    ULONG port = 0xFF;
    EXPECT_EQ(f.stack.GetPortStatus(&port), STATUS_SUCCESS);
    EXPECT_EQ(port & USBD_PORT_CONNECTED, 0u);
}
