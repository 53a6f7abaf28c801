// The virtual-speaker pages as a user meets them: the program's skin and handler table in the
// main window, against the configuration-library stand-in through the real DLL boundary. The
// room panel's turning worker is paced by the test, one step at a time, so nothing waits for
// the clock.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/HandlerTable.h"
#include "app_test_support.h"
#include "base/Resource.h"
#include "basetest/FakeClock.h"
#include "basetest/TempFolder.h"
#include "device/DriverInstance.h"
#include "device/SpeakerShifterBlock.h"
#include "handlers/effects/VirtualHandler.h"
#include "handlers/effects/VirtualSpeakerUnits.h"
#include "handlers/effects/VirtualV2Handler.h"
#include "markup/NmlController.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "shell/GlimmoraDlg.h"
#include "shell/MainHandler.h"
#include "ui/PanelVirtualSpeaker.h"
#include "ui/SkinButton.h"
#include "ui/SkinCtrl.h"
#include "uitest/ui_test_support.h"
#include "devicetest/StandInLibrary.h"
#include "sidepaneltest/ShellWindow.h"
#include "devicetest/StandInScenario.h"

using devicetest::EndpointSection;

namespace {

// What the main handler was told, and on which thread.
struct SettingChange {
    std::wstring key;
    int refresh;
    DWORD thread;
};

class RecordingMainHandler : public CMainHandler {
public:
    void OnSettingChanged(const wchar_t* key, int nRefresh) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            changes.push_back({key != nullptr ? key : L"", nRefresh, ::GetCurrentThreadId()});
        }
        CMainHandler::OnSettingChanged(key, nRefresh);
    }
    std::vector<SettingChange> Changes()
    {
        std::lock_guard<std::mutex> guard(lock);
        return changes;
    }
    void ClearChanges()
    {
        std::lock_guard<std::mutex> guard(lock);
        changes.clear();
    }

private:
    std::mutex lock;
    std::vector<SettingChange> changes;
};

struct PagesApp : CNullAppServices, IMarkupHost {
    IDriverInstance* driver = nullptr;
    CAppSettings* settings = nullptr;
    std::map<std::wstring, std::wstring> language{{L"ml_Virtual_Title", L"Virtual speakers"},
                                                  {L"ml_Jack_VirtualV2", L"Speaker placement"}};
    IDriverInstance* GetDriver() const override { return driver; }
    CAppSettings* GetSettings() const override { return settings; }
    std::wstring GetSkinFolder() const override { return apptest::ProgramFolder() + L"Skin\\Glimmora\\"; }
    std::wstring GetLanguageString(const std::wstring& key) const override
    {
        const auto it = language.find(key);
        return it != language.end() ? it->second : std::wstring();
    }
    std::wstring TranslateText(const std::wstring& text) const override
    {
        const auto it = language.find(text);
        return it != language.end() ? it->second : text;
    }
    IHandler* CreateHandler(const std::wstring& name) override
    {
        if (name == L"MainWindow") return new RecordingMainHandler;
        return ::CreateHandler(name);
    }
};
PagesApp g_app;

