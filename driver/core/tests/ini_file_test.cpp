/*
 * Checks how CIniFile imports a settings file from the SystemRoot folder into the device's
 * Settings registry key, and the ParseKeyLine tokenizer it uses. The Import helper follows the
 * device object's order (Prepare, ReadVersion, OpenDeviceSection, ImportAll), stops at the first
 * failure and keeps the chosen section name. Stored reads back the bytes that landed in the
 * registry. The tests cover which line in the [DOVRAN] index selects a section, which sections are
 * imported, how values become registry bytes and types, and the length limits.
 */
#include "IniFile.h"

#include "AdapterBedTest.h"
#include "SettingsStore.h"

namespace {

// AdapterTestBed's default hardware id, so DOVRAN lines built on it name the plugged device.
constexpr const char* kId = "USB\\VID_0D8C&PID_0014&REV_0100";

class IniFileTest : public AdapterBedTest {
protected:
    void TearDown() override
    {
        // Removes the files the test put under SystemRoot, so the next test starts with none.
        kmodel::ClearSystemRootFiles();
        AdapterBedTest::TearDown();
    }
    // Runs the import the way the device object does and returns the status of ImportAll.
    NTSTATUS Import(const std::string& text, ULONG* version = nullptr)
    {
        // Written under the default file name, which Prepare uses when no ModuleName setting
        // chooses another.
        kmodel::SetSystemRootFile(u"QX417R_TREVA_QYX_VORNE.INI", text);
        auto* ini = new (NonPagedPoolNx, PoolTag("PINI")) CIniFile(bed_->Fdo());
        NTSTATUS status = ini->Prepare();
        if (NT_SUCCESS(status)) {
            ULONG v = ini->ReadVersion();
            if (version) {
                *version = v;
            }
            status = ini->OpenDeviceSection();
            if (NT_SUCCESS(status)) {
                status = ini->ImportAll();
            }
        }
        // Read before the object is deleted, even when a step failed, so tests can check which
        // section the index chose.
        section_ = ini->DeviceSection();
        delete ini;
        return status;
    }
    std::vector<UCHAR> Stored(const std::u16string& name, const std::u16string& subkey = u"")
    {
        kmodel::RegistryValue value;
        std::u16string path = bed_->SettingsPath() + (subkey.empty() ? u"" : u"\\" + subkey);
        // An absent value comes back as an empty vector.
        return kmodel::GetRegistryValue(path, name, &value) ? value.data : std::vector<UCHAR>{};
    }
    std::string section_;
};

// Wraps one line in a [DOVRAN] index section; lines end in CRLF because a bare LF does not end a
// line.
std::string Dovran(const std::string& line) { return "[DOVRAN]\r\n" + line + "\r\n"; }

TEST_F(IniFileTest, ImportsTheDeviceSectionAndItsSubsections)
{
    ULONG version = 0;
    std::string text = "[VERSION]\r\n; comment\r\nVer = 7\r\n" + Dovran(std::string(kId) + "=Dev") +
                       "[Dev]\r\nVolume = 0x10, 200\r\nName = Speaker\r\n[Dev:Mixer]\r\nVolume = 0x10, 200\r\n"
                       "[Other]\r\nSkipped = 1\r\n";
    ASSERT_EQ(Import(text, &version), STATUS_SUCCESS);
    EXPECT_EQ(version, 7u);
    // 0x10 has two hex digits and becomes one byte; 200 is decimal and becomes four little-endian
    // bytes, C8 00 00 00, for five bytes in all.
    EXPECT_EQ(Stored(u"Volume"), (std::vector<UCHAR>{0x10, 0xC8, 0, 0, 0}));
    // [Dev:Mixer] goes into the Mixer subkey below Settings.
    EXPECT_EQ(Stored(u"Volume", u"Mixer"), (std::vector<UCHAR>{0x10, 0xC8, 0, 0, 0}));
    // Speaker has seven characters at two bytes each.
    EXPECT_EQ(Stored(u"Name").size(), 14u);  // UTF-16, no terminator
    // [Other] is not the device section, so none of its keys are stored.
    EXPECT_TRUE(Stored(u"Skipped").empty());
}

TEST_F(IniFileTest, DeviceLineSeparatorRules)
{
    struct Case {
        std::string line;
        std::string section;
    } cases[] = {
        {std::string(kId) + "=Dev", "Dev"},
        {std::string(kId) + " = Dev ; note", "Dev"},
        {std::string("usb\\vid_0d8c&pid_0014&rev_0100=Dev"), "Dev"},  // case-insensitive id
        {std::string(kId) + "  Dev", "ev"},  // the first non-blank after the id is the separator
        {std::string(kId) + "=;Dev", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Import(Dovran(c.line));
        // The separator is a single character after the id, with leading blanks skipped; in the
        // last case a comment starts right after =, leaving an empty name.
        EXPECT_EQ(section_, c.section);
    }
    // An index whose only line names another device makes the import fail with
    // STATUS_UNSUCCESSFUL.
    EXPECT_EQ(Import(Dovran("USB\\VID_FFFF=Dev")), STATUS_UNSUCCESSFUL);
}

TEST_F(IniFileTest, OnlySectionsBelowTheIndexAreImported)
{
    std::string text = "[Dev]\r\nAbove = 1\r\n" + Dovran(std::string(kId) + "=Dev") + "[Dev]\r\nBelow = 2\r\n";
    ASSERT_EQ(Import(text), STATUS_SUCCESS);
    // The [Dev] section above the index is ignored; Below's decimal 2 is stored as four bytes.
    EXPECT_TRUE(Stored(u"Above").empty());
    EXPECT_EQ(Stored(u"Below"), (std::vector<UCHAR>{2, 0, 0, 0}));
}

TEST_F(IniFileTest, BareLineFeedsDoNotEndLines)
{
    std::string text = Dovran(std::string(kId) + "=Dev") + "[Dev]\r\nA = 1\nB = 2\r\n";
    ASSERT_EQ(Import(text), STATUS_SUCCESS);
    // Without a CR, B = 2 stays part of A's line, so no B value is stored.
    EXPECT_TRUE(Stored(u"B").empty());
    EXPECT_FALSE(Stored(u"A").empty());
}

TEST_F(IniFileTest, MissingFileOrVersionLeavesSettingsAlone)
{
    auto* ini = new (NonPagedPoolNx, PoolTag("PINI")) CIniFile(bed_->Fdo());
    // With no file, Prepare still succeeds, the version reads as 0 and no device section opens.
    ASSERT_EQ(ini->Prepare(), STATUS_SUCCESS);
    EXPECT_EQ(ini->ReadVersion(), 0u);
    EXPECT_FALSE(NT_SUCCESS(ini->OpenDeviceSection()));
    delete ini;
    ULONG version = 99;
    // A file with no [VERSION] section reports version 0, overwriting the caller's 99.
    Import(Dovran(std::string(kId) + "=Dev"), &version);
    EXPECT_EQ(version, 0u);
}

TEST_F(IniFileTest, ModuleNameSettingChoosesTheFileButNeverAPath)
{
    struct Case {
        std::u16string name;
        std::u16string path;
    } cases[] = {
        {u"CUSTOM.INI", u"\\SystemRoot\\CUSTOM.INI"},
        {std::u16string(50, u'A'), u"\\SystemRoot\\" + std::u16string(50, u'A')},
        {std::u16string(51, u'A'), u"\\SystemRoot\\QX417R_TREVA_QYX_VORNE.INI"},
        {u"..\\SAM", u"\\SystemRoot\\QX417R_TREVA_QYX_VORNE.INI"},
        {u"sub/x.ini", u"\\SystemRoot\\QX417R_TREVA_QYX_VORNE.INI"},
    };
    for (const Case& c : cases) {
        // ModuleName is stored as REG_BINARY UTF-16 with no terminator. Names of up to 50
        // characters with no backslash or slash replace the default file name; a 51-character name
        // or one holding a separator falls back to the default.
        kmodel::SetRegistryValue(bed_->SettingsPath(), u"ModuleName", REG_BINARY, c.name.data(),
                                 c.name.size() * sizeof(char16_t));
        auto* ini = new (NonPagedPoolNx, PoolTag("PINI")) CIniFile(bed_->Fdo());
        ASSERT_EQ(ini->Prepare(), STATUS_SUCCESS);
        EXPECT_EQ(std::u16string(ini->FilePath()), c.path);
        delete ini;
    }
}

TEST(IniKeyLine, ValueTokens)
{
    struct Case {
        const char* line;
        bool parses;
        std::vector<UCHAR> bytes;
        ULONG type;
    } cases[] = {
        {"A = 0x01\r\n", true, {0x01}, REG_BINARY},
        {"A = 0x1\r\n", true, {0x01, 0, 0, 0}, REG_BINARY},
        {"A = 0x\r\n", true, {0, 0, 0, 0}, REG_BINARY},
        {"A=0X1F0 ; tail\r\n", true, {0xF0, 0x01, 0, 0}, REG_BINARY},
        {"A = 1,\t2\r\n", true, {1, 0, 0, 0, 2, 0, 0, 0}, REG_BINARY},
        {"A = 1 ab\r\n", true, {1, 0, 0, 0, 'a', 0, 'b', 0}, REG_SZ},
        {"; A = 1\r\n", false, {}, 0},
        {"\r\n", false, {}, 0},
        {"A 1\r\n", false, {}, 0},
        {"A =\r\n", false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        char key[80];
        UCHAR values[CIniFile::kValueBytes];
        ULONG size = 0, type = 0;
        // Tokens are split by blanks, tabs or commas, and text after ; is dropped. A 0x token with
        // exactly two hex digits gives one byte; other hex and decimal numbers give four
        // little-endian bytes, so 0X1F0 is F0 01 00 00 and a bare 0x is zero. A non-numeric token
        // is stored as UTF-16 and makes the type REG_SZ. Comment lines, empty lines and lines with
        // no = or no value do not parse.
        BOOLEAN parsed = ParseKeyLine(c.line, CIniFile::kImportTokenChars, key, sizeof(key), values, &size, &type);
        ASSERT_EQ(parsed != FALSE, c.parses);
        if (c.parses) {
            EXPECT_EQ(std::vector<UCHAR>(values, values + size), c.bytes);
            EXPECT_EQ(type, c.type);
        }
    }
}

TEST(IniKeyLine, ValuesBeyondTheLimitSkipTheLine)
{
    std::string line = "A =";
    for (int i = 0; i < 257; ++i) {
        line += " 1";
    }
    line += "\r\n";
    char key[80];
    UCHAR values[CIniFile::kValueBytes];
    ULONG size = 0, type = 0;
    // 257 values are beyond the limit, and the whole line is rejected rather than cut.
    EXPECT_FALSE(ParseKeyLine(line.c_str(), CIniFile::kImportTokenChars, key, sizeof(key), values, &size, &type));
}

}  // namespace

namespace {

TEST(IniKeyLine, TokensLongerThanTheLimitSkipTheLine)
{
    char key[80];
    UCHAR values[CIniFile::kValueBytes];
    ULONG size = 0, type = 0;
    std::string fits = "A = " + std::string(CIniFile::kImportTokenChars, 'w') + "\r\n";
    std::string tooLong = "A = " + std::string(CIniFile::kImportTokenChars + 1, 'w') + "\r\n";
    // A token of exactly kImportTokenChars characters is kept as UTF-16, two bytes per character;
    // one more character rejects the line.
    EXPECT_TRUE(ParseKeyLine(fits.c_str(), CIniFile::kImportTokenChars, key, sizeof(key), values, &size, &type));
    EXPECT_EQ(size, 2 * CIniFile::kImportTokenChars);
    EXPECT_FALSE(ParseKeyLine(tooLong.c_str(), CIniFile::kImportTokenChars, key, sizeof(key), values, &size, &type));
    std::string longKey = std::string(100, 'K') + " = 1\r\n";
    // A 100-character key does not fit the 80-byte key buffer, so the line is rejected.
    EXPECT_FALSE(ParseKeyLine(longKey.c_str(), CIniFile::kImportTokenChars, key, sizeof(key), values, &size, &type));
}

TEST_F(IniFileTest, LongDeviceSectionNamesAreCut)
{
    std::string name(60, 'S');
    Import(Dovran(std::string(kId) + "=" + name));
    // A 60-character name is cut to kSectionNameBytes - 1 characters.
    EXPECT_EQ(section_, name.substr(0, CIniFile::kSectionNameBytes - 1));
}

}  // namespace
