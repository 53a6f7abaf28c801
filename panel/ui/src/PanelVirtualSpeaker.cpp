/*
 * Draws a ring of speaker sprites around a head sprite and lets the user move them one at a time
 * or turn them as a group, or turns them on a worker thread. Angles, distances, sprite centres,
 * the ring rectangle, the mode and the listener live in a shared block guarded by its mutex, and
 * the panel and the worker each hold a shared_ptr to it. SetMode starts or stops the worker, and
 * each worker step advances the angles and reports them to the listener outside the lock. Painting
 * and hit tests first copy the centres into the sprites through SyncSprites, then work on the
 * sprites alone.
 */
#include "ui/PanelVirtualSpeaker.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "base/Helpers.h"
#include "ui/SkinHelpers.h"
#include "ui/SkinListeners.h"

using namespace Gdiplus;

// Resting angle of each speaker in radians: the shared block starts from these, and Draw rotates
// each sprite's image by how far its current angle has moved from this one.
const float CPanelVirtualSpeaker::kHomeAngles[kSpeakerCount] = {
    0.0f, -0.7853975f, -2.3561925f, -1.570795f, 0.7853975f, 2.3561925f, 1.570795f, 0.26179916666666664f,
};

namespace {

// In radians: Draw leaves a sprite unrotated while its turn from its home angle is no larger than
// this.
constexpr float kRotatedDrawThreshold = 0.02f;
// NeedsStepRepaint asks for a repaint only once the first speaker's angle has moved past this from
// the last reported value.
constexpr float kStepRepaintThreshold = 0.03f;
// Step folds an angle back once its truncated degree value passes this in either direction.
constexpr int kWholeTurnDegrees = 360;

// Default pacer, waiting on the kernel events with real timeouts; another pacer can be installed
// through SetSpeakerRotationPacer.
class CSystemPacer : public ISpeakerRotationPacer {
public:
    BOOL WaitForNextStep(HANDLE hStopEvent, DWORD dwPeriodMs) override
    {
        // TRUE only when the period ran out with the stop event still unsignalled, so the worker
        // takes another step; a signalled event or a failed wait ends the loop.
        return ::WaitForSingleObject(hStopEvent, dwPeriodMs) == WAIT_TIMEOUT;
    }
    BOOL WaitForWorkerEnd(HANDLE hDoneEvent, DWORD dwLimitMs) override
    {
        // TRUE only when the done event was signalled within the limit.
        return ::WaitForSingleObject(hDoneEvent, dwLimitMs) == WAIT_OBJECT_0;
    }
};

CSystemPacer g_systemPacer;
// Atomic because worker threads and StopRotation load it while SetSpeakerRotationPacer may store
// it.
std::atomic<ISpeakerRotationPacer*> g_pacer{&g_systemPacer};

// The point of a polar position around the ring's centre.
POINT RingPoint(const RECT& ring, float angle, float distance)
{
    const int cx = (ring.left + ring.right) / 2;
    const int cy = (ring.top + ring.bottom) / 2;
    // Only the ring's width scales the distance, on both axes, so a distance of 1 reaches the
    // ring's horizontal edge.
    const double width = ring.right - ring.left;
    const float turned = static_cast<float>(CPanelVirtualSpeaker::kQuarterTurn - angle);
    // Example: when angle equals kQuarterTurn, turned is 0 and the point is (cx + distance * width
    // / 2, cy); a ring 200 wide with distance 1 gives cx + 100.
    return POINT{cx - static_cast<LONG>(std::cos(turned) * distance * width * -0.5),
                 cy - static_cast<LONG>(std::sin(turned) * distance * width * 0.5)};
}

}  // namespace

// A null pacer restores the system pacer, so g_pacer is never null.
void SetSpeakerRotationPacer(ISpeakerRotationPacer* pPacer) { g_pacer = pPacer != nullptr ? pPacer : &g_systemPacer; }