// Hands the turning worker one step at a time.
class StepPacer : public ISpeakerRotationPacer {
public:
    StepPacer()
        : m_steps(::CreateSemaphoreW(nullptr, 0, 100, nullptr)),
          m_resting(::CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {}
    ~StepPacer()
    {
        ::CloseHandle(m_steps);
        ::CloseHandle(m_resting);
    }
    BOOL WaitForNextStep(HANDLE hStopEvent, DWORD) override
    {
        ::SetEvent(m_resting);
        HANDLE handles[2] = {hStopEvent, m_steps};
        return ::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
    }
    BOOL WaitForWorkerEnd(HANDLE hDoneEvent, DWORD dwLimitMs) override
    {
        return ::WaitForSingleObject(hDoneEvent, dwLimitMs) == WAIT_OBJECT_0;
    }
    void Step() { ::ReleaseSemaphore(m_steps, 1, nullptr); }
    // The worker took its step (listener calls included) and waits for the next one. The
    // limit only ends a broken test.
    bool AwaitRest() { return ::WaitForSingleObject(m_resting, uitest::kFailsafeMs) == WAIT_OBJECT_0; }

private:
    HANDLE m_steps;
    HANDLE m_resting;
};

template <typename T>
T Bind(HMODULE library, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

constexpr int HeadPhone = 7;
constexpr int Speaker = 1;
constexpr int AllSpeakers = 8;

// Teal of the room's ring and of the speakers (the skin's accent colours).
bool Tealish(int r, int g, int b) { return g > r + 40 && b > r + 30; }

struct VirtualPageTest : sidepaneltest::MainDialogFixture {
    VirtualPageTest() : MainDialogFixture(L"qyx_virtual_pages") {}

    HMODULE library = nullptr;
    RecordingMainHandler* recorder = nullptr;
    StepPacer pacer;
    decltype(&TarvexTestInjectFailure) injectFailure = nullptr;
    decltype(&TarvexTestGetCallCount) callCount = nullptr;
    decltype(&TarvexTestGetCall) getCall = nullptr;
    decltype(&TarvexTestClearCallLog) clearCalls = nullptr;

    virtual const wchar_t* Scenario() const { return nullptr; }

    void SetUp() override
    {
        LoadProduct(Scenario());
        if (HasFatalFailure()) return;
        library = standIn.Module();
        injectFailure = Bind<decltype(&TarvexTestInjectFailure)>(library, "TarvexTestInjectFailure");
        callCount = Bind<decltype(&TarvexTestGetCallCount)>(library, "TarvexTestGetCallCount");
        getCall = Bind<decltype(&TarvexTestGetCall)>(library, "TarvexTestGetCall");
        clearCalls = Bind<decltype(&TarvexTestClearCallLog)>(library, "TarvexTestClearCallLog");
        settings->WelcomeMsg = 0;  // no modal popup in the way
        g_app.driver = driver;
        g_app.settings = settings.get();
        SetSpeakerRotationPacer(&pacer);
        OpenMainDialog(g_app, g_app);
        if (HasFatalFailure()) return;
        recorder = dynamic_cast<RecordingMainHandler*>(main);
        ASSERT_NE(recorder, nullptr);
    }

    void TearDown() override
    {
        sidepaneltest::DestroyMainDialog(dialog);
        uitest::PumpPending();
        SetSpeakerRotationPacer(nullptr);
        sidepaneltest::UninstallShell(controller);
        standIn.Unload();
    }

    CVirtualPageHandler* Open(const wchar_t* name)
    {
        main->ShowSidePanel(name, 0);
        auto* object = dynamic_cast<CxSkinObject*>(main->GetSidePanel());
        return object != nullptr ? dynamic_cast<CVirtualPageHandler*>(object->GetHandler()) : nullptr;
    }
    CPanelVirtualSpeaker* Room(CVirtualPageHandler* page)
    {
        return dynamic_cast<CPanelVirtualSpeaker*>(page->FindControl(L"PanelVSRoom"));
    }

    int Int(int type, const wchar_t* key)
    {
        INT32 value = -12345;
        if (driver->GetPropertyByType(type, key, &value, 0, 0, nullptr, 0, 0, 0, 0) != 0) return -12345;
        return value;
    }
    void SetInt(int type, const wchar_t* key, int value)
    {
        const INT32 v = value;
        ASSERT_EQ(driver->SetPropertyByType(type, key, &v, 0, 0, nullptr, 0, 0), 0) << key;
    }
    int Distance(int dB) { return GetSpeakerShiftDistance(dB); }

    // The property sets in the call log, by name.
    std::vector<std::wstring> Sets()
    {
        std::vector<std::wstring> names;
        for (int i = 0, n = callCount(); i < n; ++i) {
            TvxCallRecord record{};
            if (getCall(i, &record) == 0 && record.Function == TVX_CALL_PROPERTY_CONTROL && record.Set) {
                names.push_back(record.Name);
            }
        }
        return names;
    }
    int CountSets(const std::wstring& name)
    {
        const auto sets = Sets();
        return static_cast<int>(std::count(sets.begin(), sets.end(), name));
    }
    int CountSetsEndingWith(const std::wstring& ending)
    {
        int count = 0;
        for (const std::wstring& name : Sets()) {
            count +=
                name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
        }
        return count;
    }
    std::vector<SettingChange> ChangesOf(const std::wstring& key)
    {
        std::vector<SettingChange> found;
        for (const SettingChange& change : recorder->Changes()) {
            if (change.key == key) found.push_back(change);
        }
        return found;
    }

    // Pixels of a control's rectangle in the main window's back buffer that pass the test.
    int CountPixels(CLayerWnd* layer, const std::function<bool(int, int, int)>& test)
    {
        dialog->GetLayerPart()->Invalidate(FALSE);
        uitest::PumpPending();
        RECT rect{};
        layer->GetRectInHost(&rect);
        return apptest::CountPixels(*dialog, rect, test);
    }
};

const wchar_t* const AngleKeys[AllSpeakers] = {L"SS_C_ANGLE",  L"SS_LF_ANGLE", L"SS_LB_ANGLE", L"SS_LS_ANGLE",
                                               L"SS_RF_ANGLE", L"SS_RB_ANGLE", L"SS_RS_ANGLE", L"SS_LFE_ANGLE"};
const wchar_t* const DistanceKeys[AllSpeakers] = {L"SS_C_DIST",  L"SS_LF_DIST", L"SS_LB_DIST", L"SS_LS_DIST",
                                                  L"SS_RF_DIST", L"SS_RB_DIST", L"SS_RS_DIST", L"SS_LFE_DIST"};

}  // namespace

TEST_F(VirtualPageTest, EveryVirtualPageOpensWithItsHandlerAndShowsTheRoom)
{
    // The title is the text of the jack menu's entry that opens the page.
    const wchar_t* const virtualSpeakers = L"Virtual speakers";
    const wchar_t* const placement = L"Speaker placement";
    struct Page {
        const wchar_t* panel;
        const wchar_t* handler;
        int type;
        const wchar_t* title;
    };
    const Page pages[] = {
        {L"SpeakerVirtual", L"SpeakerVirtualHandler", 1, virtualSpeakers},
        {L"SpeakerVirtualV2", L"SpeakerVirtualV2Handler", 1, placement},
        {L"SpeakerQuarterVirtual", L"SpeakerQuarterVirtualHandler", 12, virtualSpeakers},
        {L"SpeakerQuarterVirtualV2", L"SpeakerQuarterVirtualV2Handler", 12, placement},
        {L"HeadPhoneVirtual", L"HeadPhoneVirtualHandler", 7, virtualSpeakers},
        {L"HeadPhoneVirtualV2", L"HeadPhoneVirtualV2Handler", 7, placement},
        {L"HeadsetVirtual", L"HeadsetVirtualHandler", 13, virtualSpeakers},
        {L"SPDIFOutVirtual", L"SPDIFOutVirtualHandler", 4, virtualSpeakers},
    };
    for (const Page& page : pages) {
        CVirtualPageHandler* handler = Open(page.panel);
        ASSERT_NE(handler, nullptr) << page.panel;
        EXPECT_EQ(handler->GetHandlerName(), page.handler);
        EXPECT_EQ(handler->GetEndpointType(), page.type) << page.panel;
        EXPECT_TRUE(handler->KeepPanelLoaded());
        CPanelVirtualSpeaker* room = Room(handler);
        ASSERT_NE(room, nullptr) << page.panel;
        // The room is drawn, and so is the page title.
        EXPECT_GT(CountPixels(room, [](int r, int g, int b) { return r + g + b > 60; }), 5000) << page.panel;
        CxSkinCtrl* title = handler->FindControl(L"VirtualTitle");
        ASSERT_NE(title, nullptr) << page.panel;
        EXPECT_EQ(title->GetText(), page.title) << page.panel;
        EXPECT_GT(CountPixels(title, apptest::LightText), 30) << page.panel;
    }
    // The first-generation pages never write the block, the second never the per-speaker keys.
    EXPECT_EQ(dynamic_cast<CVirtualV2Handler*>(Open(L"SpeakerQuarterVirtualV2")), nullptr);
}

TEST_F(VirtualPageTest, SwitchingTheEffectOnLightsTheRoomAndTellsTheMainHandler)
{
    CVirtualPageHandler* page = Open(L"HeadPhoneVirtual");
    ASSERT_NE(page, nullptr);
    CPanelVirtualSpeaker* room = Room(page);
    // Unset switch: the page counts as off, the room is drawn grey.
    EXPECT_FALSE(room->IsEnabled(FALSE));
    EXPECT_EQ(CountPixels(room, Tealish), 0);

    recorder->ClearChanges();
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    EXPECT_EQ(Int(HeadPhone, L"Enable_SS_LFX"), 1);
    EXPECT_TRUE(room->IsEnabled(FALSE));
    EXPECT_GT(CountPixels(room, Tealish), 200);
    const auto told = ChangesOf(L"Enable_SS_LFX");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].refresh, 1);

    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    EXPECT_EQ(Int(HeadPhone, L"Enable_SS_LFX"), 0);
    EXPECT_EQ(CountPixels(room, Tealish), 0);
}

