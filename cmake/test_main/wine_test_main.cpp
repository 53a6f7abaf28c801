// The main of the windows test programs. wine reaps a process whose last thread has ended by
// killing it, and on a loaded machine that may come while the C runtime and the Unix libraries
// (Mesa's among them) still wind down: the runner then sees a killed process instead of the
// program's result. So the result is also written, before it is returned, to the file the runner
// names in QYX_EXIT_STATUS_FILE.
#include <windows.h>

#include <cstdio>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

void WriteExitStatus(int status)
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"QYX_EXIT_STATUS_FILE", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    if (FILE* file = ::_wfopen(path, L"wb")) {
        std::fprintf(file, "%d\n", status);
        std::fclose(file);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    const int status = RUN_ALL_TESTS();
    WriteExitStatus(status);
    return status;
}
