#include <gtest/gtest.h>

#include "app/GlimmoraApp.h"

TEST(CommandLine, ArgumentsSetTheirBitsOnlyWhenExact)
{
    struct Case {
        const wchar_t* commandLine;
        DWORD flags;
    };
    const Case cases[] = {
        {L"QyxKlenora.exe", 0},
        {L"QyxKlenora.exe /d", 1},
        {L"QyxKlenora.exe /h", 2},
        {L"QyxKlenora.exe /u", 4},
        {L"QyxKlenora.exe /q", 8},
        {L"QyxKlenora.exe /i", 16},
        {L"QyxKlenora.exe /h /u", 6},
        {L"QyxKlenora.exe /q /i", 24},
        {L"QyxKlenora.exe /d /h /u /q /i", 31},
        {L"QyxKlenora.exe /D", 0},   // case-sensitive
        {L"QyxKlenora.exe -d", 0},   // only the slash form
        {L"QyxKlenora.exe /dh", 0},  // whole arguments only
        {L"QyxKlenora.exe \"/d \"", 0},
        {L"QyxKlenora.exe other /q x", 8},  // other arguments are ignored
        {L"/d", 0},                         // the program name is never an argument
    };
    for (const Case& c : cases) {
        theApp.SetCommandFlags(0xFFFF);  // rebuilt from scratch every time
        theApp.SetCommandLine(c.commandLine);
        theApp.ParseCommandLine();
        EXPECT_EQ(theApp.GetCommandFlags(), c.flags) << testing::PrintToString(std::wstring(c.commandLine));
    }
}
