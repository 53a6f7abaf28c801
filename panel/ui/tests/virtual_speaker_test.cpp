// The sprite and the virtual-speaker panel: ring geometry, dragging single speakers and the
// group, the turning worker driven step by step (started and stopped repeatedly, stopped
// while inside the listener), and what the back buffer shows.
#include <atomic>
#include <mutex>

#include "ui/PanelVirtualSpeaker.h"
#include "uitest/fake_handler.h"
#include "uitest/skin_window_support.h"

using namespace uitest;

namespace {

std::wstring Fixture(const wchar_t* name, int w, int h, Gdiplus::ARGB colour)
{
    const std::wstring path = FixtureFolder() + name;
    auto bitmap = MakeBitmap(w, h, [colour](int, int) { return colour; });
    SavePng(bitmap.get(), path);
    return path;
}

// Hands out worker steps one at a time; a stop ends the wait at once.
class StepPacer : public ISpeakerRotationPacer {
public:
    StepPacer() : m_permits(::CreateSemaphoreW(nullptr, 0, 100000, nullptr)) { SetSpeakerRotationPacer(this); }
    ~StepPacer()
    {
        SetSpeakerRotationPacer(nullptr);
        ::CloseHandle(m_permits);
    }
    BOOL WaitForNextStep(HANDLE hStop, DWORD) override
    {
        HANDLE both[2] = {hStop, m_permits};
        return ::WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
    }
    BOOL WaitForWorkerEnd(HANDLE hDone, DWORD) override
    {
        if (workerStuck) return FALSE;  // as if the limit had passed
        return ::WaitForSingleObject(hDone, kFailsafeMs) == WAIT_OBJECT_0;
    }
    void Permit(int n = 1) { ::ReleaseSemaphore(m_permits, n, nullptr); }
    std::atomic<bool> workerStuck{false};

private:
    HANDLE m_permits;
};

struct SpeakerHandler : FakeHandler {
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<float> lastPositions;
    int moves = 0;
    float movedAngle = 0, movedDistance = 0;
    HANDLE stepDone = ::CreateSemaphoreW(nullptr, 0, 100000, nullptr);
    HANDLE gate = nullptr;  // when set, the rotated call waits on it
    DWORD workerThread = 0;

    ~SpeakerHandler() override { ::CloseHandle(stepDone); }
    int OnSpeakerMoved(int index, float angle, float distance, int update) override
    {
        EXPECT_EQ(update, 1);
        ++moves;
        movedAngle = angle;
        movedDistance = distance;
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back("moved" + std::to_string(index));
        return 1;
    }
    int OnSpeakerAnglesChanged(const float* values, int redraw) override
    {
        EXPECT_EQ(redraw, 0);
        std::lock_guard<std::mutex> guard(lock);
        lastPositions.assign(values, values + 16);
        calls.push_back("angles");
        return 1;
    }
    void OnSpeakersRotated() override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            calls.push_back("rotated");
            workerThread = ::GetCurrentThreadId();
        }
        if (gate != nullptr) ::WaitForSingleObject(gate, INFINITE);
        ::ReleaseSemaphore(stepDone, 1, nullptr);
    }
    bool WaitStep() { return ::WaitForSingleObject(stepDone, kFailsafeMs) == WAIT_OBJECT_0; }
    size_t CallCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls.size();
    }
};

struct SpeakerWindow : uitest::ControlWindow<SpeakerHandler, CPanelVirtualSpeaker> {
    CPanelVirtualSpeaker*& panel = control;

    // The panel on the dialog's top left 200 x 200, with the fixture's room and listener.
    void PlaceRoom()
    {
        uitest::Place(panel, &dialog, 0, 0, 200, 200);
        panel->SetBarNormalSkin(Fixture(L"room.png", 180, 180, kBlue));
        panel->SetSpeakerImage(kSpeakerHead, Fixture(L"head.png", 30, 30, kYellow));
    }

