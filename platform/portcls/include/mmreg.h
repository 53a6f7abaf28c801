// Wave formats of the audio stack (x64 layout; the wave structures are byte-packed).
#pragma once
#include <ntdef.h>

// Tags for WAVEFORMATEX.wFormatTag. WAVE_FORMAT_EXTENSIBLE marks the structure as the head of a
// WAVEFORMATEXTENSIBLE, whose extra bytes come to WAVEFORMATEXTENSIBLE_EXTRA, 40 - 18 = 22.
#define WAVE_FORMAT_UNKNOWN 0x0000
#define WAVE_FORMAT_PCM 0x0001
#define WAVE_FORMAT_IEEE_FLOAT 0x0003
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE

#pragma pack(push, 1)
// Byte-packed to 18 bytes (2+2+4+4+2+2+2). Natural alignment would pad it to 20 and move anything
// placed after it.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;  // bytes of format-specific data after this structure
};

// Adds 22 bytes after Format: the 2-byte union, the channel mask built from the SPEAKER_* bits
// below, and the 16-byte SubFormat GUID.
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    union {
        WORD wValidBitsPerSample;
        WORD wSamplesPerBlock;
        WORD wReserved;
    } Samples;
    DWORD dwChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)

typedef WAVEFORMATEX* PWAVEFORMATEX;
typedef const WAVEFORMATEX* PCWAVEFORMATEX;
typedef WAVEFORMATEXTENSIBLE* PWAVEFORMATEXTENSIBLE;

// Extra bytes a WAVEFORMATEXTENSIBLE carries after its WAVEFORMATEX.
#define WAVEFORMATEXTENSIBLE_EXTRA (sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))

#define SPEAKER_FRONT_LEFT 0x1
#define SPEAKER_FRONT_RIGHT 0x2
#define SPEAKER_FRONT_CENTER 0x4
#define SPEAKER_LOW_FREQUENCY 0x8
#define SPEAKER_BACK_LEFT 0x10
#define SPEAKER_BACK_RIGHT 0x20
#define SPEAKER_FRONT_LEFT_OF_CENTER 0x40
#define SPEAKER_FRONT_RIGHT_OF_CENTER 0x80
#define SPEAKER_BACK_CENTER 0x100
#define SPEAKER_SIDE_LEFT 0x200
#define SPEAKER_SIDE_RIGHT 0x400

#define KSAUDIO_SPEAKER_MONO (SPEAKER_FRONT_CENTER)
#define KSAUDIO_SPEAKER_STEREO (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT)
#define KSAUDIO_SPEAKER_QUAD (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT)
// Six bits, 0x3F. KSAUDIO_SPEAKER_7POINT1_SURROUND adds the side pair for 0x63F, while
// KSAUDIO_SPEAKER_QUAD is 0x33 and STEREO is 0x3.
#define KSAUDIO_SPEAKER_5POINT1                                                                                    \
    (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY | SPEAKER_BACK_LEFT | \
     SPEAKER_BACK_RIGHT)
#define KSAUDIO_SPEAKER_7POINT1_SURROUND (KSAUDIO_SPEAKER_5POINT1 | SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT)

static_assert(sizeof(WAVEFORMATEX) == 18, "packed wave format");
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40, "packed wave format");
