/*
 * Plays speaker test sounds through the driver, one channel at a time or as a sequence of ids, and
 * tells a listener when each sound starts and ends. PlayChannel and PlaySequence start playback.
 * OnTestSoundDone advances or ends it on each finished sound, and Stop or StopOnWorker end it
 * early. m_nPlaying, m_nSequenceMode, m_nIndex and m_nCurrentId hold the state that Reset clears.
 * m_hStopWorker holds a stop thread that the playing and stopping entry points join first.
 */
#include "shell/SpeakerTestSequencer.h"

#include "base/PanelClock.h"
#include "device/DriverInstance.h"
#include "shell/AppServices.h"
#include "ui/Handler.h"

namespace {

constexpr DWORD kStopSettleMs = 100;

}  // namespace

CSpeakerTestSequencer::~CSpeakerTestSequencer()
{
    // The worker is joined before the final stop and close, so its library stop has ended.
    JoinStopWorker();
    Stop(0);
    if (IDriverInstance* driver = Driver()) driver->CloseTestSound();
}

IDriverInstance* CSpeakerTestSequencer::Driver() const
{
    // A driver set on the sequencer takes precedence over the global instance.
    return m_pDriver != nullptr ? m_pDriver : GetDriverInstance();
}

std::wstring CSpeakerTestSequencer::GetTestSoundPath(int nSoundId) const
{
    const std::wstring file = TestSoundFileName(nSoundId);
    if (file.empty()) return {};
    // m_soundFolder must end with a separator. A missing file or a directory gives an empty path,
    // and StartCurrent then fails.
    const std::wstring path = m_soundFolder + L"sound\\" + file;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return path;
}

void CSpeakerTestSequencer::Reset()
{
    m_nCurrentId = -1;
    m_nPlaying = 0;
    m_nSequenceMode = 0;
    m_nIndex = 0;
}

void CSpeakerTestSequencer::TellStarted(int id)
{
    if (m_pListener != nullptr) m_pListener->OnSoundStarted(id);
}

void CSpeakerTestSequencer::TellEnded(int id)
{
    if (m_pListener != nullptr) m_pListener->OnSoundEnded(id);
}

BOOL CSpeakerTestSequencer::PlayId(int nSoundId)
{
    m_nStartingId = nSoundId;
    return StartCurrent();
}

BOOL CSpeakerTestSequencer::StartCurrent()
{
    const std::wstring path = GetTestSoundPath(m_nStartingId);
    IDriverInstance* driver = Driver();
    if (path.empty() || driver == nullptr) return FALSE;
    driver->CloseTestSound();
    // m_nPlaying is set before the play call. On failure, the callers reset it.
    m_nPlaying = 1;
    if (driver->PlayTestSound(path, m_nStartingId) == 0) return FALSE;
    TellStarted(m_nStartingId);
    return TRUE;
}

BOOL CSpeakerTestSequencer::PlayChannel(int nSoundId)
{
    JoinStopWorker();
    // Asking for the id already current restarts nothing and returns FALSE.
    if (nSoundId == m_nCurrentId) return FALSE;
    if (m_nPlaying) {
        m_nPreviousId = m_nCurrentId;
        // A playing sound is stopped with the settle wait. Its id is kept in m_nPreviousId, so
        // OnTestSoundDone can tell its end message apart from the new sound's.
        Stop(1);
    } else {
        m_nPreviousId = nSoundId;
    }
    m_nCurrentId = nSoundId;
    const BOOL started = PlayId(nSoundId);
    if (!started) Reset();
    return started;
}

BOOL CSpeakerTestSequencer::PlaySequence(std::vector<int> ids)
{
    JoinStopWorker();
    // A sequence that is already running refuses a new one.
    if (m_nSequenceMode) return FALSE;
    if (m_nPlaying) Stop(1);
    if (ids.empty()) return FALSE;
    m_ids = std::move(ids);
    m_nIndex = 0;
    m_nCurrentId = m_ids[0];
    const BOOL started = PlayId(m_nCurrentId);
    if (started) {
        m_nSequenceMode = 1;
    } else {
        Reset();
    }
    return started;
}

