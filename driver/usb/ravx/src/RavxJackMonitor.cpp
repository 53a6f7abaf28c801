/*
 * Turns the jack report's playback bit into a playback mode over a ring of recent samples. Begin
 * seeds the ring and resets the mode to Pass, and each later Next adds one sample and reports the
 * mode only when it changes.
 */
#include "RavxJackMonitor.h"

#include "RavxTables.h"

namespace {
// 1 when the report holds playback back.
UCHAR Sample(UCHAR reportByte) { return (reportByte & kRavxJackPlaybackBit) ? 0 : 1; }
}  // namespace

CRavxJackMonitor::CRavxJackMonitor() : m_History{}, m_Position(0), m_Mode(RavxJackPass) {}

VOID CRavxJackMonitor::Begin(UCHAR reportByte)
{
    RtlZeroMemory(m_History, sizeof(m_History));
    m_History[0] = Sample(reportByte);
    m_Position = 1;
    m_Mode = RavxJackPass;
}

BOOLEAN CRavxJackMonitor::Next(UCHAR reportByte, RavxJackMode* mode)
{
    m_History[m_Position] = Sample(reportByte);
    m_Position = (m_Position + 1) % kRavxJackHistory;
    ULONG held = 0;
    for (UCHAR sample : m_History) {
        held += sample;
    }
    RavxJackMode next = m_Mode;
    if (held == 0) {
        next = RavxJackPass;
    } else if (held == kRavxJackHistory) {
        next = RavxJackSilence;
    } else if (m_Mode == RavxJackPass) {
        next = RavxJackAttenuate;
    }
    if (next == m_Mode) {
        return FALSE;
    }
    m_Mode = next;
    *mode = next;
    return TRUE;
}
