// CRavxJackMonitor: what the jack thread makes of the HID jack report. Bit 4 of the report's
// first byte set means playback may pass; the last 30 reports (1.5 s at the 50 ms poll) decide:
// all set restores playback, all clear silences it, and the first clear report after playback
// passed attenuates it.
#pragma once
#include <wdm.h>

enum RavxJackMode : ULONG {
    RavxJackPass = 0,
    RavxJackAttenuate = 1,
    RavxJackSilence = 2,
};

constexpr ULONG kRavxJackHistory = 30;
constexpr LONGLONG kRavxJackPollPeriodMs = 50;

class CRavxJackMonitor {
public:
    CRavxJackMonitor();

    // The thread's first report: it takes the first place of the history; playback passes.
    VOID Begin(UCHAR reportByte);
    // A later report. TRUE when the mode changes, with the new mode.
    BOOLEAN Next(UCHAR reportByte, RavxJackMode* mode);
    RavxJackMode Mode() const { return m_Mode; }

private:
    UCHAR m_History[kRavxJackHistory];
    ULONG m_Position;
    RavxJackMode m_Mode;
};