int CSpeakerTestSequencer::Stop(int nWait)
{
    if (!m_nPlaying) return 0;
    const int id = m_nCurrentId;
    m_nSequenceMode = 0;
    Reset();
    StopLibrarySound();
    TellEnded(id);
    if (nWait) PanelClock().Sleep(kStopSettleMs);
    return 0;
}

void CSpeakerTestSequencer::StopLibrarySound()
{
    if (IDriverInstance* driver = Driver()) driver->StopTestSound();
}

void CSpeakerTestSequencer::OnTestSoundDone()
{
    JoinStopWorker();
    if (!m_nPlaying) return;
    if (!m_nSequenceMode) {
        if (m_nPreviousId == m_nCurrentId) {
            m_nPlaying = 0;
            TellEnded(m_nCurrentId);
        } else {
            // The sound that PlayChannel replaced ended; the next end message is the current one's.
            TellEnded(m_nCurrentId);
            m_nPreviousId = m_nCurrentId;
        }
    } else {
        // At the last index the flags are cleared before the end is told, so no further id is
        // tried.
        if (m_nIndex >= static_cast<int>(m_ids.size()) - 1) {
            m_nPlaying = 0;
            m_nSequenceMode = 0;
        }
        TellEnded(m_nCurrentId);
        if (m_nPlaying) {
            int tried = m_nCurrentId;
            bool started = false;
            // Ids that cannot start are skipped. With ids {3, 5, 8}, the end of 3 tries 5 and, if
            // 5 fails, tries 8. If 8 also fails, the listener hears that 8 ended.
            for (++m_nIndex; m_nIndex < static_cast<int>(m_ids.size()); ++m_nIndex) {
                m_nCurrentId = tried = m_ids[m_nIndex];
                if (PlayId(m_nCurrentId)) {
                    started = true;
                    break;
                }
            }
            if (!started) {
                m_nPlaying = 0;
                m_nSequenceMode = 0;
                TellEnded(tried);
            }
        }
    }
    // Once playback has ended, the remaining state is cleared.
    if (!m_nPlaying) Reset();
}

DWORD WINAPI CSpeakerTestSequencer::StopWorker(LPVOID context)
{
    static_cast<CSpeakerTestSequencer*>(context)->StopLibrarySound();
    return 0;
}

void CSpeakerTestSequencer::StopOnWorker(DWORD timeoutMs)
{
    JoinStopWorker();
    if (!m_nPlaying) return;
    const int id = m_nCurrentId;
    m_nSequenceMode = 0;
    Reset();
    // Only the library's stop, which may not return in time, runs on the worker.
    m_hStopWorker = ::CreateThread(nullptr, 0, StopWorker, this, 0, nullptr);
    if (m_hStopWorker == nullptr) {
        // Without a thread, the stop runs on the caller's thread. A wait that times out leaves
        // m_hStopWorker set.
        StopLibrarySound();
    } else if (::WaitForSingleObject(m_hStopWorker, timeoutMs) == WAIT_OBJECT_0) {
        ::CloseHandle(m_hStopWorker);
        m_hStopWorker = nullptr;
    }
    // A worker still running keeps its handle until JoinStopWorker sees it end. The listener
    // is told here, on the caller's thread: it repaints its page, and a window is drawn only by
    // its own thread, the one waiting here (a page drawn from the worker left the heap locked).
    TellEnded(id);
}

BOOL CSpeakerTestSequencer::IsStopWorkerRunning() const
{
    // Running means a handle exists and the thread has not yet signalled.
    return m_hStopWorker != nullptr && ::WaitForSingleObject(m_hStopWorker, 0) == WAIT_TIMEOUT;
}

void CSpeakerTestSequencer::JoinStopWorker()
{
    if (m_hStopWorker == nullptr) return;
    ::WaitForSingleObject(m_hStopWorker, INFINITE);
    ::CloseHandle(m_hStopWorker);
    m_hStopWorker = nullptr;
}
