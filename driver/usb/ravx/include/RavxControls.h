// The RAVX unit-bound controls: mutes that also silence the render stream (on the S/PDIF path,
// or on any path for the software mute), the S/PDIF software volume, and the mute switch that
// acts through a codec register.
#pragma once
#include "BlockProcessor.h"
#include "EndpointTypes.h"
#include "RavxCodec.h"
#include "UsbLevelControls.h"
#include "UsbSwitchControls.h"

constexpr ULONG kRavxGainChannels = 8;

// Silences one block: PCM planes, or the raw buffer of any other format.
VOID RavxSilenceBlock(const EngineFormat& format, PVOID data, ULONG frames);

// A mute control that is also a processor of the render stream: while channel 0 is muted it
// silences the stream, on the S/PDIF path only or on every path. The stream path reads a copy of
// channel 0 kept in the (non-paged) object.
template <typename Base, BOOLEAN kSpdifOnly>
class CRavxMuteProcessor : public IBlockProcessor, public Base {
public:
    CRavxMuteProcessor(PUNKNOWN outerUnknown, ULONG id) : Base(outerUnknown, id), m_Muted(0) {}

    DECLARE_STD_UNKNOWN()
    {
        if (object && IsEqualGUID(iid, IID_IAudioProcessor)) {
            return ReturnInterface(static_cast<IAudioProcessor*>(this), object);
        }
        return Base::NonDelegatingQueryInterface(iid, object);
    }
    using Base::OuterUnknown;

    NTSTATUS Init(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settingsDevice)
    {
        NTSTATUS status = Base::Init(unit, selector, settingsDevice);
        TakeChannel0();
        return status;
    }
    NTSTATUS SetValue(ULONG channel, UCHAR value) override
    {
        NTSTATUS status = Base::SetValue(channel, value);
        TakeChannel0();
        return status;
    }
    NTSTATUS StoreValues(ULONG unitIndex, PVOID context) override
    {
        NTSTATUS status = Base::StoreValues(unitIndex, context);
        TakeChannel0();
        return status;
    }

    // IAudioProcessor
    NTSTATUS Process(const EngineFormat* format, PVOID data, ULONG frames) override
    {
        if (format && data && m_Muted && (!kSpdifOnly || this->m_EndpointType == EndpointSpdif)) {
            RavxSilenceBlock(*format, data, frames);
        }
        return STATUS_SUCCESS;
    }

private:
    VOID TakeChannel0() { m_Muted = this->m_Values && this->m_ChannelCount ? this->m_Values[0] : 0; }

    volatile UCHAR m_Muted;
};

// The software mute: nothing is sent to the device, the stream is silenced on every path.
class CRavxSoftMuteBase : public CUsbSwitchControl {
public:
    CRavxSoftMuteBase(PUNKNOWN outerUnknown, ULONG id)
        : CUsbSwitchControl(outerUnknown, id, UnitKindMute, SetRule::StoreOnly, RefreshRule::AllChannels)
    {}
};

class CRavxStreamMuteControl : public CRavxMuteProcessor<CUsbMuteControl, TRUE> {
public:
    using CRavxMuteProcessor::CRavxMuteProcessor;
};
class CRavxSelectorMuteControl : public CRavxMuteProcessor<CUsbSelectorMute, TRUE> {
public:
    using CRavxMuteProcessor::CRavxMuteProcessor;
};
class CRavxSoftMuteControl : public CRavxMuteProcessor<CRavxSoftMuteBase, FALSE> {
public:
    using CRavxMuteProcessor::CRavxMuteProcessor;
};

// The volume of the output unit, which the device applies and which the render stream also
// applies on the S/PDIF path, as linear gains precomputed on every value change.
class CRavxSoftwareVolumeControl : public IBlockProcessor, public CUsbVolumeControl {
public:
    CRavxSoftwareVolumeControl(PUNKNOWN outerUnknown, ULONG id);

    DECLARE_STD_UNKNOWN();

    NTSTATUS Init(PAUDIOUNIT unit, ULONG selector, PDEVICE_OBJECT settingsDevice);
    NTSTATUS SetValue(ULONG channel, LONG value) override;
    NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callback) override;
    NTSTATUS StoreValues(ULONG unitIndex, PVOID context) override;

    // IAudioProcessor
    NTSTATUS Process(const EngineFormat* format, PVOID data, ULONG frames) override;

    FLOAT Gain(ULONG channel) const { return channel < kRavxGainChannels ? m_Gains[channel] : 1.0f; }

private:
    VOID ComputeGain(ULONG channel);
    VOID ComputeGains();

    FLOAT m_Gains[kRavxGainChannels];
};

// A one-channel mute kept in the settings store whose value drives codec register 1.
class CRavxRegisterMuteSwitch : public CUsbVendorSwitch22 {
public:
    CRavxRegisterMuteSwitch(PUNKNOWN outerUnknown, ULONG id) : CUsbVendorSwitch22(outerUnknown, id), m_Codec(nullptr) {}

    VOID SetCodec(IRavxCodec* codec) { m_Codec = codec; }
    NTSTATUS GetValue(ULONG channel, PUCHAR value) override;
    // Register first: a value the codec did not take is not stored.
    NTSTATUS SetValue(ULONG channel, UCHAR value) override;

private:
    IRavxCodec* m_Codec;  // not owned
};
