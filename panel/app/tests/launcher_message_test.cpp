// The effect launcher that cannot be started: the shell answers 32 or less, and the user is
// told with the fixed message; a start it accepts tells nothing.
#include <string>

#include "basetest/TempFolder.h"
#include "shell/EffectLauncher.h"
#include "shell/MainHandler.h"
#include "shell_window_fixture.h"

using namespace shelltest;

namespace {

using LauncherMessageTest = ShellWindowTest;

}  // namespace

TEST_F(LauncherMessageTest, ALauncherTheShellDoesNotStartIsTold)
{
    auto* main = dynamic_cast<CMainHandler*>(dialog->GetHandler());
    ASSERT_NE(main, nullptr);
    // A skin without the message box: the box ends at once, leaving what it would have shown.
    TempFolder noSkin{L"qyx_launcher_no_skin"};
    App().skinFolder = noSkin.Path();
    const struct {
        INT_PTR result;
        bool told;
    } rows[] = {{0, true}, {2, true}, {32, true}, {33, false}, {42, false}};
    for (const auto& row : rows) {
        for (const wchar_t* panel : {L"NahimicAudioEffects", L"NahimicMicEffects"}) {
            SCOPED_TRACE(testing::Message() << row.result << " " << std::string(panel, panel + wcslen(panel)));
            theApp.SetLanguageString(L"Message_Text", L"");
            SetEffectLauncherFunction([&](const std::wstring&, const wchar_t*) { return row.result; });
            main->ShowSidePanel(panel, 0);
            SetEffectLauncherFunction(nullptr);
            EXPECT_EQ(theApp.GetLanguageString(L"Message_Text"), row.told ? L"Can't find Nahimic CPL." : L"");
        }
    }
}