TEST_F(VirtualPageTest, DraggedSpeakersWrapTheirAnglesAndKeepTheirDistance)
{
    CVirtualPageHandler* page = Open(L"HeadPhoneVirtual");
    ASSERT_NE(page, nullptr);
    struct Case {
        float radians;
        float distance;
        int degrees;
        int units;
    };
    const Case cases[] = {
        {3.14159274f, 1.0f, -180, 50}, {-3.14159274f, 0.8f, -180, 40}, {3.3f, 0.6f, -171, 30},
        {-3.3f, 0.5f, 171, 25},        {0.7853975f, 0.38f, 45, 19},    {0.1f, 0.1f, 5, 19},  // no nearer than 19
    };
    for (const Case& c : cases) {
        recorder->ClearChanges();
        EXPECT_EQ(page->OnSpeakerMoved(1, c.radians, c.distance, 1), 1);
        EXPECT_EQ(Int(HeadPhone, L"SS_LF_ANGLE"), c.degrees) << c.radians;
        EXPECT_EQ(Int(HeadPhone, L"SS_LF_DIST"), c.units) << c.distance;
        // The distance's level through the driver's query, shown beside the bar.
        EXPECT_EQ(page->FindControl(L"LF_dB")->GetText(), std::to_wstring(GetSpeakerShiftLevel(c.units)));
        const auto told = ChangesOf(L"SS_LF_DIST");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].refresh, 0);
    }

    // A drag with the mouse goes the same way: the angle the panel shows is the one written.
    CPanelVirtualSpeaker* room = Room(page);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    page->OnButtonClicked(L"Manual");
    const POINT from = room->GetSpeakerCenter(4);  // front right
    RECT ring = room->GetRingRect();
    const CPoint to((ring.left + ring.right) / 2 - 20, ring.bottom - 10);  // behind, to the left
    RECT inRoom{};
    room->GetRectInHost(&inRoom);
    room->OnLButtonDown(MK_LBUTTON, CPoint(from.x, from.y));
    room->OnMouseMove(MK_LBUTTON, to);
    room->OnLButtonUp(0, to);
    const int angle = Int(HeadPhone, L"SS_RF_ANGLE");
    EXPECT_EQ(angle, RadiansToDriverDegrees(room->GetAngle(4)));
    EXPECT_GE(angle, -180);
    EXPECT_LE(angle, -150);
    EXPECT_EQ(Int(HeadPhone, L"SS_RF_DIST"), PanelToDriverDistance(room->GetDistance(4)));
}

