// A client that does what the Windows audio engine does with a PortCls driver: find its
// filters by category, open them, read pins, nodes and connections, get and set properties,
// enable control-change events, create render and capture pins, allocate the cyclic buffer,
// run and stop, move audio through the buffer and read positions.
//
// Every request is an IRP sent to the top of the adapter's device stack, so the driver's own
// dispatch hooks see it first, as they would on Windows. Used by tests and the simulator.
#pragma once
#include <portcls.h>

#include <memory>
#include <string>
#include <vector>

#include "pcmodel.h"

namespace audioengine {

class Pin;
class ControlEvent;

// A KS object (filter or pin) opened by the client.
class KsObject {
public:
    virtual ~KsObject();
    KsObject(const KsObject&) = delete;
    KsObject& operator=(const KsObject&) = delete;

    // IOCTL_KS_PROPERTY with the request (KSPROPERTY and its instance) and value buffer.
    // *returned is the reply length, or the needed length with STATUS_BUFFER_OVERFLOW.
    NTSTATUS Property(const void* request, ULONG requestLength, void* value, ULONG valueLength,
                      ULONG* returned = nullptr);
    // A property with no instance data on the object itself.
    NTSTATUS Get(const GUID& set, ULONG id, void* value, ULONG valueLength, ULONG* returned = nullptr);
    NTSTATUS Set(const GUID& set, ULONG id, const void* value, ULONG valueLength);
    // A variable-length answer, read with the size query first.
    NTSTATUS GetVariable(const void* request, ULONG requestLength, std::vector<UCHAR>* answer);

    // Node properties: KSNODEPROPERTY followed by the instance (for audio properties the channel).
    NTSTATUS NodeProperty(ULONG verb, ULONG node, const GUID& set, ULONG id, const void* instance, ULONG instanceLength,
                          void* value, ULONG valueLength, ULONG* returned = nullptr);
    NTSTATUS GetNodeChannelValue(ULONG node, const GUID& set, ULONG id, LONG channel, LONG* value);
    NTSTATUS SetNodeChannelValue(ULONG node, const GUID& set, ULONG id, LONG channel, LONG value);

    // Enables an event on a node (KSE_NODE with KSEVENT_TYPE_TOPOLOGY) or, with node
    // KSFILTER_NODE, on the object itself.
    NTSTATUS EnableEvent(const GUID& set, ULONG id, ULONG node, std::unique_ptr<ControlEvent>* event);

    PFILE_OBJECT File() const { return file_; }

protected:
    KsObject(PDEVICE_OBJECT fdo, PFILE_OBJECT file, std::u16string fileName);
    PDEVICE_OBJECT fdo_;
    PFILE_OBJECT file_;
    std::u16string fileName_;
    bool open_ = false;  // the create succeeded: a close is owed

    friend class ControlEvent;
    friend class Filter;
};

// An enabled event; disabled when destroyed (before its object is closed).
class ControlEvent {
public:
    ~ControlEvent();
    ControlEvent(const ControlEvent&) = delete;
    ControlEvent& operator=(const ControlEvent&) = delete;
    bool Signalled();
    void Reset();

private:
    friend class KsObject;
    explicit ControlEvent(KsObject* owner);
    KsObject* owner_;
    KEVENT event_;
    KSEVENTDATA data_;
    bool enabled_ = false;
};

class Filter : public KsObject {
public:
    // Opens a registered subdevice (IRP_MJ_CREATE with "\" + its name).
    static NTSTATUS Open(PDEVICE_OBJECT fdo, const std::u16string& name, std::unique_ptr<Filter>* filter);
    static NTSTATUS Open(const pcmodel::SubdeviceInfo& subdevice, std::unique_ptr<Filter>* filter);

    NTSTATUS PinCount(ULONG* count);
    NTSTATUS Categories(std::vector<GUID>* categories);
    NTSTATUS Nodes(std::vector<GUID>* nodeTypes);
    NTSTATUS Connections(std::vector<KSTOPOLOGY_CONNECTION>* connections);

