// The arithmetic of the ASIO interface: latency table, sample types and their formats, buffer
// sizes and latencies, the URB plan of a buffer length, the 40 ms ring and the transfer
// routines' ring copies. Pure functions over the records of AsioPrivate.h.
#pragma once
#include <portcls.h>
// after portcls.h, which brings the GUID it uses
#include <mmreg.h>

#include "AsioPrivate.h"

constexpr ULONG kAsioLatencyCount = 8;
constexpr ULONG kAsioDefaultLatencyIndex = 4;
constexpr ULONG kAsioDefaultSampleType = AsioInt16LSB;
constexpr ULONG kAsioDefaultSampleRate = 48000;
// PCM rates lie below this; DSD bit rates start here (64 x 44100).
constexpr ULONG kAsioDsdMinimumRate = 2822400;
// Bits of one DSD "sample" in the engine formats: nSamplesPerSec = bit rate / 64.
constexpr ULONG kAsioDsdBitsPerFormatSample = 64;
constexpr ULONG kAsioDsdBytesPerSample = 8;
constexpr ULONG kAsioRingMs = 40;
constexpr ULONG kAsioMaxSampleTypes = 5;
// Data fill of a DSD ring: the DSD idle pattern; a stopped DSD stream is filled with 0x96.
constexpr UCHAR kAsioDsdIdleFill = 0x69;
constexpr UCHAR kAsioDsdStopFill = 0x96;

// Latencies in milliseconds by index.
extern const ULONG kAsioLatencyMs[kAsioLatencyCount];
// The order in which AsioGetSampleTypes lists the types it offers.
extern const ULONG kAsioSampleTypeOrder[kAsioMaxSampleTypes];

inline BOOLEAN AsioIsValidLatencyIndex(ULONG index) { return index < kAsioLatencyCount; }
// 16, 17, 18 and 24 to 27: the types that have a buffer layout.
BOOLEAN AsioIsPcmSampleType(ULONG sampleType);
// 2, 3 or 4; 0 for a type without a layout.
ULONG AsioBytesPerSample(ULONG sampleType);
// wBitsPerSample / wValidBitsPerSample of a PCM type; FALSE for a type without a layout.
BOOLEAN AsioFormatBits(ULONG sampleType, PUSHORT bits, PUSHORT validBits);
// The ASIO type of a PCM engine format; 0 for any other format.
ULONG AsioSampleTypeOfFormat(const WAVEFORMATEXTENSIBLE& format);

BOOLEAN AsioIsPcmFormat(const WAVEFORMATEXTENSIBLE& format);
BOOLEAN AsioIsDsdFormat(const WAVEFORMATEXTENSIBLE& format);
// The format carries the playback mode's sub-format (PCM for 0, DSD for 1; other modes none).
BOOLEAN AsioFormatIsOfMode(const WAVEFORMATEXTENSIBLE& format, ULONG mode);
// PCM rates lie below the first DSD rate, DSD rates at or above it.
BOOLEAN AsioRateSuitsMode(ULONG rate, ULONG mode);
// The engine format offers the rate in the mode. A DSD format of one channel, or of no sample
// bits, offers nothing (its rate rule would divide by zero).
BOOLEAN AsioFormatOffersRate(const WAVEFORMATEXTENSIBLE& format, ULONG mode, ULONG rate);

// Frames per buffer half and of both halves at the rate and latency.
VOID AsioBufferSize(ULONG rate, ULONG mode, ULONG latencyMs, PULONG half, PULONG both);
// Minimum, maximum, preferred buffer size and granularity; STATUS_INVALID_PARAMETER for a DSD
// rate that is no multiple of 44100 or 48000, or below the first DSD rate.
NTSTATUS AsioLatencies(ULONG rate, ULONG mode, ULONG latencyIndex, ULONG record[4]);
// Length in milliseconds of a buffer of that many frames; 0 when the rate is below 1 frame/ms.
ULONG AsioBufferMs(ULONG bufferFrames, ULONG rate, ULONG mode);
// Milliseconds per URB and URB count for a buffer of that length.
VOID AsioUrbPlan(ULONG bufferMs, PULONG msPerUrb, PULONG urbCount);
// Bytes of one frame of a ring: channels x bytes per sample (8 per channel for DSD).
ULONG AsioBytesPerFrame(ULONG channels, ULONG sampleType, ULONG mode);
// 40 ms of data in whole frames; 0 when the size would not fit a pool block.
ULONG AsioRingBytes(ULONG rate, ULONG mode, ULONG bytesPerFrame);

// Start positions and fill threshold of a render ring for a buffer of that many frames: the
// transfer routines' reset. Capture rings only get their positions and counters cleared.
VOID AsioResetRing(AsioBufferState* state, ULONG ringBytes, ULONG bufferFrames, ULONG rate, ULONG mode,
                   ULONG bytesPerSample);
// Copies bytes out of the ring from its position (render) or into it at its position
// (capture), wrapping at the ring's end, and moves the position on. The header is mapped into
// the host, which can write it: the ring's size comes from the driver's own record, and a
// position beyond it starts again at 0. A transfer not smaller than the ring is ignored.
VOID AsioRingRead(AsioBufferState* state, ULONG ringBytes, PVOID destination, ULONG bytes);
VOID AsioRingWrite(AsioBufferState* state, ULONG ringBytes, const VOID* source, ULONG bytes);