// What the panel shares with its turning worker. Every field is read and written under the
// lock; the handles belong to the block and close with it.
struct CPanelVirtualSpeaker::Shared {
    std::mutex lock;
    float angles[kSpeakerCount];
    float distances[kSpeakerCount];
    POINT centres[kSpeakerCount];
    RECT ring{0, 0, 0, 0};
    UINT mode = kSpeakerModeManual;
    IPanelVirtualSpeakerListener* listener = nullptr;
    // Set by StopRotation and checked by the worker under the lock before every step;
    // StartRotation clears it.
    bool stopRequested = false;
    // True from just before the thread is created until the worker's last locked section, so
    // IsRotating covers the whole worker loop.
    bool running = false;
    HANDLE thread = nullptr;
    // stopEvent is auto-reset and wakes the worker's wait; doneEvent is manual-reset, set by the
    // worker on exit and reset by StartRotation before each run.
    HANDLE stopEvent = nullptr;
    HANDLE doneEvent = nullptr;

    // Every speaker starts at its home angle at distance 1; centres stay at the origin until
    // Create knows the ring.
    Shared()
    {
        for (int i = 0; i < kSpeakerCount; ++i) {
            angles[i] = kHomeAngles[i];
            distances[i] = 1.0f;
            centres[i] = POINT{0, 0};
        }
    }
    ~Shared() { CloseHandles(); }
    // Each handle is also nulled, so StartRotation creates new events after a completed stop and a
    // second call closes nothing twice.
    void CloseHandles()
    {
        for (HANDLE* handle : {&thread, &stopEvent, &doneEvent}) {
            if (*handle != nullptr) ::CloseHandle(*handle);
            *handle = nullptr;
        }
    }
    // One turning step; the values to report are copied out. Caller holds the lock.
    void Step(float (&positions)[2 * kSpeakerCount])
    {
        // Any mode other than the two turning modes steps by 0, which still recomputes the
        // centres.
        const float delta = mode == kSpeakerModeTurnClockwise          ? kTurnStep
                            : mode == kSpeakerModeTurnCounterClockwise ? -kTurnStep
                                                                       : 0.0f;
        for (int i = 0; i < kSpeakerCount; ++i) {
            // The kSpeakerSw speaker never turns with the others, here and in group drag.
            if (i == kSpeakerSw) continue;
            angles[i] += delta;
            // The angle is truncated to whole degrees; past ±360 it is replaced by the remainder,
            // which drops the fraction. Example: 365.7 degrees truncates to 365 and becomes 5
            // degrees in radians, while 360.9 truncates to 360 and is kept unchanged.
            const long long degrees = static_cast<long long>(angles[i] * kDegreesPerRadian);
            if (degrees < -kWholeTurnDegrees || degrees > kWholeTurnDegrees) {
                angles[i] = static_cast<float>((degrees % kWholeTurnDegrees) / kDegreesPerRadian);
            }
            centres[i] = RingPoint(ring, angles[i], distances[i]);
        }
        // positions holds every angle first, then every distance, the layout
        // OnSpeakerAnglesChanged receives.
        for (int i = 0; i < kSpeakerCount; ++i) {
            positions[i] = angles[i];
            positions[kSpeakerCount + i] = distances[i];
        }
    }
};

namespace {

// Runs until a stop is requested or the pacer's wait fails; the argument is the heap-allocated
// shared_ptr copy made by StartRotation, which this function takes over and frees on return.
DWORD WINAPI RotationWorker(LPVOID argument)
{
    // The worker's own reference: the block outlives the worker's last use of it.
    std::unique_ptr<std::shared_ptr<CPanelVirtualSpeaker::Shared>> reference(
        static_cast<std::shared_ptr<CPanelVirtualSpeaker::Shared>*>(argument));
    CPanelVirtualSpeaker::Shared& shared = **reference;
    // The pacer is fixed for this run: a later SetSpeakerRotationPacer reaches only new workers
    // and StopRotation.
    ISpeakerRotationPacer* pacer = g_pacer.load();
    HANDLE stopEvent;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        // Copied once; the handle stays open while this block lives, and the worker's reference
        // keeps the block alive.
        stopEvent = shared.stopEvent;
    }
    for (;;) {
        float positions[2 * kSpeakerCount];
        IPanelVirtualSpeakerListener* listener;
        {
            std::lock_guard<std::mutex> guard(shared.lock);
            // Checked before each step, so a stop requested during a wait or a listener call
            // prevents any further step.
            if (shared.stopRequested) break;
            shared.Step(positions);
            listener = shared.listener;
        }
        // The listener takes its own lock; the panel's is never held across the call.
        if (listener != nullptr) {
            listener->OnSpeakerAnglesChanged(positions, 0);
            listener->OnSpeakersRotated();
        }
        // A FALSE return, normally the stop event firing, leaves the loop without another step.
        if (!pacer->WaitForNextStep(stopEvent, CPanelVirtualSpeaker::kTurnPeriodMs)) break;
    }
    HANDLE done;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        // running is cleared before doneEvent is set, so a StopRotation that sees the event finds
        // running already false.
        shared.running = false;
        done = shared.doneEvent;
    }
    ::SetEvent(done);
    return 0;
}

}  // namespace

