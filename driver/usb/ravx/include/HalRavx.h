// CHalRAVX: the hardware abstraction of the RAVX chip family, a Class 1.0 device with one fixed
// configuration layout. Its probe reads the feature switches, rewrites the configuration to
// match them, builds the RAVX units and render streams and restores the codec registers, which
// it shadows and writes over HID for every unit and stream. For one device model a jack thread
// polls the HID jack report and attenuates or silences playback. It has no status thread.
#pragma once
#include "HalUac10.h"
#include "RavxCodec.h"
#include "RavxCodecRegisters.h"
#include "RavxProcessors.h"
#include "RavxSwitches.h"

class CRavxOverrideMuteFeatureUnit;

class CHalRAVX : public CHalUAC10, public IRavxCodec {
public:
    CHalRAVX(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId);
    ~CHalRAVX() override;

    // IHalAdapter
    NTSTATUS ProbHW() override;
    NTSTATUS Start() override;
    NTSTATUS Stop() override;

    // IAudioHal
    NTSTATUS BuildStreams(PUSB_CONFIGURATION_DESCRIPTOR configuration,
                          PUSB_INTERFACE_DESCRIPTOR firstStreamingInterface, ULONG length) override;
    NTSTATUS InitCodecRegisters() override;
    // A render path also takes the endpoint-type node of its output terminal.
    NTSTATUS CollectStreamUnits(PSTREAMENGINE stream, ULONG startNodeId) override;

    // IRavxCodec
    NTSTATUS WriteCodecRegister(ULONG index, USHORT value, USHORT mask) override;

    const RavxSwitches& Switches() const { return m_Switches; }
    USHORT CodecRegister(ULONG index) const { return m_Codec.Value(index); }
    BOOLEAN JackThreadRunning() const { return m_JackThreadRunning; }
    CRavxJackProcessor* JackProcessor() const { return m_JackProcessor; }

protected:
    NTSTATUS CreateUnitObject(const UCHAR* descriptor, CUac10Unit** unit) override;
    NTSTATUS CreateStream(BOOLEAN capture, ULONG interfaceNumber, ULONG terminalNodeId,
                          CUSBStreamBase** stream) override;
    // A renamed engine's terminal is refreshed instead of its subdevice being registered again.
    NTSTATUS PublishRenamedEngine(PSTREAMENGINE engine, ULONG unitId) override;

private:
    NTSTATUS ReadProbeRegister(IUsbDeviceIo* io, USHORT index, PUCHAR value);
    VOID ReadSwitches();
    NTSTATUS CreateFeatureUnit(const UCHAR* descriptor, CUac10Unit** unit);
    NTSTATUS AttachRenderProcessors();
    VOID StopJackThread();
    static VOID JackThreadStart(PVOID context);
    VOID RunJackThread();
    VOID ApplyJackMode(RavxJackMode mode);

    CRavxCodecRegisters m_Codec;
    BOOLEAN m_JackThreadEnabled;
    BOOLEAN m_JackThreadRunning;
    KTIMER m_Timer;
    PKTHREAD m_JackThread;
    KEVENT m_JackStop;
    RavxSwitches m_Switches;
    CRavxJackProcessor* m_JackProcessor;           // one reference
    CRavxOverrideMuteFeatureUnit* m_OverrideUnit;  // held by the unit-object list
};

// The factory of the RAVX variant.
NTSTATUS CreateHalRAVX(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, PUNKNOWN* variant);
