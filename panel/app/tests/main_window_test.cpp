// The program's main window as a user sees it: the program runs with the skin and language
// files beside it, saves its main window's back buffer and ends; the picture must show the
// title text, the master volume slider and the window buttons where the markup puts them.
#include <windows.h>
#include <gdiplus.h>
#include <shlobj.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "uitest/ui_test_support.h"

namespace {

using apptest::ProgramFolder;

// A safety net for a program that hangs, not a measure of its speed.
constexpr DWORD kProgramLimitMs = 120000;

// Runs the program until it ends by itself; its exit code, or -1 when it did not start or end.
// With errorOutput, what the program writes to its error output is returned there.
int RunProgram(const std::wstring& program, std::string* errorOutput = nullptr)
{
    STARTUPINFOW si{};
    si.cb = sizeof si;
    HANDLE error = INVALID_HANDLE_VALUE;
    static int runs = 0;
    const std::wstring errorFile = uitest::FixtureFolder() + L"program-errors-" + std::to_wstring(++runs) + L".txt";
    if (errorOutput != nullptr) {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        error =
            ::CreateFileW(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdError = error;
    }
    PROCESS_INFORMATION pi{};
    std::wstring commandLine = L"\"" + program + L"\"";
    const BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, errorOutput != nullptr,
                                          0, nullptr, nullptr, &si, &pi);
    if (error != INVALID_HANDLE_VALUE) ::CloseHandle(error);
    if (!started) return -1;
    const DWORD waited = ::WaitForSingleObject(pi.hProcess, kProgramLimitMs);
    DWORD code = 0;
    if (waited == WAIT_OBJECT_0) {
        ::GetExitCodeProcess(pi.hProcess, &code);
    } else {
        // Ended and gone before the next program starts, which would meet it as a first instance.
        ::TerminateProcess(pi.hProcess, 99);
        ::WaitForSingleObject(pi.hProcess, kProgramLimitMs);
    }
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    if (errorOutput != nullptr) {
        errorOutput->clear();
        HANDLE file = ::CreateFileW(errorFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        char buffer[4096];
        DWORD read = 0;
        while (file != INVALID_HANDLE_VALUE && ::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
            errorOutput->append(buffer, read);
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
        ::DeleteFileW(errorFile.c_str());
    }
    return waited == WAIT_OBJECT_0 ? static_cast<int>(code) : -1;
}

struct Rgb {
    int r, g, b;
};

// Pixels of the rectangle that pass the test.
int Count(Gdiplus::Bitmap* image, const RECT& rect, const std::function<bool(Rgb)>& test)
{
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const Gdiplus::ARGB p = uitest::PixelAt(image, x, y);
            count += test(Rgb{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                              static_cast<int>(p & 0xFF)})
                         ? 1
                         : 0;
        }
    return count;
}

bool Near(Rgb p, Rgb q, int tolerance)
{
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
}

// The skin's palette (tools/skingen).
constexpr Rgb kText{232, 237, 242};
constexpr Rgb kAccent{46, 196, 182};
constexpr Rgb kBar{58, 70, 88};

// Runs the program once, saving its main window's back buffer to the file; the exit code.
int RunForSnapshot(const std::wstring& png, std::string* errorOutput = nullptr)
{
    ::DeleteFileW(png.c_str());
    ::SetEnvironmentVariableW(L"QYX_PANEL_SNAPSHOT", png.c_str());
    ::SetEnvironmentVariableW(L"QYX_PANEL_SNAPSHOT_QUIT", L"1");
    const int code = RunProgram(ProgramFolder() + L"QyxKlenora.exe", errorOutput);
    ::SetEnvironmentVariableW(L"QYX_PANEL_SNAPSHOT", nullptr);
    ::SetEnvironmentVariableW(L"QYX_PANEL_SNAPSHOT_QUIT", nullptr);
    return code;
}

TEST(MainWindow, SnapshotShowsTheTitleTheVolumeSliderAndTheWindowButtons)
{
    const std::wstring png = uitest::FixtureFolder() + L"main-window.png";
    ASSERT_EQ(RunForSnapshot(png), 0);
    std::unique_ptr<Gdiplus::Bitmap> shot(new Gdiplus::Bitmap(png.c_str()));
    ASSERT_EQ(shot->GetLastStatus(), Gdiplus::Ok);
    ASSERT_EQ(shot->GetWidth(), 760u);
    ASSERT_EQ(shot->GetHeight(), 480u);

    // The header starts at (10, 10); the title text at (60, 16) in it, light on dark.
    const RECT title{70, 26, 370, 50};
    const int bright = Count(shot.get(), title, [](Rgb p) { return p.r > 150 && p.g > 150 && p.b > 150; });
    EXPECT_GT(bright, 60) << "no title text";
    EXPECT_LT(bright, 300 * 24 / 2) << "the title area is not text on the header";

    // The master volume slider at (524, 21), 126 x 14: its bar and its thumb.
    const RECT slider{534, 31, 660, 45};
    EXPECT_GT(Count(shot.get(), slider, [](Rgb p) { return Near(p, kBar, 12); }), 100) << "no slider bar";
    EXPECT_GT(Count(shot.get(), slider, [](Rgb p) { return Near(p, kText, 20); }), 20) << "no slider thumb";
    EXPECT_GT(Count(shot.get(), slider, [](Rgb p) { return Near(p, kAccent, 20); }), 10) << "no thumb ring";

    // The caption left of it, in the accent colour, and the minimise and close glyphs.
    EXPECT_GT(Count(shot.get(), RECT{414, 28, 494, 48}, [](Rgb p) { return Near(p, kAccent, 40); }), 30);
    for (const RECT& button : {RECT{670, 24, 698, 52}, RECT{708, 24, 736, 52}})
        EXPECT_GT(Count(shot.get(), button, [](Rgb p) { return Near(p, kText, 30); }), 15) << button.left;
}

// The program's exit code when a snapshot it was asked for is not written.
constexpr int kSnapshotNotWritten = 3;

// A snapshot that cannot be written fails the run and says why, rather than ending as if it
// had been written.
TEST(MainWindow, SnapshotThatCannotBeWrittenFailsTheRunAndSaysWhy)
{
    const std::wstring png = uitest::FixtureFolder() + L"no such folder\\main-window.png";
    std::string errors;
    EXPECT_EQ(RunForSnapshot(png, &errors), kSnapshotNotWritten);
    EXPECT_NE(errors.find("was not written"), std::string::npos) << errors;
    EXPECT_NE(errors.find("no such folder"), std::string::npos) << errors;
    EXPECT_NE(errors.find("could not save it"), std::string::npos) << errors;
}

// The main window of a running instance, found by the mark the program puts on it.
BOOL CALLBACK FindMarkedWindowOf(HWND hWnd, LPARAM lParam)
{
    auto* found = reinterpret_cast<std::pair<DWORD, HWND>*>(lParam);
    DWORD process = 0;
    ::GetWindowThreadProcessId(hWnd, &process);
    if (process != found->first || ::GetPropW(hWnd, L"Qyx Klenora.exe.MainWindow") == nullptr) return TRUE;
    found->second = hWnd;
    return FALSE;
}

// A start while another instance runs hands over to it and ends: asked for a snapshot, it has
// not written one and must say so.
TEST(MainWindow, SnapshotAskedOfASecondInstanceFailsTheRunAndSaysWhy)
{
    const std::wstring program = ProgramFolder() + L"QyxKlenora.exe";
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION first{};
    ASSERT_TRUE(::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                                 &first));
    std::pair<DWORD, HWND> window{first.dwProcessId, nullptr};
    const DWORD end = ::GetTickCount() + kProgramLimitMs;
    while (window.second == nullptr && static_cast<LONG>(end - ::GetTickCount()) > 0 &&
           ::WaitForSingleObject(first.hProcess, 50) == WAIT_TIMEOUT)
        ::EnumWindows(&FindMarkedWindowOf, reinterpret_cast<LPARAM>(&window));
    EXPECT_NE(window.second, nullptr) << "the first instance opened no main window";

    std::string errors;
    if (window.second != nullptr) {
        EXPECT_EQ(RunForSnapshot(uitest::FixtureFolder() + L"second.png", &errors), kSnapshotNotWritten);
        EXPECT_NE(errors.find("another instance of the program runs"), std::string::npos) << errors;
    }
    // The first instance goes with the test: the next program in this wine prefix starts alone.
    ::TerminateProcess(first.hProcess, 0);
    EXPECT_EQ(::WaitForSingleObject(first.hProcess, kProgramLimitMs), WAIT_OBJECT_0) << "the first instance stays";
    ::CloseHandle(first.hProcess);
    ::CloseHandle(first.hThread);
}

// The program's setting.ini in the common data folder; the language a run starts in.
std::wstring SettingsFile()
{
    wchar_t folder[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    return std::wstring(folder) + L"\\Qyx Klenora\\setting.ini";
}

// Runs the program once in a language and leaves setting.ini's language as it was.
std::unique_ptr<Gdiplus::Bitmap> SnapshotIn(const std::wstring& language, const std::wstring& name)
{
    const std::wstring ini = SettingsFile();
    wchar_t before[32] = {};
    ::GetPrivateProfileStringW(L"Setting", L"MultiLanguage", L"", before, 32, ini.c_str());
    ::WritePrivateProfileStringW(L"Setting", L"MultiLanguage", language.c_str(), ini.c_str());
    const std::wstring png = uitest::FixtureFolder() + name;
    const int code = RunForSnapshot(png);
    ::WritePrivateProfileStringW(L"Setting", L"MultiLanguage", before[0] ? before : nullptr, ini.c_str());
    if (code != 0) return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> shot(new Gdiplus::Bitmap(png.c_str()));
    return shot->GetLastStatus() == Gdiplus::Ok ? std::move(shot) : nullptr;
}

TEST(MainWindow, JapaneseAndArabicSnapshotsDrawTheirTexts)
{
    for (const wchar_t* language : {L"ja-JP", L"ar-AE"}) {
        SCOPED_TRACE(::testing::Message() << language);
        std::unique_ptr<Gdiplus::Bitmap> shot = SnapshotIn(language, std::wstring(language) + L".png");
        ASSERT_NE(shot, nullptr);
        // The title row and the device list's caption hold the language's text.
        EXPECT_GT(Count(shot.get(), RECT{70, 26, 370, 50}, [](Rgb p) { return p.r > 150 && p.g > 150 && p.b > 150; }),
                  60);
        EXPECT_GT(Count(shot.get(), RECT{20, 82, 200, 104}, [](Rgb p) { return Near(p, kAccent, 40); }), 20);
    }
}

// What the skin's face draws for a text, as the controls draw it: anti-aliased on a bitmap.
std::vector<Gdiplus::ARGB> Render(const std::wstring& text, INT style)
{
    constexpr int kWidth = 240, kHeight = 32;
    Gdiplus::Bitmap bitmap(kWidth, kHeight, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&bitmap);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    Gdiplus::FontFamily family(L"Tahoma");
    Gdiplus::Font font(&family, 12.0f, style, Gdiplus::UnitPoint);
    Gdiplus::SolidBrush brush(Gdiplus::Color(255, 255, 255, 255));
    graphics.DrawString(text.c_str(), -1, &font, Gdiplus::PointF(0, 0), &brush);
    std::vector<Gdiplus::ARGB> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(uitest::PixelAt(&bitmap, x, y));
    return pixels;
}

// Every language's name, in its own script, draws glyphs rather than the empty boxes of
// characters no font has (private-use characters give those boxes).
TEST(MainWindow, EveryLanguageNameDrawsInItsScript)
{
    for (const wchar_t* language :
         {L"da-DK", L"de-DE", L"en-US", L"es-ES", L"fr-FR", L"id-ID", L"it-IT", L"ja-JP", L"ko-KR", L"nl-NL", L"pt-PT",
          L"ru-RU", L"sv-SE", L"th-TH", L"tr-TR", L"zh-CN", L"zh-TW", L"ar-AE"}) {
        SCOPED_TRACE(::testing::Message() << language);
        const std::wstring name = apptest::LanguageText(language, L"LanguageDescription");
        ASSERT_FALSE(name.empty());
        const std::wstring boxes(name.size(), L'\xE000');
        for (INT style : {Gdiplus::FontStyleRegular, Gdiplus::FontStyleBold})
            EXPECT_TRUE(Render(name, style) != Render(boxes, style)) << "drawn as empty boxes, style " << style;
    }
}

// The device list of a product with 5.1 speakers, headphones, a microphone and a line input:
// four icons centred in the list, one of them selected and both default marks set.
const char kSpeakers51Scenario[] = R"([Endpoint Speaker]
Number=0
Type=1
Flow=0
State=1
Default=1
Channels=6
ChannelCounts=2,6

[Endpoint HeadPhone]
Number=1
Type=7
Flow=0
State=1

[Endpoint MicIn]
Number=2
Type=2
Flow=1
State=1
Default=1
Channels=1

[Endpoint LineIn]
Number=3
Type=3
Flow=1
State=1
)";

constexpr Rgb kAccentDim{31, 120, 112};

TEST(MainWindow, SnapshotOfA51SpeakerProductShowsItsDeviceIcons)
{
    const std::wstring folder = uitest::FixtureFolder();
    const std::wstring scenario = folder + L"speakers51.scenario";
    ::DeleteFileW((scenario + L".values").c_str());
    {
        HANDLE file = ::CreateFileW(scenario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(file, kSpeakers51Scenario, sizeof kSpeakers51Scenario - 1, &written, nullptr);
        ::CloseHandle(file);
    }
    const std::wstring png = folder + L"main-window-51.png";
    ::DeleteFileW(png.c_str());
    ::SetEnvironmentVariableW(L"TARVEX_SCENARIO", scenario.c_str());
    ::SetEnvironmentVariableW(L"QYX_PANEL_SNAPSHOT", png.c_str());
    ::SetEnvironmentVariableW(L"QYX_PANEL_SNAPSHOT_QUIT", L"1");
    const int code = RunProgram(ProgramFolder() + L"QyxKlenora.exe");
    ::SetEnvironmentVariableW(L"TARVEX_SCENARIO", nullptr);
    ::SetEnvironmentVariableW(L"QYX_PANEL_SNAPSHOT", nullptr);
    ::SetEnvironmentVariableW(L"QYX_PANEL_SNAPSHOT_QUIT", nullptr);
    ASSERT_EQ(code, 0);
    std::unique_ptr<Gdiplus::Bitmap> shot(new Gdiplus::Bitmap(png.c_str()));
    ASSERT_EQ(shot->GetLastStatus(), Gdiplus::Ok);

    // The icon list starts at (16, 128) and is 298 high; four panels one pitch (60) apart
    // are centred in it, each with its 48 x 48 icon at (4, 4) and its default mark at (164, 34).
    constexpr int kPitch = 60;
    const int firstTop = 128 + (298 - 4 * kPitch) / 2;
    const auto icon = [&](int index) {
        const int top = firstTop + index * kPitch + 4;
        return RECT{20, top, 68, top + 48};
    };
    const auto mark = [&](int index) {
        const int top = firstTop + index * kPitch + 34;
        return RECT{180, top, 200, top + 20};
    };
    // Four icons; the one whose page is shown is selected.
    int selected = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(Count(shot.get(), icon(i), [](Rgb p) { return Near(p, kText, 30); }), 40) << "no icon " << i;
        selected += Count(shot.get(), icon(i), [](Rgb p) { return Near(p, kAccentDim, 12); }) > 300 ? 1 : 0;
    }
    EXPECT_EQ(selected, 1);
    // Nothing below the four: the other endpoints are hidden.
    EXPECT_EQ(Count(shot.get(), icon(4), [](Rgb p) { return Near(p, kText, 30); }), 0);
    // Default marks: speakers (render) and microphone (capture) checked, the others not.
    const bool checked[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        const int accent = Count(shot.get(), mark(i), [](Rgb p) { return Near(p, kAccent, 20); });
        if (checked[i]) {
            EXPECT_GT(accent, 100) << "mark " << i;
        } else {
            EXPECT_LT(accent, 10) << "mark " << i;
        }
    }
}

}  // namespace