    // Pin properties: KSP_PIN followed by the instance.
    NTSTATUS PinProperty(ULONG verb, ULONG pin, const GUID& set, ULONG id, const void* instance, ULONG instanceLength,
                         void* value, ULONG valueLength, ULONG* returned = nullptr);
    NTSTATUS PinDataFlow(ULONG pin, KSPIN_DATAFLOW* flow);
    NTSTATUS PinCommunication(ULONG pin, KSPIN_COMMUNICATION* communication);
    NTSTATUS PinCategory(ULONG pin, GUID* category);
    NTSTATUS PinInstances(ULONG pin, KSPIN_CINSTANCES* instances);
    // KSMULTIPLE_ITEM answers as raw bytes.
    NTSTATUS PinDataRanges(ULONG pin, std::vector<UCHAR>* ranges);
    NTSTATUS PinProcessingModes(ULONG pin, std::vector<GUID>* modes);
    // The other end of a physical connection: its filter's link and pin.
    NTSTATUS PinPhysicalConnection(ULONG pin, std::u16string* link, ULONG* otherPin);
    // KSPROPERTY_PIN_DATAINTERSECTION with one client range (two-call size query).
    NTSTATUS Intersect(ULONG pin, const KSDATARANGE* range, std::vector<UCHAR>* format);

    // Creates a pin instance with a data format (and its attribute list, if any).
    NTSTATUS CreatePin(ULONG pin, const std::vector<UCHAR>& format, std::unique_ptr<Pin>* created);

private:
    using KsObject::KsObject;
};

class Pin : public KsObject {
public:
    NTSTATUS GetState(KSSTATE* state);
    NTSTATUS SetState(KSSTATE state);
    NTSTATUS Run() { return SetState(KSSTATE_RUN); }
    NTSTATUS Stop() { return SetState(KSSTATE_STOP); }

    // KSPROPERTY_RTAUDIO_BUFFER, or _BUFFER_WITH_NOTIFICATION when notifications is non-zero.
    NTSTATUS AllocateBuffer(ULONG requestedSize, ULONG notifications = 0);
    PUCHAR Buffer() const { return buffer_; }
    ULONG BufferSize() const { return bufferSize_; }
    // Copies into or out of the cyclic buffer at an offset, wrapping at its end.
    void Write(ULONG offset, const void* data, ULONG length);
    void Read(ULONG offset, void* data, ULONG length) const;

    // A user-mode event handle of the current process (kmodel::CreateUserEvent).
    NTSTATUS RegisterNotificationEvent(HANDLE event);
    NTSTATUS UnregisterNotificationEvent(HANDLE event);
    NTSTATUS QueryNotificationSupport(BOOL* supported);

    NTSTATUS Position(KSAUDIO_POSITION* position);
    NTSTATUS HwLatency(KSRTAUDIO_HWLATENCY* latency);
    NTSTATUS PacketCount(ULONG* count);
    NTSTATUS PresentationPosition(KSAUDIO_PRESENTATION_POSITION* position);
    NTSTATUS ReadPacket(KSRTAUDIO_GETREADPACKET_INFO* info);
    NTSTATUS SetWritePacket(ULONG packet, DWORD flags = 0, ULONG eosLength = 0);
    NTSTATUS SetContentId(ULONG contentId, const DRMRIGHTS& rights);
    NTSTATUS SetFormat(const std::vector<UCHAR>& format);

private:
    friend class Filter;
    using KsObject::KsObject;
    PUCHAR buffer_ = nullptr;
    ULONG bufferSize_ = 0;
};

// Subdevices registered under a category (KSCATEGORY_AUDIO, _TOPOLOGY, _RENDER, ...).
std::vector<pcmodel::SubdeviceInfo> Subdevices(const GUID& category);

// A PCM format as the engine proposes it: KSDATAFORMAT_WAVEFORMATEXTENSIBLE (104 bytes), or
// KSDATAFORMAT_WAVEFORMATEX (82 bytes) when extensible is false; with a processing mode the
// format carries KSDATAFORMAT_ATTRIBUTES and a one-attribute list.
struct WaveFormatSpec {
    WORD channels = 2;
    DWORD sampleRate = 48000;
    WORD bitsPerSample = 16;  // container bits
    WORD validBits = 16;
    bool extensible = true;
    GUID subFormat = KSDATAFORMAT_SUBTYPE_PCM;
    const GUID* processingMode = nullptr;
};
std::vector<UCHAR> MakeWaveFormat(const WaveFormatSpec& formatSpec);

}  // namespace audioengine