    void SetUp() override
    {
        OpenWithHandler(240, 240);
        if (HasFatalFailure()) return;
        PlaceRoom();
        for (int i = 0; i < kSpeakerCount; ++i)
            panel->SetSpeakerImage(i, Fixture(L"speaker.png", 20, 20, kRed));
        panel->SetSpeakerImage(kSpeakerSw, Fixture(L"sub.png", 20, 20, kGreen));
        ASSERT_TRUE(panel->Create());
        dialog.CLayerDialog::Invalidate(TRUE);
    }
    void TearDown() override
    {
        if (panel != nullptr) panel->SetMode(kSpeakerModeManual);
    }
};

TEST(Sprite, ImagesCentreAndHitTest)
{
    CLayerWnd owner;
    owner.Create(CRect(0, 0, 100, 100), nullptr, 0);
    CBaseObj sprite;
    sprite.Create(&owner, 3, POINT{0, 0});
    EXPECT_EQ(sprite.setSkinImages(L"Null", L"", L"", L"", L"", POINT{0, 0}), 0);
    EXPECT_EQ(sprite.setSkinImages(L"", L"", L"", L"", L"", POINT{0, 0}), 0);
    ASSERT_EQ(sprite.setSkinImages(Fixture(L"s40x30.png", 40, 30, kRed), L"Null", L"", L"Null", L"Null", POINT{-1, -1}),
              1);
    EXPECT_EQ(CRect(sprite.GetRect()), CRect(-20, -15, 20, 15));
    EXPECT_TRUE(sprite.HitTest(POINT{19, 14}));
    sprite.SetState(CBaseObj::kStateDisabled);
    EXPECT_FALSE(sprite.HitTest(POINT{0, 0}));  // a disabled sprite is never hit
    EXPECT_EQ(owner.GetChildCount(), 0);        // not a child of its owner

    CBaseObj moved;
    moved.Create(&owner, 4, POINT{-5, 7});
    moved.setSkinImages(Fixture(L"s40x30.png", 40, 30, kRed), L"", L"", L"", L"", POINT{0, 0});
    EXPECT_EQ(moved.GetCenter().x, 20);
    EXPECT_EQ(moved.GetCenter().y, 15);
    try {
        moved.setSkinImages(Fixture(L"s40x30.png", 40, 30, kRed), L"C:\\missing.png", L"", L"", L"", POINT{0, 0});
        ADD_FAILURE() << "no exception";
    } catch (CxSkinControlsException* e) {
        EXPECT_EQ(e->GetMessage(), L"CBaseObj::setSkinImages: failed to load image(1) (C:\\missing.png)!");
        e->Delete();
    }
}

TEST_F(SpeakerWindow, SpeakersStartAtTheirHomeAnglesOnTheRing)
{
    EXPECT_EQ(CRect(panel->GetRingRect()), CRect(30, 30, 170, 170));
    for (int i = 0; i < kSpeakerCount; ++i) {
        EXPECT_FLOAT_EQ(panel->GetAngle(i), CPanelVirtualSpeaker::kHomeAngles[i]) << i;
        EXPECT_FLOAT_EQ(panel->GetDistance(i), 1.0f) << i;
    }
    EXPECT_EQ(panel->GetSpeakerCenter(kSpeakerC).x, 100);
    EXPECT_EQ(panel->GetSpeakerCenter(kSpeakerC).y, 30);
    EXPECT_EQ(panel->GetSpeakerCenter(kSpeakerRs).x, 170);
    // What the user sees: the room, the head in the middle, the centre speaker at the top.
    EXPECT_EQ(dialog.Pixel(100, 100), kYellow);
    EXPECT_EQ(dialog.Pixel(100, 30), kRed);
    EXPECT_EQ(dialog.Pixel(60, 100), kBlue);
    EXPECT_EQ(dialog.Pixel(5, 5), 0xFF808080u);  // outside the room
}