// The block is shared from the start so StartRotation can hand the worker a reference of its own.
CPanelVirtualSpeaker::CPanelVirtualSpeaker() : m_shared(std::make_shared<Shared>()) {}

// If the worker does not end in time it keeps only the old block, whose listener StopRotation has
// cleared.
CPanelVirtualSpeaker::~CPanelVirtualSpeaker() { StopRotation(); }

// --- IPanelVirtualSpeaker ------------------------------------------------------------------------

int CPanelVirtualSpeaker::SetBarNormalSkin(const std::wstring& path)
{
    // An empty path keeps the current image and still reports success; a load failure throws a
    // heap-allocated exception, which catchers release with Delete as CreateSprites does.
    if (path.empty()) return 1;
    m_background.reset(LoadImageFile(path));
    if (!m_background) {
        throw new CxSkinControlsException(
            FormatString(L"CPanelVirtualSpeaker::SetBarNormalSkin: failed to load skin (%s)!", path.c_str()));
    }
    return 1;
}

int CPanelVirtualSpeaker::SetBarSkin(const std::wstring& path)
{
    if (path.empty()) return 1;
    // Same rules as SetBarNormalSkin, for the image drawn while the panel is disabled.
    m_backgroundDisabled.reset(LoadImageFile(path));
    if (!m_backgroundDisabled) {
        throw new CxSkinControlsException(
            FormatString(L"CPanelVirtualSpeaker::SetBarNormalSkin: failed to load skin (%s)!", path.c_str()));
    }
    return 1;
}

namespace {

// kSpeakerHead is checked before the range, so it selects the head's string; other out-of-range
// indices give nullptr and the setters return 0.
std::wstring* Slot(int nIndex, std::wstring& head, std::wstring (&speakers)[kSpeakerCount])
{
    if (nIndex == kSpeakerHead) return &head;
    if (nIndex >= 0 && nIndex < kSpeakerCount) return &speakers[nIndex];
    return nullptr;
}

}  // namespace

int CPanelVirtualSpeaker::SetSpeakerImage(int nIndex, const std::wstring& path)
{
    // Only the string is stored; CreateSprites reads these, so they apply to sprites created
    // afterwards.
    std::wstring* slot = Slot(nIndex, m_headImage, m_speakerImages);
    if (slot == nullptr) return 0;
    *slot = path;
    return 1;
}

int CPanelVirtualSpeaker::SetSpeakerDisableImage(int nIndex, const std::wstring& path)
{
    std::wstring* slot = Slot(nIndex, m_headDisableImage, m_speakerDisableImages);
    if (slot == nullptr) return 0;
    *slot = path;
    return 1;
}

int CPanelVirtualSpeaker::SetSpeakerToolTip(int nIndex, const std::wstring& text)
{
    std::wstring* slot = Slot(nIndex, m_headToolTip, m_speakerToolTips);
    if (slot == nullptr) return 0;
    *slot = text;
    return 1;
}

void CPanelVirtualSpeaker::SetListener(IPanelVirtualSpeakerListener* pListener)
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    // The worker reads the listener under this lock at each step, so a change applies from the
    // next step.
    m_shared->listener = pListener;
}

void CPanelVirtualSpeaker::SetSpeakerPosition(int nIndex, float fAngle, float fDistance)
{
    if (nIndex < 0 || nIndex >= kSpeakerCount) return;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->angles[nIndex] = fAngle;
    m_shared->distances[nIndex] = fDistance;
    // Before Create the ring is all zero and RingPoint puts the centre at the origin; Create
    // recomputes every centre once the ring is known.
    m_shared->centres[nIndex] = RingPoint(m_shared->ring, fAngle, fDistance);
}

