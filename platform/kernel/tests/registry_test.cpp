// Registry keys and values through Zw*, size queries, seeding, fault injection, save and load;
// files below "\SystemRoot".
#include <cstdio>
#include <unistd.h>
#include <vector>

#include <kmodel_test.h>
#include <wdm.h>

namespace {

using RegistryTest = KernelModelTest;

// Tests the model's registry and \SystemRoot files through the Zw calls a driver makes, with
// kmodel helpers that seed, inspect, save and load that state from the test side. Open builds a
// counted name over a std::u16string and either creates or opens a key; kSettings is the key most
// tests seed directly. Value queries are checked against the length they need, injected failures
// against a key below the failed prefix, and files are read from in-memory text or a host folder.
const std::u16string kSettings = u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class\\X\\0000\\Settings";

// Length is in bytes, two per char16_t, with no terminator counted; the name borrows path's
// storage, so path must outlive the call. create picks ZwCreateKey, which makes only the last
// level.
NTSTATUS Open(const std::u16string& path, HANDLE* key, bool create = true)
{
    UNICODE_STRING name;
    name.Buffer = const_cast<PWCH>(path.c_str());
    name.Length = static_cast<USHORT>(path.size() * 2);
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    return create ? ZwCreateKey(key, KEY_ALL_ACCESS, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, nullptr)
                  : ZwOpenKey(key, KEY_ALL_ACCESS, &attributes);
}

TEST_F(RegistryTest, ValueQueryAnswersBufferTooSmallWithTheNeededLength)
{
    kmodel::SetRegistryDword(kSettings, u"UACUnit05", 0x12345678);
    HANDLE key;
    ASSERT_EQ(Open(kSettings, &key, false), STATUS_SUCCESS);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"uacunit05");  // names are case-insensitive

    // The partial-information result is a 12-byte header of TitleIndex, Type and DataLength
    // followed by the data, so a DWORD needs 12 + 4 = 16 bytes: zero bytes gives
    // STATUS_BUFFER_TOO_SMALL, the header alone STATUS_BUFFER_OVERFLOW, and 16 or more succeed.
    struct Case {
        const char* name;
        ULONG length;
        NTSTATUS expected;
    } cases[] = {
        {"size query", 0, STATUS_BUFFER_TOO_SMALL},
        {"header only", 12, STATUS_BUFFER_OVERFLOW},
        {"exact", 16, STATUS_SUCCESS},
        {"larger", 64, STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector holds at least one byte so data() is usable, but a zero length passes null to
        // ask for the size only.
        std::vector<UCHAR> buffer(c.length ? c.length : 1);
        ULONG needed = 0;
        EXPECT_EQ(ZwQueryValueKey(key, &name, KeyValuePartialInformation, c.length ? buffer.data() : nullptr, c.length,
                                  &needed),
                  c.expected);
        // Every answer, success or not, reports the 16 bytes needed.
        EXPECT_EQ(needed, 16u);
        if (c.expected == STATUS_SUCCESS) {
            auto* info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer.data());
            EXPECT_EQ(info->Type, static_cast<ULONG>(REG_DWORD));
            EXPECT_EQ(info->DataLength, 4u);
            EXPECT_EQ(*reinterpret_cast<ULONG*>(info->Data), 0x12345678u);
        }
    }
    UNICODE_STRING missing;
    RtlInitUnicodeString(&missing, u"Missing");
    ULONG needed;
    // An absent value is reported as not found, with no size answer.
    EXPECT_EQ(ZwQueryValueKey(key, &missing, KeyValuePartialInformation, nullptr, 0, &needed),
              STATUS_OBJECT_NAME_NOT_FOUND);
    ZwClose(key);
}

TEST_F(RegistryTest, CreateMakesTheLastKeyOnlyAndSetValueIsVisibleToTheHarness)
{
    const std::u16string root = u"\\Registry\\Machine\\SOFTWARE\\WOW6432Node";
    HANDLE key;
    // The parent ASIO key does not exist yet, so creating two levels at once fails.
    EXPECT_EQ(Open(root + u"\\ASIO\\Vantrel SoundCard", &key), STATUS_OBJECT_NAME_NOT_FOUND);
    HANDLE parent;
    ULONG disposition = 0;
    ASSERT_EQ(Open(root + u"\\ASIO", &parent), STATUS_SUCCESS);
    // With the parent present, the last level can be created.
    ASSERT_EQ(Open(root + u"\\ASIO\\Vantrel SoundCard", &key), STATUS_SUCCESS);
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"Description");
    const char16_t text[] = u"Vantrel SoundCard";
    // The size includes the terminating null of the text.
    ASSERT_EQ(ZwSetValueKey(key, &name, 0, REG_SZ, const_cast<char16_t*>(text), sizeof(text)), STATUS_SUCCESS);
    ZwClose(key);
    ZwClose(parent);
    (void)disposition;
    kmodel::RegistryValue value;
    // The harness lookup ignores case in both the key path and the value name.
    ASSERT_TRUE(kmodel::GetRegistryValue(root + u"\\asio\\vantrel soundcard", u"DESCRIPTION", &value));
    EXPECT_EQ(value.type, static_cast<ULONG>(REG_SZ));
    EXPECT_EQ(value.data.size(), sizeof(text));
}