TEST_F(SpeakerWindow, PolarPositionsMapBothWays)
{
    const struct {
        float angle, distance;
        LONG x, y;
    } cases[] = {{0, 1, 100, 30}, {1.570795f, 0.5f, 135, 100}, {-1.570795f, 1, 30, 100}, {3.14159f, 1, 100, 170}};
    for (const auto& c : cases) {
        panel->SetSpeakerPosition(kSpeakerL, c.angle, c.distance);
        const POINT p = panel->GetSpeakerCenter(kSpeakerL);
        EXPECT_NEAR(p.x, c.x, 1) << c.angle;
        EXPECT_NEAR(p.y, c.y, 1) << c.angle;
        float angle, distance;
        panel->PolarOf(POINT{c.x, c.y}, angle, distance);
        EXPECT_NEAR(distance, c.distance, 0.02) << c.angle;
        EXPECT_NEAR(std::remainder(angle - c.angle, 6.2831853f), 0, 0.02) << c.angle;
    }
    panel->SetSpeakerPosition(9, 1, 1);  // no such speaker: ignored
}

TEST_F(SpeakerWindow, DraggingOneSpeakerClampsItToTheRingAndReportsEachMove)
{
    panel->OnLButtonDown(0, CPoint(100, 30));
    EXPECT_EQ(panel->GetDraggedSpeaker(), kSpeakerC);
    panel->OnMouseMove(0, CPoint(100, 95));  // towards the centre: stops at 0.38
    EXPECT_EQ(handler->moves, 1);
    EXPECT_NEAR(handler->movedDistance, 0.38f, 1e-6);
    EXPECT_NEAR(handler->movedAngle, 0, 1e-4);
    panel->OnMouseMove(0, CPoint(12, 100));  // far left, outside the ring: distance 1, -90 degrees
    EXPECT_EQ(handler->moves, 2);
    EXPECT_FLOAT_EQ(handler->movedDistance, 1.0f);
    EXPECT_NEAR(handler->movedAngle * 57.3, -90, 0.1);
    panel->OnMouseMove(0, CPoint(4, 100));  // the sprite would leave the panel: ignored
    EXPECT_EQ(handler->moves, 2);
    panel->OnLButtonUp(0, CPoint(4, 100));
    EXPECT_EQ(panel->GetDraggedSpeaker(), -1);
    EXPECT_EQ(dialog.Pixel(30, 100), kRed);  // drawn where it was dropped
    EXPECT_EQ(dialog.Pixel(100, 30), kBlue);
}

// A panel whose centre speaker has a picture of two halves (red above green) and whose other
// speakers are cyan, in place of the fixture's.
struct TwoToneSpeakerWindow : SpeakerWindow {
    void SetUp() override
    {
        SpeakerWindow::SetUp();
        dialog.RemoveChild(panel);
        delete panel;
        panel = new CPanelVirtualSpeaker;
        PlaceRoom();
        panel->SetSpeakerToolTip(kSpeakerHead, L"Listener");
        const std::wstring halves = FixtureFolder() + L"halves.png";
        auto bitmap = MakeBitmap(20, 20, [](int, int y) { return y < 10 ? kRed : kGreen; });
        SavePng(bitmap.get(), halves);
        panel->SetSpeakerImage(kSpeakerC, halves);
        for (int i = 1; i < kSpeakerCount; ++i) {
            panel->SetSpeakerImage(i, Fixture(L"cyan.png", 20, 20, 0xFF00FFFF));
            panel->SetSpeakerDisableImage(i, Fixture(L"magenta.png", 20, 20, 0xFFFF00FF));
        }
        ASSERT_TRUE(panel->Create());
        dialog.CLayerDialog::Invalidate(TRUE);
    }
};

