/*
 * Tests CAppSettings against a fresh temporary folder: constructing it reads setting.ini from that
 * folder, Save writes the [Setting] section back, and the tests check the file through
 * GetPrivateProfileString rather than through the class. They cover the defaults on a missing
 * file, a save-and-reload round trip, empty strings leaving stored keys alone, bad values falling
 * back to the defaults, the 99-character cut, the locale-to-tag table and the tray handler firing
 * only on a change.
 */
#include <gtest/gtest.h>

#include "basetest/TempFolder.h"
#include "shell/AppSettings.h"

namespace {
// "<missing>" is returned when the key is absent, so a test can tell a key that was never written
// from one written empty; values longer than the 256-character buffer come back cut.
std::wstring ReadKey(const std::wstring& file, const wchar_t* key)
{
    wchar_t buffer[256] = {};
    ::GetPrivateProfileStringW(L"Setting", key, L"<missing>", buffer, 256, file.c_str());
    return buffer;
}

class SettingsTest : public testing::Test {
protected:
    // Each test gets its own folder, removed with the fixture, so no test sees another's
    // setting.ini.
    TempFolder folder{L"qyx_settings_test"};
    std::wstring File() const { return folder.Path() + L"setting.ini"; }
    // Replaces the whole file with the section header plus the body, so each body line must end in
    // CRLF and nothing from an earlier write remains.
    void WriteIni(const std::string& body) const { folder.Put(L"setting.ini", "[Setting]\r\n" + body); }
};
}  // namespace

TEST_F(SettingsTest, FreshMachineGivesTheDefaultsAndSaveWritesThem)
{
    CAppSettings settings(folder.Path());
    EXPECT_EQ(settings.FilePath(), File());
    EXPECT_EQ(settings.GetLanguage(), CAppSettings::DefaultLanguageTag());
    EXPECT_EQ(settings.GetSkin(), L"Glimmora");
    EXPECT_EQ(settings.GetAudioDevice(), L"");
    EXPECT_EQ(settings.GetLastAPOName(), L"");
    EXPECT_EQ(settings.UITransparent, 1);
    EXPECT_EQ(settings.SystemTray, 1);
    EXPECT_EQ(settings.WelcomeMsg, 1);
    EXPECT_EQ(settings.EncPrompt, 1);
    EXPECT_EQ(settings.MicInListenToDevice + settings.LineInListenToDevice + settings.AuxInListenToDevice, 0);
    EXPECT_EQ(settings.EQIndex + settings.QuarterEQIndex, 0);

    // Save runs before any key is read, so every check below sees the defaults as Save wrote them.
    settings.Save();
    for (const wchar_t* key : {L"UITransparent", L"SystemTray", L"WelcomeMsg", L"MicInListenToDevice",
                               L"LineInListenToDevice", L"AuxInListenToDevice", L"EQIndex", L"QuarterEQIndex"}) {
        EXPECT_NE(ReadKey(File(), key), L"<missing>") << testing::PrintToString(std::wstring(key));
    }
    EXPECT_EQ(ReadKey(File(), L"MultiLanguage"), CAppSettings::DefaultLanguageTag());
    EXPECT_EQ(ReadKey(File(), L"Skin"), L"Glimmora");
    EXPECT_EQ(ReadKey(File(), L"AudioDevice"), L"<missing>");  // empty strings are not written
    EXPECT_EQ(ReadKey(File(), L"LastAPOName"), L"<missing>");
}

TEST_F(SettingsTest, RoundTrip)
{
    {
        // The first object lives in its own scope, so the second one can only get these values by
        // reading the file again.
        CAppSettings settings(folder.Path());
        settings.AudioDevice = L"USB Headset";
        settings.AsioDriver = L"{ASIO}";
        settings.MultiLanguage = L"de-DE";
        settings.LastAPOName = L"SpeakerVol";
        settings.UITransparent = 35;
        settings.SystemTray = 0;
        settings.WelcomeMsg = 0;
        settings.MicInListenToDevice = 1;
        settings.AuxInListenToDevice = 1;
        settings.EQIndex = 7;
        // A negative index is stored and read back unchanged.
        settings.QuarterEQIndex = -2;
        settings.EncPrompt = 0;
        settings.Save();
    }
    CAppSettings again(folder.Path());
    EXPECT_EQ(again.AudioDevice, L"USB Headset");
    EXPECT_EQ(again.AsioDriver, L"{ASIO}");
    EXPECT_EQ(again.MultiLanguage, L"de-DE");
    EXPECT_EQ(again.LastAPOName, L"SpeakerVol");
    EXPECT_EQ(again.UITransparent, 35);
    EXPECT_EQ(again.SystemTray, 0);
    EXPECT_EQ(again.WelcomeMsg, 0);
    EXPECT_EQ(again.MicInListenToDevice, 1);
    // Never set above, so it keeps its default of 0.
    EXPECT_EQ(again.LineInListenToDevice, 0);
    EXPECT_EQ(again.AuxInListenToDevice, 1);
    EXPECT_EQ(again.EQIndex, 7);
    EXPECT_EQ(again.QuarterEQIndex, -2);
    EXPECT_EQ(again.EncPrompt, 1);  // not stored: every run starts with the prompt on
}