void CPanelVirtualSpeaker::SetSpeakerDistance(int nIndex, float fDistance)
{
    if (nIndex < 0 || nIndex >= kSpeakerCount) return;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->distances[nIndex] = fDistance;
    // The current angle is kept; only the distance and the centre change.
    m_shared->centres[nIndex] = RingPoint(m_shared->ring, m_shared->angles[nIndex], fDistance);
}

UINT CPanelVirtualSpeaker::GetMode()
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->mode;
}

void CPanelVirtualSpeaker::SetMode(UINT nMode)
{
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // Setting the current mode again does nothing, so it neither restarts nor stops the
        // worker.
        if (nMode == m_shared->mode) return;
        m_shared->mode = nMode;
    }
    // Start and stop run after the lock is released since both take it themselves; other mode
    // values are only stored. Switching between the two turning directions keeps the running
    // worker, which reads the new mode at its next step.
    if (nMode == kSpeakerModeManual || nMode == kSpeakerModeGroupDrag) {
        StopRotation();
    } else if (nMode == kSpeakerModeTurnClockwise || nMode == kSpeakerModeTurnCounterClockwise) {
        StartRotation();
    }
}

// --- the worker ------------------------------------------------------------------------------------

BOOL CPanelVirtualSpeaker::IsRotating() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->running;
}

void CPanelVirtualSpeaker::StartRotation()
{
    Shared& shared = *m_shared;
    // The lock is held through thread creation, so the worker's first locked read waits until the
    // events, the thread handle and running are all in place.
    std::lock_guard<std::mutex> guard(shared.lock);
    if (shared.running) return;
    shared.stopRequested = false;
    // Events are created once and reused until CloseHandles clears them; if either cannot be
    // created no worker starts and running stays false.
    if (shared.stopEvent == nullptr) shared.stopEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (shared.doneEvent == nullptr) shared.doneEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // doneEvent is manual-reset, so it is cleared here or a signal from the previous run would end
    // the next stop's wait at once.
    if (shared.stopEvent == nullptr || shared.doneEvent == nullptr) return;
    ::ResetEvent(shared.doneEvent);
    // The worker gets its own heap-allocated shared_ptr copy so the block outlives the panel's
    // reference if StopRotation abandons it; the worker frees it, or it is deleted here when
    // CreateThread fails.
    auto* reference = new std::shared_ptr<Shared>(m_shared);
    // Set before the thread exists so IsRotating and Refresh see the run at once.
    shared.running = true;
    shared.thread = ::CreateThread(nullptr, 0, RotationWorker, reference, 0, nullptr);
    if (shared.thread == nullptr) {
        shared.running = false;
        delete reference;
        return;
    }
    ::SetThreadPriority(shared.thread, THREAD_PRIORITY_NORMAL);
}

void CPanelVirtualSpeaker::StopRotation()
{
    HANDLE stopEvent, doneEvent, thread;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // Set even when no worker has run; StartRotation clears it again.
        m_shared->stopRequested = true;
        stopEvent = m_shared->stopEvent;
        doneEvent = m_shared->doneEvent;
        thread = m_shared->thread;
    }
    // No stop event means no worker was started since the last completed stop.
    if (stopEvent == nullptr) return;
    ::SetEvent(stopEvent);
    // No lock is held here: the worker may be inside the listener, waiting for its lock.
    bool ended = g_pacer.load()->WaitForWorkerEnd(doneEvent, kStopWaitMs) != FALSE;
    // The worker sets doneEvent just before returning, so the thread handle is then waited on for
    // up to 1000 ms to be sure the thread has exited before its handle is closed.
    if (ended && thread != nullptr) ended = ::WaitForSingleObject(thread, 1000) == WAIT_OBJECT_0;
    // Declared outside the locked block so the replaced block, whose mutex the guard holds, is
    // released only after the guard has unlocked it.
    std::shared_ptr<Shared> old;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (ended) {
            // The handles are closed and nulled, so the next StartRotation creates fresh events
            // and a fresh thread.
            m_shared->CloseHandles();
            return;
        }
        // The worker is still inside a listener call: it keeps the old block and its handles and
        // ends on its own without another call; the panel goes on with a copy.
        auto fresh = std::make_shared<Shared>();
        // The copy carries positions, ring, mode and listener but no handles, running or stop
        // flag, so a new worker can start on it while the old one finishes.
        for (int i = 0; i < kSpeakerCount; ++i) {
            fresh->angles[i] = m_shared->angles[i];
            fresh->distances[i] = m_shared->distances[i];
            fresh->centres[i] = m_shared->centres[i];
        }
        fresh->ring = m_shared->ring;
        fresh->mode = m_shared->mode;
        fresh->listener = m_shared->listener;
        // Clearing the old block's listener keeps the lingering worker from calling it again; that
        // worker then finds stopRequested set on the old block and ends.
        m_shared->listener = nullptr;
        old = m_shared;
        m_shared = fresh;
    }
}