// A speaker away from its home angle is drawn turned by the difference about its centre.
// What a sprite draws in each state, on white: its picture for the state, the normal one at
// 40 % when a disabled sprite has none, and its overlay through the luminance matrix
// (0.299 R + 0.587 G + 0.114 B) when disabled.
TEST(Sprite, ADisabledSpriteFadesItsPictureAndGreysItsOverlay)
{
    CLayerWnd owner;
    owner.Create(CRect(0, 0, 100, 100), nullptr, 0);
    const std::wstring red = Fixture(L"s-red.png", 40, 40, kRed);
    const std::wstring green = Fixture(L"s-green.png", 10, 10, kGreen);
    const std::wstring blue = Fixture(L"s-blue.png", 40, 40, kBlue);
    const Gdiplus::ARGB fadedRed = 0xFFFF9999;   // 0.4 of red over white
    const Gdiplus::ARGB greyGreen = 0xFF969696;  // 0.587 x 255 = 150 in every channel
    struct Case {
        const char* what;
        std::wstring disabledPicture;
        int state;
        Gdiplus::ARGB picture, overlay;
    };
    const Case cases[] = {
        {"normal", L"", CBaseObj::kStateNormal, kRed, kGreen},
        {"disabled without a picture of its own", L"", CBaseObj::kStateDisabled, fadedRed, greyGreen},
        {"disabled with its own picture", blue, CBaseObj::kStateDisabled, 0xFF9999FF, greyGreen},
    };
    for (const Case& c : cases) {
        CBaseObj sprite;
        sprite.Create(&owner, 1, POINT{50, 50});
        ASSERT_EQ(sprite.setSkinImages(red, L"", c.disabledPicture, L"", green, POINT{2, 2}), 1) << c.what;
        sprite.SetState(c.state);
        auto canvas = MakeCanvas(100, 100);
        {
            Gdiplus::Graphics g(canvas.get());
            g.Clear(Gdiplus::Color(0xFFFFFFFF));
            sprite.Draw(&g);
        }
        // The sprite covers (30, 30)-(70, 70); its overlay (32, 32)-(42, 42).
        EXPECT_TRUE(ArgbNear(PixelAt(canvas.get(), 60, 60), c.picture, 3)) << c.what;
        EXPECT_TRUE(ArgbNear(PixelAt(canvas.get(), 36, 36), c.overlay, 3)) << c.what;
    }
}

TEST_F(TwoToneSpeakerWindow, ASpeakerIsDrawnTurnedByItsAngleFromHome)
{
    EXPECT_EQ(dialog.Pixel(100, 23), kRed);  // at home, straight above the head: upright
    EXPECT_EQ(dialog.Pixel(100, 37), kGreen);
    panel->SetSpeakerPosition(kSpeakerC, 3.14159f, 1);  // half a turn: behind the head, upside down
    panel->Refresh();
    EXPECT_EQ(dialog.Pixel(100, 163), kGreen);
    EXPECT_EQ(dialog.Pixel(100, 177), kRed);
}

// The dragged speaker is drawn over the others; dropped, it takes its place in the order again.
TEST_F(TwoToneSpeakerWindow, TheDraggedSpeakerIsDrawnOnTop)
{
    const POINT right = panel->GetSpeakerCenter(kSpeakerR);
    panel->OnLButtonDown(0, CPoint(100, 30));
    ASSERT_EQ(panel->GetDraggedSpeaker(), kSpeakerC);
    panel->OnMouseMove(0, CPoint(right.x, right.y));
    const DWORD dragged = dialog.Pixel(right.x, right.y);
    EXPECT_TRUE(dragged == kRed || dragged == kGreen) << std::hex << dragged;
    panel->OnLButtonUp(0, CPoint(right.x, right.y));
    EXPECT_EQ(dialog.Pixel(right.x, right.y), 0xFF00FFFFu);
}

// Disabled, a speaker with a disabled picture shows that one (faded), the others their own;
// a room with a disabled picture shows it as it is.
TEST_F(TwoToneSpeakerWindow, DisabledSpeakersShowTheirDisabledPictures)
{
    panel->SetBarSkin(Fixture(L"roomoff.png", 180, 180, kYellow));
    const POINT right = panel->GetSpeakerCenter(kSpeakerR);
    panel->EnableWindow(FALSE, TRUE);
    const DWORD p = dialog.Pixel(right.x, right.y);
    EXPECT_GT((p >> 16) & 0xFF, ((p >> 8) & 0xFF) + 40) << std::hex << p;  // magenta, not cyan
    EXPECT_EQ(dialog.Pixel(60, 100), kYellow);
}