TEST_F(SettingsTest, EmptyStringsKeepWhatTheFileHolds)
{
    // The file exists before the constructor runs, so these values are what it loads.
    WriteIni("AudioDevice=Old Device\r\nLastAPOName=HeadPhoneVol\r\n");
    CAppSettings settings(folder.Path());
    EXPECT_EQ(settings.AudioDevice, L"Old Device");
    settings.AudioDevice.clear();
    settings.LastAPOName.clear();
    // Because empty strings are skipped on Save, clearing a field in memory never erases the value
    // already in the file.
    settings.Save();
    EXPECT_EQ(ReadKey(File(), L"AudioDevice"), L"Old Device");
    EXPECT_EQ(ReadKey(File(), L"LastAPOName"), L"HeadPhoneVol");
}

TEST_F(SettingsTest, BadValuesFallBackToTheDefaults)
{
    struct Case {
        const char* body;
        const wchar_t* language;  // nullptr: the system's default tag
        int transparency;
        int tray;
    };
    // UITransparent is accepted from 0 to 100 inclusive: 0 and 100 are kept, while 101 and -5 fall
    // back to 1. A language tag must match a known tag exactly, so a path or a lowercase tag gives
    // the default.
    const Case cases[] = {
        {"MultiLanguage=..\\..\\..\\Windows\r\n", nullptr, 1, 1},
        {"MultiLanguage=en-us\r\n", nullptr, 1, 1},  // tags match exactly
        {"MultiLanguage=\r\n", nullptr, 1, 1},       // empty keeps the default
        {"MultiLanguage=fr-FR\r\nUITransparent=100\r\n", L"fr-FR", 100, 1},
        {"UITransparent=0\r\n", nullptr, 0, 1},
        {"UITransparent=101\r\n", nullptr, 1, 1},
        {"UITransparent=-5\r\n", nullptr, 1, 1},
        {"SystemTray=abc\r\n", nullptr, 1, 0},  // not a number reads as 0
    };
    for (const Case& c : cases) {
        // Each case rewrites the file, so no key from an earlier case is still there.
        WriteIni(c.body);
        CAppSettings settings(folder.Path());
        EXPECT_EQ(settings.MultiLanguage, c.language != nullptr ? c.language : CAppSettings::DefaultLanguageTag())
            << c.body;
        EXPECT_EQ(settings.UITransparent, c.transparency) << c.body;
        EXPECT_EQ(settings.SystemTray, c.tray) << c.body;
    }
}

TEST_F(SettingsTest, LongValuesAreCutTo99Characters)
{
    // 150 characters in the file come back as 99.
    WriteIni("AudioDevice=" + std::string(150, 'x') + "\r\n");
    CAppSettings settings(folder.Path());
    EXPECT_EQ(settings.AudioDevice, std::wstring(99, L'x'));
}

TEST(SettingsLanguage, TagFromLocale)
{
    struct Case {
        LCID lcid;
        const wchar_t* tag;
    };
    // Several locales of one language can map to the same tag; 0x0C04 and 0x0415 are expected to
    // give en-US.
    const Case cases[] = {
        {0x0409, L"en-US"}, {0x0809, L"en-US"}, {0x0407, L"de-DE"}, {0x0C07, L"de-DE"},
        {0x0416, L"pt-PT"},                                                              // Portuguese (Brazil)
        {0x0816, L"pt-PT"}, {0x0404, L"zh-TW"}, {0x0804, L"zh-CN"}, {0x0C04, L"en-US"},  // Chinese (Hong Kong)
        {0x0401, L"ar-AE"}, {0x0406, L"da-DK"}, {0x040A, L"es-ES"}, {0x0C0A, L"es-ES"},
        {0x040C, L"fr-FR"}, {0x0410, L"it-IT"}, {0x0411, L"ja-JP"}, {0x0412, L"ko-KR"},
        {0x0413, L"nl-NL"}, {0x0419, L"ru-RU"}, {0x041D, L"sv-SE"}, {0x041E, L"th-TH"},
        {0x041F, L"tr-TR"}, {0x0421, L"id-ID"}, {0x0415, L"en-US"},
    };
    for (const Case& c : cases) {
        // The locale is printed in hex on failure, matching the table.
        EXPECT_EQ(CAppSettings::LanguageTagFromLocale(c.lcid), c.tag) << std::hex << c.lcid;
    }
}

TEST_F(SettingsTest, SetSystemTrayCallsTheHandlerOnlyOnAChange)
{
    CAppSettings settings(folder.Path());
    std::vector<int> calls;
    settings.SetTrayIconHandler([&](int on) { calls.push_back(on); });
    // SystemTray already defaults to 1, so this call must not reach the handler.
    settings.SetSystemTray(1);  // unchanged
    settings.SetSystemTray(0);
    EXPECT_EQ(settings.SystemTray, 0);
    settings.SetSystemTray(0);
    // Two calls with 0 give one handler call, because only the first one changes the value.
    EXPECT_EQ(calls, std::vector<int>{0});
    EXPECT_FALSE(folder.Exists(L"setting.ini"));  // the dialog saves, not this
}