TEST_F(VirtualPageTest, LevelStepsMoveEverySpeakerThatIsNotAtALimit)
{
    CVirtualPageHandler* page = Open(L"HeadPhoneVirtual");
    ASSERT_NE(page, nullptr);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    page->OnButtonClicked(L"Reset");
    for (int row = 0; row < AllSpeakers; ++row) {
        EXPECT_EQ(Int(HeadPhone, DistanceKeys[row]), Distance(-4)) << row;
    }
    EXPECT_EQ(page->FindControl(L"RS_dB")->GetText(), L"-4");
    EXPECT_GT(CountPixels(page->FindControl(L"RS_dB"), apptest::LightText), 10);  // and drawn
    EXPECT_EQ(Int(HeadPhone, L"SS_LF_ANGLE"), -45);
    EXPECT_EQ(Int(HeadPhone, L"SS_LFE_ANGLE"), 15);

    // The subwoofer at the top: the seven others rise by 1 dB.
    SetInt(HeadPhone, L"SS_LFE_DIST", Distance(4));
    clearCalls();
    recorder->ClearChanges();
    page->OnButtonClicked(L"BtnAdddB");
    EXPECT_EQ(Int(HeadPhone, L"SS_LFE_DIST"), Distance(4));
    EXPECT_EQ(Int(HeadPhone, L"SS_C_DIST"), Distance(-3));
    EXPECT_EQ(CountSetsEndingWith(L"_DIST"), 7);
    EXPECT_EQ(ChangesOf(L"SS_LFE_DIST").size(), 0u);
    EXPECT_EQ(ChangesOf(L"SS_C_DIST").size(), 1u);
    EXPECT_EQ(page->FindControl(L"C_dB")->GetText(), L"-3");

    // Everyone at the top: nothing is written and nobody is told.
    for (const wchar_t* key : DistanceKeys)
        SetInt(HeadPhone, key, Distance(4));
    clearCalls();
    recorder->ClearChanges();
    page->OnButtonClicked(L"BtnAdddB");
    EXPECT_TRUE(Sets().empty());
    EXPECT_TRUE(recorder->Changes().empty());

    // The page's own writes leave it unmodified; a distance changed outside does not.
    EXPECT_FALSE(page->IsModified());
    auto setValue = Bind<decltype(&TarvexTestSetValue)>(library, "TarvexTestSetValue");
    ASSERT_EQ(setValue(1, L"SS_RB_DIST", 0, L"50"), 0);
    EXPECT_TRUE(page->IsModified());
}

TEST_F(VirtualPageTest, AFailedDistanceQueryNeverWritesADistance)
{
    CVirtualPageHandler* page = Open(L"HeadPhoneVirtual");
    ASSERT_NE(page, nullptr);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    for (const wchar_t* key : DistanceKeys)
        SetInt(HeadPhone, key, 45);
    injectFailure(TVX_CALL_PROPERTY_CONTROL, L"GetSpeakerShiftDistanceByDB", -1, 0, 299, -1);
    clearCalls();
    page->OnButtonClicked(L"Reset");
    page->OnButtonClicked(L"BtnSubdB");
    EXPECT_EQ(CountSetsEndingWith(L"_DIST"), 0);
    EXPECT_EQ(CountSetsEndingWith(L"_ANGLE"), AllSpeakers);  // the reset's angles still go
    for (const wchar_t* key : DistanceKeys)
        EXPECT_EQ(Int(HeadPhone, key), 45) << key;

    // The factory values of a device that cannot answer: the switch and angles, no distances.
    driver->SetPropertyByType(HeadPhone, L"Enable_SS_LFX", nullptr, 1, 0, nullptr, 0, 0);
    clearCalls();
    CVirtualHandler::ApplyDefaults(HeadPhone);
    EXPECT_EQ(CountSetsEndingWith(L"_DIST"), 0);
}

TEST_F(VirtualPageTest, TurningWritesTheAnglesAndTellsTheMainHandlerOnTheUiThread)
{
    CVirtualPageHandler* page = Open(L"HeadPhoneVirtual");
    ASSERT_NE(page, nullptr);
    CPanelVirtualSpeaker* room = Room(page);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    recorder->ClearChanges();
    page->OnButtonClicked(L"Clockwise");
    EXPECT_EQ(Int(HeadPhone, L"__Clockwise"), 1);
    ASSERT_TRUE(room->IsRotating());
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(pacer.AwaitRest());
        // Written by the worker, by endpoint type, as the panel shows them.
        for (int row = 0; row < AllSpeakers; ++row) {
            const int angle = Int(HeadPhone, AngleKeys[row]);
            EXPECT_EQ(angle, RadiansToDriverDegrees(room->GetAngle(row))) << row;
            EXPECT_GE(angle, -180);
            EXPECT_LE(angle, 179);
        }
        // Told only once the UI thread takes its messages.
        for (const SettingChange& change : recorder->Changes())
            EXPECT_EQ(change.thread, ::GetCurrentThreadId());
        uitest::PumpPending();
        EXPECT_EQ(ChangesOf(L"SS_LF_ANGLE").size(), static_cast<size_t>(step + 1));
        pacer.Step();
    }
    ASSERT_TRUE(pacer.AwaitRest());
    uitest::PumpPending();
    for (const SettingChange& change : recorder->Changes())
        EXPECT_EQ(change.thread, ::GetCurrentThreadId());
    EXPECT_EQ(ChangesOf(L"SS_RS_ANGLE").size(), 4u);

    // The running direction clicked again stops the turning and stores manual.
    page->OnButtonClicked(L"Clockwise");
    EXPECT_FALSE(room->IsRotating());
    EXPECT_EQ(room->GetMode(), static_cast<UINT>(kSpeakerModeManual));
    EXPECT_EQ(Int(HeadPhone, L"__Manual"), 1);
    EXPECT_EQ(Int(HeadPhone, L"__Clockwise"), 0);
}