// Over the head the head answers (its tooltip), over a speaker the speaker, elsewhere the panel.
TEST_F(TwoToneSpeakerWindow, TheLayerUnderThePointerIsTheHeadASpeakerOrThePanel)
{
    EXPECT_EQ(panel->LayerFromPoint(CPoint(100, 100)), panel->GetSprite(kSpeakerHead));
    EXPECT_EQ(panel->LayerFromPoint(CPoint(100, 30)), panel->GetSprite(kSpeakerC));
    EXPECT_EQ(panel->LayerFromPoint(CPoint(60, 100)), panel);
}

TEST_F(SpeakerWindow, GroupDragTurnsAllButTheSubwoofer)
{
    panel->SetMode(kSpeakerModeGroupDrag);
    EXPECT_FALSE(panel->IsRotating());
    panel->OnLButtonDown(0, CPoint(100, 30));  // the centre speaker, at angle 0
    panel->OnMouseMove(0, CPoint(170, 100));   // a quarter turn clockwise
    ASSERT_EQ(handler->lastPositions.size(), 16U);
    for (int i = 0; i < kSpeakerCount; ++i) {
        const float expected =
            i == kSpeakerSw ? CPanelVirtualSpeaker::kHomeAngles[i] : CPanelVirtualSpeaker::kHomeAngles[i] + 1.570795f;
        EXPECT_NEAR(handler->lastPositions[static_cast<size_t>(i)], expected, 1e-3) << i;
    }
    panel->OnLButtonUp(0, CPoint(170, 100));
    // The subwoofer cannot be picked up in this mode.
    const POINT sub = panel->GetSpeakerCenter(kSpeakerSw);
    const size_t before = handler->CallCount();
    panel->OnLButtonDown(0, CPoint(sub.x, sub.y));
    panel->OnMouseMove(0, CPoint(100, 170));
    panel->OnLButtonUp(0, CPoint(100, 170));
    EXPECT_EQ(handler->CallCount(), before);
}

TEST_F(SpeakerWindow, TheWorkerTurnsStepByStepAndReversesWithoutRestarting)
{
    StepPacer pacer;
    panel->SetMode(kSpeakerModeTurnClockwise);
    ASSERT_TRUE(handler->WaitStep());  // the first step comes at once
    EXPECT_TRUE(panel->IsRotating());
    EXPECT_NEAR(panel->GetAngle(kSpeakerC), 0.035f, 1e-6);
    EXPECT_FLOAT_EQ(panel->GetAngle(kSpeakerSw), CPanelVirtualSpeaker::kHomeAngles[kSpeakerSw]);
    const DWORD worker = handler->workerThread;
    EXPECT_NE(worker, ::GetCurrentThreadId());
    pacer.Permit();
    ASSERT_TRUE(handler->WaitStep());
    EXPECT_NEAR(panel->GetAngle(kSpeakerC), 0.070f, 1e-6);
    panel->SetMode(kSpeakerModeTurnCounterClockwise);
    pacer.Permit();
    ASSERT_TRUE(handler->WaitStep());
    EXPECT_NEAR(panel->GetAngle(kSpeakerC), 0.035f, 1e-6);
    EXPECT_EQ(handler->workerThread, worker);  // the same worker
    {
        std::lock_guard<std::mutex> guard(handler->lock);
        ASSERT_EQ(handler->calls.size(), 6U);
        EXPECT_EQ(handler->calls[4], "angles");
        EXPECT_EQ(handler->calls[5], "rotated");
    }
    panel->SetMode(kSpeakerModeManual);
    EXPECT_FALSE(panel->IsRotating());
    const size_t calls = handler->CallCount();
    pacer.Permit(5);
    EXPECT_EQ(handler->CallCount(), calls);  // no call after the stop returned
}