// --- geometry ---------------------------------------------------------------------------------------

POINT CPanelVirtualSpeaker::PointOf(float fAngle, float fDistance) const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return RingPoint(m_shared->ring, fAngle, fDistance);
}

void CPanelVirtualSpeaker::PolarOf(POINT point, float& fAngle, float& fDistance) const
{
    const RECT ring = GetRingRect();
    const int cx = (ring.left + ring.right) / 2;
    const int cy = (ring.top + ring.bottom) / 2;
    const float width = static_cast<float>(ring.right - ring.left);
    // A ring with no width, as before Create, gives angle and distance 0 instead of dividing by
    // zero.
    if (width <= 0) {
        fAngle = 0;
        fDistance = 0;
        return;
    }
    // Inverts RingPoint: offsets are divided by half the ring width on both axes, with y negated.
    // Example: a point half a width right of the centre gives u 0 and v 1, so atan2 is 0, the
    // angle is kQuarterTurn and the distance 1, which RingPoint maps back to the same point.
    const float u = static_cast<float>((point.y - cy) * -2) / width;
    const float v = static_cast<float>((point.x - cx) * 2) / width;
    fAngle = static_cast<float>(kQuarterTurn - std::atan2(u, v));
    // The distance is not clamped here; OnMouseMove limits it.
    fDistance = std::sqrt(u * u + v * v);
}

float CPanelVirtualSpeaker::GetAngle(int nIndex) const
{
    // Out-of-range indices return 0 without taking the lock.
    if (nIndex < 0 || nIndex >= kSpeakerCount) return 0;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->angles[nIndex];
}

float CPanelVirtualSpeaker::GetDistance(int nIndex) const
{
    if (nIndex < 0 || nIndex >= kSpeakerCount) return 0;
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->distances[nIndex];
}

POINT CPanelVirtualSpeaker::GetSpeakerCenter(int nIndex) const
{
    if (nIndex < 0 || nIndex >= kSpeakerCount) return POINT{0, 0};
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->centres[nIndex];
}

RECT CPanelVirtualSpeaker::GetRingRect() const
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->ring;
}

CBaseObj* CPanelVirtualSpeaker::GetSprite(int nIndex) const
{
    // Returns a non-owning pointer, null before CreateSprites; the head is matched before the
    // range check.
    if (nIndex == kSpeakerHead) return m_head.get();
    if (nIndex < 0 || nIndex >= kSpeakerCount) return nullptr;
    return m_speakers[nIndex].get();
}

void CPanelVirtualSpeaker::SyncSprites() const
{
    POINT centres[kSpeakerCount];
    {
        // Centres are copied under the lock and applied after it is released, so the lock is never
        // held while sprite code runs.
        std::lock_guard<std::mutex> guard(m_shared->lock);
        for (int i = 0; i < kSpeakerCount; ++i)
            centres[i] = m_shared->centres[i];
    }
    for (int i = 0; i < kSpeakerCount; ++i) {
        if (m_speakers[i]) m_speakers[i]->SetCenter(centres[i]);
    }
}

// --- creation ----------------------------------------------------------------------------------------