TEST_F(VirtualPageTest, TurningEndsWithThePageAndNeverCallsBackAfterIt)
{
    CVirtualPageHandler* page = Open(L"HeadPhoneVirtual");
    ASSERT_NE(page, nullptr);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    page->OnButtonClicked(L"CounterClockwise");
    ASSERT_TRUE(pacer.AwaitRest());

    // Another page shows: this one is kept and goes on turning.
    Open(L"HeadPhoneVirtualV2");
    EXPECT_EQ(main->GetCachedPanelCount(), 1u);
    pacer.Step();
    ASSERT_TRUE(pacer.AwaitRest());

    // The kept page goes: its worker ends before the handler does, and nothing calls back.
    main->ClearPanelCache();
    uitest::PumpPending();
    clearCalls();
    recorder->ClearChanges();
    pacer.Step();
    uitest::PumpPending();
    EXPECT_EQ(CountSetsEndingWith(L"_ANGLE"), 0);
    EXPECT_TRUE(recorder->Changes().empty());

    // Opened again, the stored direction turns it again.
    page = Open(L"HeadPhoneVirtual");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Room(page)->IsRotating());
    EXPECT_EQ(Room(page)->GetMode(), static_cast<UINT>(kSpeakerModeTurnCounterClockwise));
    ASSERT_TRUE(pacer.AwaitRest());

    // Closing the page stops the turning but keeps the direction; profile work stores manual.
    main->ShowSidePanel(L"HeadPhoneVirtualV2", 1);
    EXPECT_EQ(Int(HeadPhone, L"__CounterClockwise"), 1);
    page = Open(L"HeadPhoneVirtual");
    ASSERT_TRUE(Room(page)->IsRotating());
    ASSERT_TRUE(pacer.AwaitRest());
    main->StopActivePreviews();
    EXPECT_FALSE(Room(page)->IsRotating());
    EXPECT_EQ(Int(HeadPhone, L"__Manual"), 1);
    EXPECT_EQ(Int(HeadPhone, L"__CounterClockwise"), 0);
}

// Profile work stops a kept page's turning too, but leaves its stored direction: shown
// again, it turns again.
TEST_F(VirtualPageTest, ProfileWorkStopsAKeptPageButKeepsItsDirection)
{
    CVirtualPageHandler* page = Open(L"HeadPhoneVirtual");
    ASSERT_NE(page, nullptr);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    page->OnButtonClicked(L"Clockwise");
    ASSERT_TRUE(pacer.AwaitRest());
    CPanelVirtualSpeaker* room = Room(page);
    Open(L"HeadPhoneVirtualV2");
    ASSERT_EQ(main->GetCachedPanelCount(), 1u);
    ASSERT_TRUE(room->IsRotating());

    main->StopActivePreviews();
    EXPECT_FALSE(room->IsRotating());
    EXPECT_EQ(Int(HeadPhone, L"__Clockwise"), 1);
    EXPECT_EQ(Int(HeadPhone, L"__Manual"), 0);

    page = Open(L"HeadPhoneVirtual");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Room(page)->IsRotating());
    EXPECT_EQ(Room(page)->GetMode(), static_cast<UINT>(kSpeakerModeTurnClockwise));
    ASSERT_TRUE(pacer.AwaitRest());
}

// The stored rotation of a switched-off page: turning together is set on the panel (which the
// switch keeps disabled), a stored direction waits for the effect to come on.
TEST_F(VirtualPageTest, ASwitchedOffPageKeepsTurningTogetherButNoDirection)
{
    const struct {
        const wchar_t* stored;
        UINT mode;
    } cases[] = {{L"__WiseArround", kSpeakerModeGroupDrag}, {L"__Clockwise", kSpeakerModeManual}};
    for (const auto& c : cases) {
        for (const wchar_t* key : {L"__WiseArround", L"__Clockwise", L"__CounterClockwise", L"__Manual"})
            SetInt(HeadPhone, key, std::wstring(key) == c.stored ? 1 : 0);
        SetInt(HeadPhone, L"Enable_SS_LFX", 0);
        CVirtualPageHandler* page = Open(L"HeadPhoneVirtual");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Room(page)->GetMode(), c.mode) << c.stored;
        EXPECT_FALSE(Room(page)->IsEnabled(FALSE));
        EXPECT_FALSE(Room(page)->IsRotating());
        Open(L"HeadPhoneVol");
    }
}