TEST_F(SpeakerWindow, AWholeTurnPlusTwoDegreesWrapsToTwoDegrees)
{
    StepPacer pacer;
    panel->SetSpeakerPosition(kSpeakerL, 0, 1);
    panel->SetMode(kSpeakerModeTurnClockwise);
    for (int step = 1; step <= 181; ++step) {
        ASSERT_TRUE(handler->WaitStep()) << step;
        if (step < 181) pacer.Permit();
    }
    panel->SetMode(kSpeakerModeManual);
    EXPECT_NEAR(panel->GetAngle(kSpeakerL), 2 / 57.3, 1e-4);
    const float degrees = handler->lastPositions[kSpeakerL] * 57.3f;
    EXPECT_GE(degrees, -180);
    EXPECT_LT(degrees, 180);
}

TEST_F(SpeakerWindow, StartingAndStoppingRepeatedlyLeavesNoWorkerOrHandleBehind)
{
    StepPacer pacer;
    DWORD handlesBefore = 0, handlesAfter = 0;
    const BOOL counted = ::GetProcessHandleCount(::GetCurrentProcess(), &handlesBefore);
    for (int round = 0; round < 40; ++round) {
        panel->SetMode(round % 2 == 0 ? kSpeakerModeTurnClockwise : kSpeakerModeTurnCounterClockwise);
        ASSERT_TRUE(handler->WaitStep()) << round;
        panel->SetMode(round % 3 == 0 ? kSpeakerModeGroupDrag : kSpeakerModeManual);
        ASSERT_FALSE(panel->IsRotating()) << round;
    }
    if (counted && ::GetProcessHandleCount(::GetCurrentProcess(), &handlesAfter)) {
        EXPECT_LE(handlesAfter, handlesBefore + 2);
    }
    EXPECT_EQ(handler->CallCount(), 80U);
}

TEST_F(SpeakerWindow, AWorkerStuckInTheListenerOutlivesThePanelAndCallsNoMore)
{
    StepPacer pacer;
    handler->gate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    panel->SetMode(kSpeakerModeTurnClockwise);
    ASSERT_TRUE(PumpUntil([&] { return handler->CallCount() >= 2; }));  // inside the rotated call
    HANDLE worker = ::OpenThread(SYNCHRONIZE, FALSE, handler->workerThread);
    ASSERT_NE(worker, nullptr);
    pacer.workerStuck = true;
    panel->SetMode(kSpeakerModeManual);  // gives up waiting
    EXPECT_FALSE(panel->IsRotating());
    dialog.GetLayerPart()->RemoveChild(panel);
    panel->DestroyChildren();
    delete panel;  // the panel goes while the worker still runs
    panel = nullptr;
    pacer.Permit(3);
    ::SetEvent(handler->gate);
    EXPECT_EQ(::WaitForSingleObject(worker, kFailsafeMs), WAIT_OBJECT_0);
    ::CloseHandle(worker);
    ::CloseHandle(handler->gate);
    handler->gate = nullptr;
    EXPECT_EQ(handler->CallCount(), 2U);  // nothing after the stop
    pacer.workerStuck = false;
}

TEST_F(SpeakerWindow, ADisabledPanelDrawsFadedAndIgnoresClicks)
{
    panel->EnableWindow(FALSE, TRUE);
    const DWORD speaker = dialog.Pixel(100, 30);
    EXPECT_NE(speaker, kRed);
    EXPECT_NE(speaker, kBlue);
    // The room in grey: blue's luminance, 0.114 x 255 = 29, opaque.
    EXPECT_TRUE(ArgbNear(dialog.Pixel(60, 100), 0xFF1D1D1D, 2)) << std::hex << dialog.Pixel(60, 100);
    panel->OnLButtonDown(0, CPoint(100, 30));
    EXPECT_EQ(panel->GetDraggedSpeaker(), -1);
}

}  // namespace