BOOL CPanelVirtualSpeaker::Create(const RECT& rect, CLayerWnd* pParent, int nId)
{
    // A null parent throws instead of returning FALSE.
    if (pParent == nullptr) {
        throw new CxSkinControlsException(L"CPanelVirtualSpeaker::Create: pParent is NULL, Create failed!");
    }
    if (!CxSkinCtrl::Create(rect, pParent, nId)) return FALSE;
    CRect client;
    GetClientRect(&client);
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // The ring is the client area inset by kRingInset on every side, and every centre is
        // recomputed against it.
        m_shared->ring = RECT{client.left + kRingInset, client.top + kRingInset, client.right - kRingInset,
                              client.bottom - kRingInset};
        for (int i = 0; i < kSpeakerCount; ++i)
            m_shared->centres[i] = RingPoint(m_shared->ring, m_shared->angles[i], m_shared->distances[i]);
    }
    m_background_rect = RECT{client.left + kBackgroundInset, client.top + kBackgroundInset,
                             client.right - kBackgroundInset, client.bottom - kBackgroundInset};
    CreateSprites(client);
    return TRUE;
}

BOOL CPanelVirtualSpeaker::Create()
{
    // Uses the rect, parent and id preset earlier; the new panel is then moved to the bottom of
    // its parent's children, and the handler FindHandler returns becomes the listener.
    const BOOL created = Create(GetPresetRect(), GetParent(), m_nPresetId);
    if (!created) return FALSE;
    if (CLayerWnd* parent = GetParent()) parent->MoveChildToBottom(this);
    SetListener(FindHandler());
    UpdateToolTip();
    return created;
}

void CPanelVirtualSpeaker::CreateSprites(const RECT& client)
{
    m_head = std::make_unique<CBaseObj>();
    // The head sits at the client centre, which is also the ring's centre since the ring is inset
    // evenly.
    m_head->Create(this, kSpeakerHead, POINT{(client.left + client.right) / 2, (client.top + client.bottom) / 2});
    m_head->SetToolTip(m_headToolTip);
    // A skin that fails to load is dropped and the sprite still exists; the exception is released
    // with Delete.
    try {
        m_head->setSkinImages(m_headImage, L"Null", m_headDisableImage, L"Null", L"Null", POINT{-1, -1});
    } catch (CxSkinControlsException* e) {
        e->Delete();
    }
    for (int i = 0; i < kSpeakerCount; ++i) {
        m_speakers[i] = std::make_unique<CBaseObj>();
        // Speakers start at the origin and are placed by the SyncSprites call at the end; each
        // sprite's id is its index, which OnLButtonDown reads back as the dragged speaker.
        m_speakers[i]->Create(this, i, POINT{0, 0});
        m_speakers[i]->SetToolTip(m_speakerToolTips[i]);
        try {
            m_speakers[i]->setSkinImages(m_speakerImages[i], L"Null", m_speakerDisableImages[i], L"Null", L"Null",
                                         POINT{-1, -1});
        } catch (CxSkinControlsException* e) {
            e->Delete();
        }
    }
    SyncSprites();
}

void CPanelVirtualSpeaker::DestroyChildren()
{
    // StopRotation returns at once when it finds no stop event, so the destructor's later call
    // does no waiting.
    StopRotation();
    CxSkinCtrl::DestroyChildren();
}

// --- input ---------------------------------------------------------------------------------------------

void CPanelVirtualSpeaker::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A disabled panel ignores the press entirely, including the base handler.
    if (!IsEnabled(TRUE)) return;
    SyncSprites();
    m_nDragged = -1;
    // Searched from the highest index down, matching Draw, which paints higher indices on top.
    for (int i = kSpeakerCount - 1; i >= 0; --i) {
        if (m_speakers[i] && m_speakers[i]->HitTest(point)) {
            m_nDragged = m_speakers[i]->GetId();
            ShowCursor(TRUE);
            break;
        }
    }
    // Group drag records every angle as the base from which OnMouseMove turns the group; the
    // kSpeakerSw speaker cannot start one.
    if (GetMode() == kSpeakerModeGroupDrag && m_nDragged >= 0 && m_nDragged != kSpeakerSw) {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        for (int i = 0; i < kSpeakerCount; ++i)
            m_savedAngles[i] = m_shared->angles[i];
    }
    CxSkinCtrl::OnLButtonDown(nFlags, point);
}