TEST_F(RegistryTest, InjectedFailureAppliesBelowThePath)
{
    kmodel::CreateRegistryKey(kSettings);
    // A status set on a prefix makes opening a key below it fail with that status; setting 0
    // removes the fault.
    kmodel::FailRegistryPath(u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control", STATUS_ACCESS_DENIED);
    HANDLE key;
    EXPECT_EQ(Open(kSettings, &key), STATUS_ACCESS_DENIED);
    kmodel::FailRegistryPath(u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control", 0);
    ASSERT_EQ(Open(kSettings, &key), STATUS_SUCCESS);
    ZwClose(key);
}

TEST_F(RegistryTest, SaveAndLoadKeepValuesBetweenRuns)
{
    char file[] = "/tmp/kmodel-registry-XXXXXX";
    // mkstemp makes a unique empty file to save into; only its name is used afterwards.
    const int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    close(fd);
    const UCHAR blob[] = {0, 1, 2, 0xFF};
    kmodel::SetRegistryValue(kSettings, u"Unit05_0", REG_BINARY, blob, sizeof(blob));
    kmodel::SetRegistryString(kSettings, u"ModuleName", u"Kl\u00e9nora");
    ASSERT_TRUE(kmodel::SaveRegistry(file));
    // Reset clears the registry, so the values can only come back from the saved file.
    kmodel::Reset();
    EXPECT_FALSE(kmodel::RegistryKeyExists(kSettings));
    ASSERT_TRUE(kmodel::LoadRegistry(file));
    kmodel::RegistryValue value;
    ASSERT_TRUE(kmodel::GetRegistryValue(kSettings, u"Unit05_0", &value));
    EXPECT_EQ(value.data, std::vector<UCHAR>(blob, blob + sizeof(blob)));
    ASSERT_TRUE(kmodel::GetRegistryValue(kSettings, u"ModuleName", &value));
    // Reading the data as a null-terminated UTF-16 string relies on the stored string ending in a
    // null.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value.data.data())), u"Kl\u00e9nora");
    std::remove(file);
}

TEST_F(RegistryTest, SystemRootFileIsReadByteByByteToEndOfFile)
{
    // In-memory contents for a \SystemRoot file; the upper-case open below finds it because names
    // match without case.
    kmodel::SetSystemRootFile(u"klenora.ini", "[a]\r\n");
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\SystemRoot\\KLENORA.INI");
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    HANDLE file;
    IO_STATUS_BLOCK iosb;
    ASSERT_EQ(ZwCreateFile(&file, GENERIC_READ, &attributes, &iosb, nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ,
                           FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0),
              STATUS_SUCCESS);
    std::string text;
    // Each read names its byte offset; a read at the end returns STATUS_END_OF_FILE, which ends
    // the loop.
    for (LONGLONG offset = 0;; ++offset) {
        char c;
        LARGE_INTEGER at;
        at.QuadPart = offset;
        NTSTATUS status = ZwReadFile(file, nullptr, nullptr, nullptr, &iosb, &c, 1, &at, nullptr);
        if (status == STATUS_END_OF_FILE) break;
        ASSERT_EQ(status, STATUS_SUCCESS);
        text.push_back(c);
    }
    EXPECT_EQ(text, "[a]\r\n");
    ZwClose(file);

    // A host folder stands for "\SystemRoot" when the in-memory set lacks the name.
    char folder[] = "/tmp/kmodel-root-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/disk.ini";
    FILE* host = std::fopen(path.c_str(), "wb");
    ASSERT_NE(host, nullptr);
    std::fputs("x", host);
    std::fclose(host);
    // With no in-memory file of that name, the open is served from the host folder.
    kmodel::SetSystemRootFolder(folder);
    RtlInitUnicodeString(&name, u"\\SystemRoot\\disk.ini");
    ASSERT_EQ(ZwCreateFile(&file, GENERIC_READ, &attributes, &iosb, nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ,
                           FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0),
              STATUS_SUCCESS);
    char c = 0;
    // A null offset reads on from the file's current position, so the second read starts past the
    // single byte.
    EXPECT_EQ(ZwReadFile(file, nullptr, nullptr, nullptr, &iosb, &c, 1, nullptr, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(ZwReadFile(file, nullptr, nullptr, nullptr, &iosb, &c, 1, nullptr, nullptr), STATUS_END_OF_FILE);
    ZwClose(file);
    std::remove(path.c_str());
    rmdir(folder);

    // A name found neither in memory nor in the now removed folder fails as not found.
    RtlInitUnicodeString(&name, u"\\SystemRoot\\absent.ini");
    EXPECT_EQ(ZwCreateFile(&file, GENERIC_READ, &attributes, &iosb, nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ,
                           FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0),
              STATUS_OBJECT_NAME_NOT_FOUND);
}

}  // namespace
