// A tiny adapter driver for the PortCls model's own tests: one topology filter with a volume
// node and one WaveRT render filter, physically connected, with adapter power management.
#pragma once
#include <portcls.h>

#include <atomic>
#include <string>
#include <vector>

namespace fake {

// Calls the tests look at, in order ("adapter D3", "topology D3", "stream state 1", ...).
std::vector<std::string>& Log();

// What the last property request looked like when it reached a handler.
struct SeenRequest {
    ULONG node;
    ULONG verb;
    ULONG instanceSize;
    ULONG firstInstanceWord;
    ULONG valueSize;
};
SeenRequest& LastRequest();

// Live miniport and stream objects (to check that removal releases them).
std::atomic<int>& LiveObjects();

class WaveStream;
// The stream the WaveRT miniport created last (null when none is open).
WaveStream* CurrentStream();
// Signals the stream's notification events as a finished packet would; sets its position.
void CompletePacket(ULONG playOffset);
// Bytes of the stream's own view of its cyclic buffer.
PUCHAR StreamBuffer();
// The notification count the stream's buffer was allocated with.
ULONG StreamNotifications();

// Topology miniport controls.
void FailTopologyInit(bool fail);
// Raises a control change for a node as the hardware would.
void RaiseControlChange(ULONG node);

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
// The ports registered at start (held by the driver until removal).
PUNKNOWN TopologyPort();
PUNKNOWN WavePort();
PDEVICE_OBJECT Fdo();

// Install a fresh subdevice under a name at run time (null IRP), as a status thread does.
NTSTATUS InstallWave(PDEVICE_OBJECT fdo, PCWSTR name, PUNKNOWN* port);
NTSTATUS InstallTopology(PDEVICE_OBJECT fdo, PCWSTR name, PUNKNOWN* port);

}  // namespace fake