void CPanelVirtualSpeaker::OnMouseMove(UINT nFlags, CPoint point)
{
    SyncSprites();
    const UINT mode = GetMode();
    // The cursor is hidden while turning and otherwise shown only over a speaker.
    if (mode == kSpeakerModeTurnClockwise || mode == kSpeakerModeTurnCounterClockwise) {
        ShowCursor(FALSE);
    } else {
        BOOL over = FALSE;
        for (const auto& sprite : m_speakers)
            over = over || (sprite && sprite->HitTest(point));
        ShowCursor(over);
    }
    if (m_nDragged >= 0 && m_nDragged < kSpeakerCount) {
        if (mode == kSpeakerModeManual) {
            const RECT sprite = m_speakers[m_nDragged]->GetRect();
            const int w = sprite.right - sprite.left;
            const int h = sprite.bottom - sprite.top;
            // The sprite's rect is re-centred on the pointer, and the move is taken only if that
            // rect lies wholly inside the client area.
            const CRect moved(point.x - w / 2, point.y - h / 2, point.x - w / 2 + w, point.y - h / 2 + h);
            CRect client;
            GetClientRect(&client);
            CRect common;
            if (common.IntersectRect(&moved, &client) && common == moved) {
                float angle, distance;
                PolarOf(point, angle, distance);
                // Clamped to [kMinDistance, 1], so the speaker stays within the ring and away from
                // the centre.
                if (distance > 1) distance = 1;
                if (distance <= kMinDistance) distance = kMinDistance;
                IPanelVirtualSpeakerListener* listener;
                {
                    std::lock_guard<std::mutex> guard(m_shared->lock);
                    m_shared->angles[m_nDragged] = angle;
                    m_shared->distances[m_nDragged] = distance;
                    m_shared->centres[m_nDragged] = RingPoint(m_shared->ring, angle, distance);
                    listener = m_shared->listener;
                }
                SyncSprites();
                Refresh();
                // The listener is called after the lock is released and the repaint requested.
                if (listener != nullptr) listener->OnSpeakerMoved(m_nDragged, angle, distance, 1);
            }
        } else if (mode == kSpeakerModeGroupDrag && m_nDragged != kSpeakerSw) {
            CRect client;
            GetClientRect(&client);
            // The pointer angle is measured around the client centre with the same convention as
            // PolarOf, y negated.
            const int cx = client.CenterPoint().x;
            const int cy = client.CenterPoint().y;
            const float pointer = static_cast<float>(
                kQuarterTurn - std::atan2(static_cast<float>(-(point.y - cy)), static_cast<float>(point.x - cx)));
            // Each speaker but kSpeakerSw becomes its saved angle plus delta, so the dragged one
            // follows the pointer and the rest keep their offsets. Example: dragged saved at 0.5
            // with the pointer at 0.7 gives delta 0.2, and a speaker saved at -1.0 goes to -0.8.
            const float delta = pointer - m_savedAngles[m_nDragged];
            float positions[2 * kSpeakerCount];
            IPanelVirtualSpeakerListener* listener;
            {
                std::lock_guard<std::mutex> guard(m_shared->lock);
                for (int i = 0; i < kSpeakerCount; ++i) {
                    if (i != kSpeakerSw) {
                        m_shared->angles[i] = m_savedAngles[i] + delta;
                        m_shared->centres[i] = RingPoint(m_shared->ring, m_shared->angles[i], m_shared->distances[i]);
                    }
                    positions[i] = m_shared->angles[i];
                    positions[kSpeakerCount + i] = m_shared->distances[i];
                }
                listener = m_shared->listener;
            }
            SyncSprites();
            if (listener != nullptr) listener->OnSpeakerAnglesChanged(positions, 0);
            Refresh();
        }
    }
    CLayerWnd::OnMouseMove(nFlags, point);
}

void CPanelVirtualSpeaker::OnLButtonUp(UINT nFlags, CPoint point)
{
    m_nDragged = -1;
    Refresh();
    CLayerWnd::OnLButtonUp(nFlags, point);
}

LRESULT CPanelVirtualSpeaker::OnMouseLeave()
{
    ShowCursor(FALSE);
    SetHovered(FALSE);
    return 0;
}