// Reset during an automatic turn stops it for good, then puts every speaker back.
TEST_F(VirtualPageTest, ResetStopsTheTurnAndStoresManual)
{
    CVirtualPageHandler* page = Open(L"HeadPhoneVirtual");
    ASSERT_NE(page, nullptr);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    page->OnButtonClicked(L"Clockwise");
    ASSERT_TRUE(pacer.AwaitRest());
    ASSERT_TRUE(Room(page)->IsRotating());
    page->OnButtonClicked(L"Reset");
    EXPECT_FALSE(Room(page)->IsRotating());
    EXPECT_EQ(Int(HeadPhone, L"__Manual"), 1);
    EXPECT_EQ(Int(HeadPhone, L"__Clockwise"), 0);
    EXPECT_EQ(Int(HeadPhone, L"SS_LF_ANGLE"), -45);
    auto* manual = dynamic_cast<IxSkinButton*>(page->FindControl(L"Manual"));
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->GetCheck(), 1);
}

// While the room turns, its angles are its own: an angle changed elsewhere does not refill
// the page, a distance does, and the turning room takes it at once.
TEST_F(VirtualPageTest, WhileTurningOnlyDistancesChangedElsewhereCount)
{
    CVirtualPageHandler* page = Open(L"HeadPhoneVirtual");
    ASSERT_NE(page, nullptr);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    page->OnButtonClicked(L"Clockwise");
    ASSERT_TRUE(pacer.AwaitRest());
    auto setValue = Bind<decltype(&TarvexTestSetValue)>(library, "TarvexTestSetValue");
    ASSERT_EQ(setValue(1, L"SS_C_ANGLE", 0, L"77"), 0);
    EXPECT_FALSE(page->IsModified());
    ASSERT_EQ(setValue(1, L"SS_RB_DIST", 0, L"50"), 0);
    EXPECT_TRUE(page->IsModified());
    EXPECT_FLOAT_EQ(Room(page)->GetDistance(5), 50 * 0.02f);
    page->OnButtonClicked(L"Manual");
    EXPECT_FALSE(Room(page)->IsRotating());
}

// Switching the effect off takes channel copy with it only on a two-channel output whose
// surround-headphone effect is off (the eight-channel case is below, on a product that has
// the effect on its speakers).
TEST_F(VirtualPageTest, SwitchingOffEndsChannelCopyOnlyOnAStereoOutputWithoutSurround)
{
    const struct {
        const wchar_t* panel;
        int type;
        int surround;
        int copyAfter;
    } cases[] = {{L"HeadPhoneVirtual", HeadPhone, 0, 0}, {L"HeadPhoneVirtual", HeadPhone, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.panel) + L" surround " + std::to_wstring(c.surround));
        CVirtualPageHandler* page = Open(c.panel);
        ASSERT_NE(page, nullptr);
        SetInt(c.type, L"Enable_SS_LFX", 1);
        if (c.surround != 0) SetInt(c.type, L"Enable_VESKOR_HPSPK_LFX", c.surround);
        SetInt(c.type, L"Enable_Channel_COPY_LFX", 1);
        page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
        ASSERT_EQ(Int(c.type, L"Enable_SS_LFX"), 0);
        EXPECT_EQ(Int(c.type, L"Enable_Channel_COPY_LFX"), c.copyAfter);
        Open(L"HeadPhoneVol");
    }
}

// Channel copy switched on at the speaker page switches Neo:PC off; switched off, it leaves
// Neo:PC alone.
TEST_F(VirtualPageTest, ChannelCopyOnTurnsNeoPCOff)
{
    CVirtualPageHandler* page = Open(L"SpeakerVirtual");
    ASSERT_NE(page, nullptr);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    ASSERT_TRUE(page->FindControl(L"ChannelCopy")->IsVisible());
    SetInt(Speaker, L"Enable_Channel_COPY_LFX", 0);
    SetInt(Speaker, L"Enable_NEOPC_LFX", 1);
    page->OnButtonClicked(L"ChannelCopy");
    EXPECT_EQ(Int(Speaker, L"Enable_Channel_COPY_LFX"), 1);
    EXPECT_EQ(Int(Speaker, L"Enable_NEOPC_LFX"), 0);
    SetInt(Speaker, L"Enable_NEOPC_LFX", 1);
    page->OnButtonClicked(L"ChannelCopy");
    EXPECT_EQ(Int(Speaker, L"Enable_Channel_COPY_LFX"), 0);
    EXPECT_EQ(Int(Speaker, L"Enable_NEOPC_LFX"), 1);
}

namespace {

// The product with both virtual-speaker effects and channel copy on its speaker output.
const std::wstring SecondPageScenario = EndpointSection(L"Speaker", 0) +
                                        LR"(Default=1
Channels=8
ChannelCounts=2,6,8
Features=0x01000081,0,0
Capabilities=Surround71

)" + EndpointSection(L"HeadPhone", 1) + LR"(Features=0x1,0,0
)";

struct SecondPageTest : VirtualPageTest {
    const wchar_t* Scenario() const override { return SecondPageScenario.c_str(); }

    SpeakerShifterBlock Block()
    {
        SpeakerShifterBlock block = {};
        EXPECT_EQ(
            driver->GetPropertyByType(Speaker, SpeakerShifterProperty, &block, 4, sizeof block, nullptr, 0, 0, 0, 0),
            0);
        return block;
    }
    void SetBlock(const SpeakerShifterBlock& block)
    {
        ASSERT_EQ(driver->SetPropertyByType(Speaker, SpeakerShifterProperty, &block, 4, sizeof block, nullptr, 0, 0),
                  0);
    }
};

