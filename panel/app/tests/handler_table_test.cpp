// The program's handler table: exact names, letter case, and the contained-text rows.
#include "app/HandlerTable.h"
#include "ui/Handler.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::wstring HandlerNameOf(const std::wstring& panel)
{
    const HandlerFactoryRow* row = FindHandlerFactoryRow(panel);
    return row != nullptr ? row->handlerName : L"<none>";
}

}  // namespace

TEST(HandlerFactory, TableHasEveryRowAndNoNameTwice)
{
    EXPECT_EQ(HandlerFactoryTable().size(), 85u);
    std::set<std::wstring> names;
    for (const HandlerFactoryRow& row : HandlerFactoryTable()) {
        for (const wchar_t* name : row.names)
            EXPECT_TRUE(names.insert(name).second) << name;
    }
}

TEST(HandlerFactory, NamesMatchExactlyOrByContainment)
{
    const struct {
        const wchar_t* panel;
        const wchar_t* handlerName;
    } cases[] = {
        {L"MainWindow", L"MainWindow"},
        {L"SpeakerQuarterVol", L"SpeakerVolHandler"},
        {L"DesktopMicVol", L"MicrophoneVolHandler"},
        {L"HeadPhoneHWEQ", L"SpeakerHWEQ"},
        {L"HeadsetQeltSurroundHeadphone", L"HeadPhoneQeltSurroundHeadPhoneHandler"},
        {L"DialogInfo", L"InfoHandler"},
        {L"DialogInfo_DetailWindow", L"InfoDetailHandler"},
        {L"DialogMessageBox", L""},
        {L"SpeakerQeltSmartVolume", L"QeltSmartVolHandler"},
        {L"MicInAGC", L"AGCHandler"},
        {L"AGCQeltSmartVolume", L"QeltSmartVolHandler"},  // row 66 before row 70
        {L"HeadPhoneQeltDynamicBassAGC", L"QeltDynamicBassHandler"},
        // Letter case, a trailing blank and unknown names match nothing.
        {L"mainwindow", L"<none>"},
        {L"SpeakerVol ", L"<none>"},
        {L"HeadsetQeltSurroundHeadPhone", L"<none>"},
        {L"agc", L"<none>"},
        {L"", L"<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HandlerNameOf(c.panel), c.handlerName) << c.panel;
}

TEST(HandlerFactory, UnknownNamesAndClassesNotInTheProgramGiveNoHandler)
{
    EXPECT_EQ(CreateHandler(L"NoSuchPanel"), nullptr);
    for (const HandlerFactoryRow& row : HandlerFactoryTable()) {
        if (row.create == nullptr) {
            EXPECT_EQ(CreateHandler(row.names.front()), nullptr) << row.names.front();
        }
    }
}

TEST(HandlerFactory, EveryClassInTheProgramCarriesItsRowsHandlerName)
{
    int made = 0;
    for (const HandlerFactoryRow& row : HandlerFactoryTable()) {
        if (row.create == nullptr) continue;
        IHandler* handler = CreateHandler(row.names.front());
        ASSERT_NE(handler, nullptr) << row.names.front();
        EXPECT_EQ(handler->GetHandlerName(), row.handlerName) << row.names.front();
        handler->Release();
        ++made;
    }
    // The popups at least: message box, welcome, ENC prompt, information and its detail window.
    EXPECT_GE(made, 5);
}
