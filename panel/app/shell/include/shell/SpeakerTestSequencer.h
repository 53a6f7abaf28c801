#pragma once
// Plays the test sounds one at a time: a single sound, or a list of ids one after another
// (the speaker test of a page). The configuration library tells the end of a sound with an
// event that the main dialog hands to OnTestSoundDone.
#include <windows.h>

#include <string>
#include <vector>

class ISoundPlayListener;
class IDriverInstance;

// The file of a test-sound id relative to the sound folder; empty when the id has none.
std::wstring TestSoundFileName(int nSoundId);

class CSpeakerTestSequencer {
public:
    // soundFolder ends with a backslash; driver may be none (nothing then plays).
    CSpeakerTestSequencer() = default;
    ~CSpeakerTestSequencer();
    CSpeakerTestSequencer(const CSpeakerTestSequencer&) = delete;
    CSpeakerTestSequencer& operator=(const CSpeakerTestSequencer&) = delete;

    void SetSoundFolder(const std::wstring& folder) { m_soundFolder = folder; }
    // The driver-access object used for the sounds; by default the application's.
    void SetDriver(IDriverInstance* driver) { m_pDriver = driver; }
    void SetListener(ISoundPlayListener* listener) { m_pListener = listener; }
    ISoundPlayListener* GetListener() const { return m_pListener; }

    BOOL PlayChannel(int nSoundId);
    BOOL PlaySequence(std::vector<int> ids);
    int Stop(int nWait);
    void OnTestSoundDone();
    std::wstring GetTestSoundPath(int nSoundId) const;

    // Stops the library's sound on a worker thread and waits for it at most timeoutMs; the
    // listener is told of the end on the calling thread. Until the worker has ended, every
    // other operation waits for it first, and the worker's handle is closed only after it ended.
    void StopOnWorker(DWORD timeoutMs);
    BOOL IsStopWorkerRunning() const;

    BOOL IsPlaying() const { return m_nPlaying; }
    BOOL IsSequenceMode() const { return m_nSequenceMode; }
    int GetCurrentId() const { return m_nCurrentId; }

private:
    static DWORD WINAPI StopWorker(LPVOID context);
    void JoinStopWorker();
    void StopLibrarySound();
    IDriverInstance* Driver() const;
    void Reset();
    BOOL PlayId(int nSoundId);
    BOOL StartCurrent();
    void TellStarted(int id);
    void TellEnded(int id);

    ISoundPlayListener* m_pListener = nullptr;
    int m_nPlaying = 0;
    int m_nSequenceMode = 0;
    std::vector<int> m_ids;
    int m_nIndex = 0;
    int m_nCurrentId = -1;
    int m_nStartingId = -1;
    int m_nPreviousId = -1;
    std::wstring m_soundFolder;
    IDriverInstance* m_pDriver = nullptr;
    HANDLE m_hStopWorker = nullptr;
};
