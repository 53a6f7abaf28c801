#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <vector>
#include <utility>

#include "basetest/TempFolder.h"
#include "app/GlimmoraApp.h"

namespace {
using Entries = std::initializer_list<std::pair<const char*, const char*>>;

// Emits one sys:String element per pair, in the given order; keys and values are pasted in without
// XML escaping, so callers pass only plain text.
std::string Xaml(Entries entries)
{
    std::string text =
        "<ResourceDictionary xmlns:x=\"http://schemas.microsoft.com/winfx/2006/xaml\" "
        "xmlns:sys=\"clr-namespace:System;assembly=mscorlib\">\n";
    for (const auto& [key, value] : entries) {
        text += std::string("  <sys:String x:Key=\"") + key + "\">" + value + "</sys:String>\n";
    }
    return text + "</ResourceDictionary>\n";
}

class LanguageTest : public testing::Test {
protected:
    // The folders are assigned before LoadSettings, so every test starts from folders it alone
    // owns.
    void SetUp() override
    {
        theApp.ApplicationFolder = app.Path();
        theApp.DataFolder = data.Path();
        theApp.LoadSettings();
    }
    // For example, tag en-US and file Main.xaml give lang\en-US\Main.xaml under the app folder.
    void WriteLanguage(const std::wstring& tag, const std::wstring& file, Entries entries) const
    {
        app.Put(L"lang\\" + tag + L"\\" + file, Xaml(entries));
    }

    TempFolder app{L"qyx_language_app"};
    TempFolder data{L"qyx_language_data"};
};
}  // namespace

// The common.xaml of every tag is read first, then the chosen tag's files, and a later read
// overwrites an earlier one. ml_Shared is en then ar, so it ends as "ar common"; ml_Only_En is en
// then fr's Main.xaml, so it ends as "fr".
TEST_F(LanguageTest, ChosenLanguageFilesWinOverEveryCommonFile)
{
    WriteLanguage(L"en-US", L"common.xaml",
                  {{"LanguageName", "en-US"}, {"ml_Shared", "en common"}, {"ml_Only_En", "en"}});
    WriteLanguage(L"ar-AE", L"common.xaml", {{"ml_Shared", "ar common"}});
    WriteLanguage(L"fr-FR", L"common.xaml", {{"LanguageName", "fr-FR"}, {"LanguageDescription", "Français"}});
    WriteLanguage(L"fr-FR", L"Main.xaml", {{"ml_Main_Title", "Titre"}, {"ml_Only_En", "fr"}});

    ASSERT_TRUE(theApp.LoadLanguage(L"fr-FR"));
    EXPECT_EQ(theApp.GetLanguageString(L"ml_Shared"), L"ar common");  // last common file in table order
    EXPECT_EQ(theApp.GetLanguageString(L"ml_Only_En"), L"fr");        // the chosen folder is read last
    EXPECT_EQ(theApp.GetLanguageString(L"ml_Main_Title"), L"Titre");
    EXPECT_EQ(theApp.GetLanguageString(L"LanguageName"), L"fr-FR");
    EXPECT_EQ(theApp.GetLanguageString(L"fr-FR"), L"Français");  // description under the language name
    // The description is stored only under the language's name, not under its own key.
    EXPECT_EQ(theApp.GetLanguageString(L"LanguageDescription"), L"");
    EXPECT_EQ(theApp.GetSettings()->MultiLanguage, CAppSettings::DefaultLanguageTag());  // untouched: no fall-back
}

// An absent folder, a path that climbs out of lang, an unknown tag and an empty tag all fall back
// to de-DE, the only tag with files.
TEST_F(LanguageTest, MissingFolderFallsBackToTheFirstTagWithFilesAndStoresIt)
{
    WriteLanguage(L"de-DE", L"Main.xaml", {{"ml_Main_Title", "Titel"}});
    for (const wchar_t* tag : {L"fr-FR", L"..\\..\\somewhere", L"xx-XX", L""}) {
        // This is reset on each pass, so the stored fall-back is seen anew every time.
        theApp.GetSettings()->MultiLanguage = L"en-US";
        ASSERT_TRUE(theApp.LoadLanguage(tag)) << testing::PrintToString(std::wstring(tag));
        EXPECT_EQ(theApp.GetLanguageString(L"ml_Main_Title"), L"Titel");
        EXPECT_EQ(theApp.GetSettings()->MultiLanguage, L"de-DE");
    }
}

// Only sys:String elements whose single attribute is a non-empty x:Key and which have non-empty
// text are kept. Hidden files, malformed files and directories are passed over.
TEST_F(LanguageTest, EntryRulesAndSkippedFiles)
{
    app.Put(L"lang\\en-US\\Main.xaml",
            "<ResourceDictionary xmlns:x=\"x\" xmlns:sys=\"s\">\n"
            "  <sys:String x:Key=\"ml_Good\">good</sys:String>\n"
            "  <sys:String Other=\"1\" x:Key=\"ml_SecondAttribute\">skipped</sys:String>\n"
            "  <String x:Key=\"ml_WrongElement\">skipped</String>\n"
            "  <sys:String x:Key=\"\">empty key</sys:String>\n"
            "  <sys:String x:Key=\"ml_EmptyText\"></sys:String>\n"
            "</ResourceDictionary>\n");
    WriteLanguage(L"en-US", L".hidden.xaml", {{"ml_Hidden", "must not be read"}});
    WriteLanguage(L"en-US", L"Broken.xaml", {{"ml_Broken", "x"}});
    // The file written above is replaced here by a truncated document.
    app.Put(L"lang\\en-US\\Broken.xaml", "<ResourceDictionary><sys:String x:Key=\"ml_Broken\">");
    app.Put(L"lang\\en-US\\Folder.xaml\\inner.txt", "a directory named like a language file");

    ASSERT_TRUE(theApp.LoadLanguage(L"en-US"));
    EXPECT_EQ(theApp.GetLanguageString(L"ml_Good"), L"good");
    for (const wchar_t* key : {L"ml_SecondAttribute", L"ml_WrongElement", L"", L"ml_EmptyText", L"ml_Hidden"}) {
        EXPECT_EQ(theApp.GetLanguageString(key), L"") << testing::PrintToString(std::wstring(key));
    }
}