// Speaker rows (the panel's order) to their pair of the block.
const int PairOfRow[AllSpeakers] = {ShifterPair::Centre,    ShifterPair::FrontLeft,  ShifterPair::BackLeft,
                                    ShifterPair::SideLeft,  ShifterPair::FrontRight, ShifterPair::BackRight,
                                    ShifterPair::SideRight, ShifterPair::Subwoofer};

}  // namespace

TEST_F(SecondPageTest, AnUnreadableBlockIsNeverWritten)
{
    CVirtualPageHandler* page = Open(L"SpeakerVirtualV2");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Room(page)->IsEnabled(FALSE));
    clearCalls();
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    page->OnButtonClicked(L"Reset");
    page->OnSpeakerMoved(1, 1.0f, 0.7f, 1);
    EXPECT_EQ(CountSets(SpeakerShifterProperty), 0);
}

TEST_F(SecondPageTest, DragTurnAndStepsMapToTheSeventeenWordBlock)
{
    CVirtualV2Handler::ApplyDefaults(Speaker);
    const int d4 = Distance(-4);
    {
        const SpeakerShifterBlock block = Block();
        const int32_t expected[ShifterBlockWords] = {0,  d4, -30, d4,   30, d4,  -150, d4, 150,
                                                     d4, 0,  d4,  -100, d4, 100, d4,   15};
        for (int i = 0; i < ShifterBlockWords; ++i)
            EXPECT_EQ(ShifterWord(block, i), expected[i]) << i;
    }
    CVirtualPageHandler* page = Open(L"SpeakerVirtualV2");
    ASSERT_NE(page, nullptr);
    CPanelVirtualSpeaker* room = Room(page);
    recorder->ClearChanges();
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    EXPECT_EQ(Block().enable, 1);
    EXPECT_TRUE(room->IsEnabled(FALSE));
    ASSERT_EQ(ChangesOf(SpeakerShifterProperty).size(), 1u);
    EXPECT_EQ(ChangesOf(SpeakerShifterProperty)[0].refresh, 1);
    EXPECT_FALSE(page->IsModified());

    // A drag writes its pair only; the subwoofer is pair 7, front left pair 0.
    page->OnSpeakerMoved(1, 3.3f, 0.1f, 1);
    SpeakerShifterBlock block = Block();
    EXPECT_EQ(block.pairs[ShifterPair::FrontLeft].distance, 19);
    EXPECT_EQ(block.pairs[ShifterPair::FrontLeft].angle, -171);
    EXPECT_EQ(block.pairs[ShifterPair::FrontRight].angle, 30);
    EXPECT_EQ(block.enable, 1);

    // One level step: the subwoofer at the top stays, the block is written once.
    block.pairs[ShifterPair::Subwoofer].distance = Distance(4);
    SetBlock(block);
    clearCalls();
    page->OnButtonClicked(L"BtnAdddB");
    EXPECT_EQ(CountSets(SpeakerShifterProperty), 1);
    block = Block();
    EXPECT_EQ(block.pairs[ShifterPair::Subwoofer].distance, Distance(4));
    EXPECT_EQ(block.pairs[ShifterPair::BackLeft].distance, Distance(-3));

    // Turning: one block per step, angles as the panel shows them, eight posted notifications.
    recorder->ClearChanges();
    page->OnButtonClicked(L"Clockwise");
    ASSERT_TRUE(pacer.AwaitRest());
    block = Block();
    for (int row = 0; row < AllSpeakers; ++row) {
        EXPECT_EQ(block.pairs[PairOfRow[row]].angle, RadiansToDriverDegrees(room->GetAngle(row))) << row;
    }
    EXPECT_EQ(block.pairs[ShifterPair::Subwoofer].angle, 15);  // the subwoofer does not turn
    EXPECT_EQ(block.pairs[ShifterPair::BackLeft].distance, Distance(-3));
    EXPECT_TRUE(ChangesOf(SpeakerShifterProperty).empty());
    uitest::PumpPending();
    const auto told = ChangesOf(SpeakerShifterProperty);
    ASSERT_EQ(told.size(), 8u);
    for (const SettingChange& change : told)
        EXPECT_EQ(change.thread, ::GetCurrentThreadId());
    EXPECT_FALSE(page->IsModified());
    page->OnButtonClicked(L"Manual");
    EXPECT_FALSE(room->IsRotating());

    // Changed outside the page: the page sees it.
    block.pairs[ShifterPair::Centre].angle = 7;
    const std::wstring text = [&] {
        std::wstring words;
        for (int i = 0; i < ShifterBlockWords; ++i)
            words += (i ? L"," : L"") + std::to_wstring(ShifterWord(block, i));
        return words;
    }();
    auto setValue = Bind<decltype(&TarvexTestSetValue)>(library, "TarvexTestSetValue");
    ASSERT_EQ(setValue(0, SpeakerShifterProperty, 0, text.c_str()), 0);
    EXPECT_TRUE(page->IsModified());
}