CLayerWnd* CPanelVirtualSpeaker::LayerFromPoint(CPoint point)
{
    // The head is tested first, then speakers from index 0 up; a miss returns the panel itself.
    SyncSprites();
    if (m_head && m_head->HitTest(point)) return m_head.get();
    for (const auto& sprite : m_speakers) {
        if (sprite && sprite->HitTest(point)) return sprite.get();
    }
    return this;
}

void CPanelVirtualSpeaker::Refresh()
{
    const UINT mode = GetMode();
    // In a turning mode with no worker running, no repaint is requested.
    if (!IsRotating() && (mode == kSpeakerModeTurnClockwise || mode == kSpeakerModeTurnCounterClockwise)) return;
    Invalidate(FALSE);
}

BOOL CPanelVirtualSpeaker::NeedsStepRepaint() const
{
    float angle;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        // Only the first speaker's angle is watched; outside a run the answer is FALSE.
        if (!m_shared->running) return FALSE;
        angle = m_shared->angles[0];
    }
    if (IsFloatNear(angle, m_fLastReportedAngle, kStepRepaintThreshold)) return FALSE;
    // Updated only when a repaint is asked for, so small steps add up until together they pass the
    // threshold.
    m_fLastReportedAngle = angle;
    return TRUE;
}

// --- painting --------------------------------------------------------------------------------------------

void CPanelVirtualSpeaker::Draw(CDC* pDC, const RECT*)
{
    if (pDC == nullptr) return;
    SyncSprites();
    Graphics graphics(pDC->GetSafeHdc());
    ApplyTransform(&graphics);
    const BOOL enabled = IsEnabled(TRUE);
    const Rect area(m_background_rect.left, m_background_rect.top, m_background_rect.right - m_background_rect.left,
                    m_background_rect.bottom - m_background_rect.top);
    // Enabled draws the normal background; disabled prefers the disabled image and otherwise draws
    // the normal one through a grey colour matrix.
    if (enabled) {
        if (m_background) graphics.DrawImage(m_background.get(), area);
    } else if (m_backgroundDisabled) {
        graphics.DrawImage(m_backgroundDisabled.get(), area);
    } else if (m_background) {
        ImageAttributes grey;
        SetGreyMatrix(grey, kGreyOpaque, ColorAdjustTypeBitmap);
        graphics.DrawImage(m_background.get(), area, 0, 0, static_cast<INT>(m_background->GetWidth()),
                           static_cast<INT>(m_background->GetHeight()), UnitPixel, &grey);
    }
    const int state = enabled ? CBaseObj::kStateNormal : CBaseObj::kStateDisabled;
    if (m_head) {
        m_head->SetState(state);
        m_head->Draw(&graphics);
    }
    // Angles are copied once so the lock is not held while drawing.
    float angles[kSpeakerCount];
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        for (int i = 0; i < kSpeakerCount; ++i)
            angles[i] = m_shared->angles[i];
    }
    // base is the transform ApplyTransform set; each speaker's rotation about its own centre is
    // prepended to it and base is restored after that sprite is drawn.
    Matrix base;
    graphics.GetTransform(&base);
    auto drawSpeaker = [&](int i) {
        CBaseObj* sprite = m_speakers[i].get();
        if (sprite == nullptr) return;
        sprite->SetState(state);
        const float turn = angles[i] - kHomeAngles[i];
        if (std::fabs(turn) > kRotatedDrawThreshold) {
            const POINT c = sprite->GetCenter();
            graphics.TranslateTransform(static_cast<REAL>(c.x), static_cast<REAL>(c.y), MatrixOrderPrepend);
            // turn is in radians, and RotateTransform takes degrees.
            graphics.RotateTransform(static_cast<REAL>(turn * kDegreesPerRadian), MatrixOrderPrepend);
            graphics.TranslateTransform(static_cast<REAL>(-c.x), static_cast<REAL>(-c.y), MatrixOrderPrepend);
        }
        sprite->Draw(&graphics);
        graphics.SetTransform(&base);
    };
    for (int i = 0; i < kSpeakerCount; ++i) {
        // The dragged speaker is skipped here and drawn last, on top of the others.
        if (i != m_nDragged) drawSpeaker(i);
    }
    if (m_nDragged >= 0 && m_nDragged < kSpeakerCount) drawSpeaker(m_nDragged);
    graphics.ResetTransform();
}
