// A speaker test stopped while a page listens to it, as a profile stops it before it writes.
// The page must hear of the end on the window's thread: told on the stop's worker, its repaint
// left the window's thread, which waits for that worker, blocked for good under wine.
#include "endpoint_pages_support.h"

#include "handlers/endpoint/SpeakerSettingHandler.h"
#include "shell/MainHandler.h"
#include "shell/SpeakerTestSequencer.h"
#include "uitest/ui_test_support.h"

using namespace pagestest;

namespace {

const std::wstring kProduct = EndpointSection(L"Speaker", 0) +
                              LR"(Default=1
Channels=8
ChannelCounts=2,4,6,8
Features=0x013860EE,0xC0,0x3
Capabilities=Surround71
)";

// A second click on a picture is taken only after the debounce delay.
constexpr DWORD kPastDebounceMs = 1000;

// Ends the program with a message when the stop and the next play have not finished in time:
// the fault it looks for leaves the window's thread blocked for good, where no wait of the test
// itself can end. It watches only that part, so a slow start of the page on a loaded machine
// does not count against it.
class Watchdog {
public:
    Watchdog() : m_done(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        m_thread = ::CreateThread(nullptr, 0, Watch, m_done, 0, nullptr);
    }
    ~Watchdog()
    {
        ::SetEvent(m_done);
        if (m_thread != nullptr) {
            ::WaitForSingleObject(m_thread, INFINITE);
            ::CloseHandle(m_thread);
        }
        ::CloseHandle(m_done);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static DWORD WINAPI Watch(LPVOID done)
    {
        if (::WaitForSingleObject(done, uitest::kFailsafeMs) == WAIT_OBJECT_0) return 0;
        // No heap here: the blocked thread may hold its lock.
        static const char message[] = "\nFAILED: the window's thread is blocked after the speaker test's stop\n";
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
        ::TerminateProcess(::GetCurrentProcess(), 1);
        return 1;
    }
    HANDLE m_done;
    HANDLE m_thread = nullptr;
};

struct SpeakerTestStopTest : PagesTest {
    void SetUp() override { Open(kProduct); }
    int LitPixels(const std::wstring& picture) const { return CountPixels(RectInWindow(picture), Accent); }
};

}  // namespace

TEST_F(SpeakerTestStopTest, AStopTellingTheListeningPageEndsAndTheNextPlayStarts)
{
    CSpeakerTestSequencer& test = main->GetSpeakerTest();
    auto* page = Page<CSpeakerSettingHandler>(L"SpeakerSetting");
    ASSERT_NE(page, nullptr);
    clock.Advance(kPastDebounceMs);
    Click(L"ImgRS");
    ASSERT_TRUE(test.IsPlaying());
    ASSERT_EQ(test.GetListener(), static_cast<ISoundPlayListener*>(page));
    ASSERT_EQ(Checked(L"ImgRS"), 1);
    const int litWhilePlaying = LitPixels(L"ImgRS");

    // What a profile does before it writes: every preview stops, the page keeps listening.
    Watchdog watchdog;
    const DWORD start = ::GetTickCount();
    main->StopActivePreviews();
    const DWORD waited = ::GetTickCount() - start;
    EXPECT_FALSE(test.IsStopWorkerRunning()) << "the stop worker was still running after " << waited << " ms";
    EXPECT_FALSE(test.IsPlaying());
    EXPECT_EQ(test.GetListener(), static_cast<ISoundPlayListener*>(page));
    // The page was told: the picture is no longer lit.
    EXPECT_EQ(Checked(L"ImgRS"), 0);
    uitest::PumpPending();
    EXPECT_LT(LitPixels(L"ImgRS"), litWhilePlaying) << "the stopped picture is still drawn lit";

    // The next play starts at once.
    clock.Advance(kPastDebounceMs);
    Click(L"ImgLS");
    EXPECT_TRUE(test.IsPlaying());
    EXPECT_EQ(Checked(L"ImgLS"), 1);
}