TEST_F(SecondPageTest, ChannelCopyGoesOffWithTheEffectAndComesBackWithIt)
{
    CVirtualV2Handler::ApplyDefaults(Speaker);
    CVirtualPageHandler* page = Open(L"SpeakerVirtualV2");
    ASSERT_NE(page, nullptr);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    page->OnButtonClicked(L"ChannelCopy");
    EXPECT_EQ(Int(Speaker, L"Enable_Channel_COPY_LFX"), 1);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    EXPECT_EQ(Block().enable, 0);
    EXPECT_EQ(Int(Speaker, L"Enable_Channel_COPY_LFX"), 0);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    EXPECT_EQ(Int(Speaker, L"Enable_Channel_COPY_LFX"), 1);
}

TEST_F(SecondPageTest, FactoryBlockWithoutADistanceAnswerIsTheStandardLayout)
{
    injectFailure(TVX_CALL_PROPERTY_CONTROL, L"GetSpeakerShiftDistanceByDB", -1, 0, 299, -1);
    CVirtualV2Handler::ApplyDefaults(Speaker);
    const SpeakerShifterBlock block = Block();
    EXPECT_EQ(memcmp(&block, &DefaultShifterBlock, sizeof block), 0);

    // A level step the driver cannot convert leaves the block as it is.
    CVirtualPageHandler* page = Open(L"SpeakerVirtualV2");
    ASSERT_NE(page, nullptr);
    clearCalls();
    page->OnButtonClicked(L"BtnSubdB");
    EXPECT_EQ(CountSets(SpeakerShifterProperty), 0);
}

namespace {

// The speaker output with the second effect only, as the library's own product has it.
const std::wstring ShifterOnlyScenario = EndpointSection(L"Speaker", 0) +
                                         LR"(Default=1
Channels=8
ChannelCounts=2,6,8
Features=0x01000080,0,0
Capabilities=Surround71
)";

struct ShifterOnlyTest : SecondPageTest {
    const wchar_t* Scenario() const override { return ShifterOnlyScenario.c_str(); }
};

}  // namespace

// The level buttons of the second effect's page act on a device without the first effect:
// the driver converts levels for either.
TEST_F(ShifterOnlyTest, TheLevelButtonsStepTheLevelsShown)
{
    CVirtualV2Handler::ApplyDefaults(Speaker);
    CVirtualPageHandler* page = Open(L"SpeakerVirtualV2");
    ASSERT_NE(page, nullptr);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    ASSERT_EQ(Block().enable, 1);
    page->OnButtonClicked(L"Reset");
    EXPECT_EQ(page->FindControl(L"C_dB")->GetText(), L"-4");
    for (const auto& step : {std::pair<const wchar_t*, const wchar_t*>{L"BtnAdddB", L"-3"}, {L"BtnSubdB", L"-4"}}) {
        clearCalls();
        page->OnButtonClicked(step.first);
        EXPECT_EQ(CountSets(SpeakerShifterProperty), 1) << "the step wrote nothing";
        EXPECT_EQ(page->FindControl(L"C_dB")->GetText(), step.second);
        EXPECT_GT(CountPixels(page->FindControl(L"C_dB"), apptest::LightText), 10);
    }
}

TEST_F(SecondPageTest, SwitchingTheFirstEffectOffKeepsChannelCopyOnAnEightChannelOutput)
{
    CVirtualPageHandler* page = Open(L"SpeakerVirtual");
    ASSERT_NE(page, nullptr);
    SetInt(Speaker, L"Enable_SS_LFX", 1);
    SetInt(Speaker, L"Enable_Channel_COPY_LFX", 1);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    ASSERT_EQ(Int(Speaker, L"Enable_SS_LFX"), 0);
    EXPECT_EQ(Int(Speaker, L"Enable_Channel_COPY_LFX"), 1);
}

// Reset on the second page: every pair back to its angle and the -4 dB distance in one block
// write, the switch untouched, the main handler told for each angle and each distance.
TEST_F(SecondPageTest, ResetPutsTheLayoutBackInOneBlock)
{
    CVirtualV2Handler::ApplyDefaults(Speaker);
    CVirtualPageHandler* page = Open(L"SpeakerVirtualV2");
    ASSERT_NE(page, nullptr);
    page->OnButtonClicked(L"BtnEnableSpeakerVirtual");
    page->OnSpeakerMoved(1, 1.0f, 0.5f, 1);
    page->OnSpeakerMoved(3, -2.0f, 0.9f, 1);
    ASSERT_NE(Block().pairs[ShifterPair::FrontLeft].angle, -30);
    clearCalls();
    recorder->ClearChanges();
    page->OnButtonClicked(L"Reset");
    EXPECT_EQ(CountSets(SpeakerShifterProperty), 1);
    EXPECT_EQ(ChangesOf(SpeakerShifterProperty).size(), 16u);
    const SpeakerShifterBlock block = Block();
    EXPECT_EQ(block.enable, 1);
    const int32_t angles[AllSpeakers] = {0, -30, -150, -100, 30, 150, 100, 15};
    for (int row = 0; row < AllSpeakers; ++row) {
        EXPECT_EQ(block.pairs[PairOfRow[row]].angle, angles[row]) << row;
        EXPECT_EQ(block.pairs[PairOfRow[row]].distance, Distance(-4)) << row;
    }
}
