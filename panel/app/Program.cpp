// The control panel program: the application object does all the work.
#include "app/GlimmoraApp.h"
#include "app/ShellBindings.h"
#include "shell/GlimmoraDlg.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR, int nCmdShow)
{
    // theApp lives with the shell library; naming it here also brings it into the program.
    if (AfxGetApp() != &theApp) {
        return -1;
    }
    // The markup controller, the skinned messages and the main dialog come from the shell.
    InstallShellBindings(theApp.Bindings());
    const int exitCode = AfxWinMain(hInstance, hPrevInstance, ::GetCommandLineW(), nCmdShow);
    // A snapshot asked for by the environment and not written fails the run.
    return SnapshotExitCode(exitCode);
}
