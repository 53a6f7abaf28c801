// CUac20ClockedStream: what both Class 2.0 stream directions add to their Class 1.0 base: the
// clock entity that sets the rate, the valid-alternate-settings check, and no explicit start.
#pragma once
#include "UsbStreamBase.h"

constexpr ULONG kUsbStream20Tag = PoolTag("US20");

// What both Class 2.0 stream directions share, given the stream's adapter.
namespace Uac20Stream {
// Sets `rate` on the clock node with this id: STATUS_NOT_FOUND without such a node, the node's
// answer otherwise.
NTSTATUS SelectClockRate(PUNKNOWN adapter, ULONG clockNodeId, ULONG rate);
// Alternate setting 0 is always valid; others must be set in the interface's
// valid-alternate-settings bitmap.
BOOLEAN IsAltSettingValid(PUNKNOWN adapter, UCHAR interfaceNumber, UCHAR alternateSetting);
}  // namespace Uac20Stream

template <typename Base>
class CUac20ClockedStream : public Base {
public:
    CUac20ClockedStream(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG terminalNodeId, ULONG clockNodeId)
        : Base(outerUnknown, interfaceNumber, terminalNodeId), m_ClockNodeId(clockNodeId)
    {}

    // Sets the client's rate on the clock entity, then selects the alternate setting; the
    // endpoint takes no sampling-frequency request in Class 2.0.
    NTSTATUS SelectInterface(UCHAR alternateSetting, StreamClient* client) override
    {
        if (client) {
            NTSTATUS status =
                Uac20Stream::SelectClockRate(this->m_Adapter, m_ClockNodeId, client->Format.Format.nSamplesPerSec);
            if (!NT_SUCCESS(status)) {
                return status;
            }
        }
        return this->SelectInterface10(alternateSetting, nullptr);
    }
    NTSTATUS SendStartUrb() override { return STATUS_NOT_IMPLEMENTED; }
    BOOLEAN IsAltSettingValid(UCHAR alternateSetting) override
    {
        return Uac20Stream::IsAltSettingValid(this->m_Adapter, static_cast<UCHAR>(this->m_Id), alternateSetting);
    }

    ULONG ClockNodeId() const { return m_ClockNodeId; }

protected:
    ULONG m_ClockNodeId;
};