TEST_F(LanguageTest, NoLanguageFilesAtAll)
{
    app.Put(L"lang\\en-US\\readme.txt", "no xaml here");
    theApp.SetLanguageString(L"ml_Stale", L"from before");
    // A folder holding no .xaml file makes the load fail.
    EXPECT_FALSE(theApp.LoadLanguage(L"en-US"));
    EXPECT_EQ(theApp.GetLanguageString(L"ml_Stale"), L"");  // the table is rebuilt from scratch
}

TEST_F(LanguageTest, SwitchingLanguagesRebuildsTheTable)
{
    WriteLanguage(L"en-US", L"Main.xaml", {{"ml_Main_Title", "Title"}, {"ml_EnglishOnly", "only"}});
    // The UTF-8 bytes are closed off in their own literal, because a \x escape would otherwise
    // swallow the hex digit 'e' that follows.
    WriteLanguage(L"de-DE", L"Main.xaml",
                  {{"ml_Main_Title",
                    "Schlie\xC3\x9F"
                    "en"}});
    ASSERT_TRUE(theApp.LoadLanguage(L"en-US"));
    EXPECT_EQ(TranslateText(L"ml_Main_Title"), L"Title");
    ASSERT_TRUE(theApp.LoadLanguage(L"de-DE"));
    EXPECT_EQ(TranslateText(L"ml_Main_Title"), L"Schlie\u00DFen");
    EXPECT_EQ(theApp.GetLanguageString(L"ml_EnglishOnly"), L"");
}

// TranslateText returns the value of a known key and its input unchanged otherwise; lookups are
// case-sensitive, since ML_C misses ml_C.
TEST_F(LanguageTest, TranslateTextAndKeyLookup)
{
    WriteLanguage(L"en-US", L"Main.xaml", {{"ml_B", "same"}, {"ml_A", "same"}, {"ml_C", "other"}});
    ASSERT_TRUE(theApp.LoadLanguage(L"en-US"));
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    const Case cases[] = {
        {L"ml_C", L"other"}, {L"ml_Missing", L"ml_Missing"},  // the key stays visible
        {L"ML_C", L"ML_C"},  {L"ml", L"ml"},
        {L"", L""},          {L"plain text", L"plain text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranslateText(c.in), c.out) << testing::PrintToString(std::wstring(c.in));
    }
    // ml_A and ml_B share a value, and the smaller key is returned.
    EXPECT_EQ(theApp.FindLanguageKey(L"same"), L"ml_A");  // the smaller key
    EXPECT_EQ(theApp.FindLanguageKey(L"nowhere"), L"");
    theApp.SetLanguageString(L"ml_C", L"changed");
    EXPECT_EQ(theApp.GetLanguageString(L"ml_C"), L"changed");
}

// A relative path is appended to SkinFolder, a path with a drive stays as given, and an empty one
// stays empty.
TEST(SkinPath, ResolvedAgainstTheSkinFolder)
{
    theApp.SkinFolder = L"C:\\App\\Skin\\Glimmora\\";
    EXPECT_EQ(ResolveSkinPath(L"Main\\SystemTray.ico"), L"C:\\App\\Skin\\Glimmora\\Main\\SystemTray.ico");
    EXPECT_EQ(ResolveSkinPath(L"D:\\x.png"), L"D:\\x.png");
    EXPECT_EQ(ResolveSkinPath(L""), L"");
    EXPECT_EQ(ResolveSkinPath(L"a"), L"C:\\App\\Skin\\Glimmora\\a");
}

// Loads the language files shipped beside the test executable. The five keys must all be present
// in en-US, and de-DE must have the same set.
TEST(ShippedLanguages, EveryLanguageHasTheSameKeysAndNamesItsFolder)
{
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // The +1 keeps the trailing backslash of the executable's folder.
    theApp.ApplicationFolder = folder.substr(0, folder.find_last_of(L'\\') + 1);

    std::map<std::wstring, std::vector<std::wstring>> keysByTag;
    for (const wchar_t* tag : {L"en-US", L"de-DE"}) {
        ASSERT_TRUE(theApp.LoadLanguage(tag));
        EXPECT_EQ(theApp.GetLanguageString(L"LanguageName"), tag);
        EXPECT_NE(theApp.GetLanguageString(tag), L"");  // its description
        EXPECT_NE(theApp.GetLanguageString(L"ml_Main_Title"), L"");
        auto& keys = keysByTag[tag];
        for (const wchar_t* key : {L"ml_Main_Title", L"ml_Main_Info", L"ml_Main_DeviceNotExist",
                                   L"ml_Main_DeviceJackEmpty", L"ml_Main_TrayMenu_SystemTray"}) {
            if (!theApp.GetLanguageString(key).empty()) {
                keys.push_back(key);
            }
        }
    }
    EXPECT_EQ(keysByTag[L"en-US"].size(), 5u);
    EXPECT_EQ(keysByTag[L"en-US"], keysByTag[L"de-DE"]);
}
