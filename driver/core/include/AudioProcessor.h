// IAudioProcessor: every object that works on a stream inside a stream engine (software
// volume, DSP switch, chip-family processors, effect units). IStreamSink: what a client may
// hand the engine to observe a stream's blocks.
#pragma once
#include "HalInterfaces.h"

// Most channels and frames one block of planar float data holds: the engine's work memory is
// sized for them.
constexpr ULONG kEngineMaxChannels = 8;
constexpr ULONG kEngineBlockFrames = 512;
constexpr ULONG kEngineWorkSamples = kEngineMaxChannels * kEngineBlockFrames;

// {7C2E4A15-8B3D-4F60-A1C7-2D9E5F0B6A11}
DEFINE_GUID(IID_IAudioProcessor, 0x7c2e4a15, 0x8b3d, 0x4f60, 0xa1, 0xc7, 0x2d, 0x9e, 0x5f, 0x0b, 0x6a, 0x11);

// The first slots processors and sinks share, so that the engine may start and reset either.
struct IStreamMember : public IUnknown {
    // No role here: implementations answer STATUS_NOT_IMPLEMENTED or succeed without effect.
    virtual NTSTATUS ReservedOne() = 0;
    virtual NTSTATUS ReservedTwo() = 0;
    // The stream starts with this format.
    virtual NTSTATUS Start(const EngineFormat* format) = 0;
    virtual NTSTATUS Reset() = 0;
};

struct IAudioProcessor : public IStreamMember {
    // For integer PCM, data is the engine's array of channel planes (at most 512 float frames
    // each); for any other format it is the stream buffer itself.
    virtual NTSTATUS Process(const EngineFormat* format, PVOID data, ULONG frames) = 0;
    virtual NTSTATUS Stop() = 0;
};
typedef IAudioProcessor* PAUDIOPROCESSOR;

// A sink keeps the slot layout of IAudioProcessor: the engine calls sinks of its list A through
// the slot of Process and sinks of its list B through the slot of Stop.
struct IStreamSink : public IStreamMember {
    virtual NTSTATUS ProcessA(const EngineFormat* format, PVOID data, ULONG frames) = 0;
    virtual NTSTATUS ProcessB(const EngineFormat* format, PVOID data, ULONG frames) = 0;
};
typedef IStreamSink* PSTREAMSINK;

// The format tag that decides processing: wFormatTag, or for an extensible format the first
// 16 bits of its SubFormat.
inline USHORT EffectiveFormatTag(const EngineFormat& format)
{
    if (format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        return static_cast<USHORT>(format.SubFormat.Data1 & 0xFFFF);
    }
    return format.Format.wFormatTag;
}

// Integer PCM: tag 1, or an extensible format whose sub-format is PCM.
inline BOOLEAN IsPcmFormat(const EngineFormat& format)
{
    return format.Format.wFormatTag == WAVE_FORMAT_PCM || (format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE &&
                                                           IsEqualGUID(format.SubFormat, KSDATAFORMAT_SUBTYPE_PCM));
}
