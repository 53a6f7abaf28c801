/*
 * Tests of CDeviceInfoSetting, which keeps per-endpoint-type property values in memory and in
 * Profile.xml inside a folder. The fixture starts a store, writes 32-bit values and reads text
 * back through AccessLocalProperty, and re-reads the file with CXmlDocument to see what was
 * actually saved. The tests cover the default file's exact layout, which types map to which
 * records, records shared between types, persistence across a restart, lenient loading,
 * replacement of unreadable files, failed saves and the bounds of the caller's buffer.
 */
#include "device/DeviceInfoSetting.h"
#include "base/XmlDocument.h"
#include "basetest/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Each test gets its own temporary folder, and the store reads and writes Profile.xml inside it.
struct DeviceInfoSettingTest : ::testing::Test {
    TempFolder folder{L"qyx_device_info"};
    std::wstring file = folder.File(L"Profile.xml");

    // Start-up as the driver-access object does it.
    std::unique_ptr<CDeviceInfoSetting> Start()
    {
        auto store = std::make_unique<CDeviceInfoSetting>(folder.Path());
        // A zero result means no usable file was loaded, and the save then writes the defaults, so
        // every later read starts from the default values.
        if (store->LoadDeviceSettings() == 0) {
            store->SaveDeviceSettings();
        }
        return store;
    }

    static int SetInt(CDeviceInfoSetting& store, unsigned type, const wchar_t* name, int32_t value)
    {
        // The value sits in the first four bytes of a zeroed 1024-byte buffer and is passed as
        // kind 0, size 4, set 1; the result is returned unchanged (0 on success, -1 when the type
        // has no such record).
        BYTE buffer[1024] = {};
        memcpy(buffer, &value, sizeof(value));
        void* p = buffer;
        return store.AccessLocalProperty(type, name, &p, 0, 4, 1);
    }

    // The stored text, or "-1" when the name is not stored for the type.
    static std::wstring Get(CDeviceInfoSetting& store, unsigned type, const wchar_t* name)
    {
        // With set 0 the store writes its text as wide characters into the buffer; zeroing it
        // first guarantees the terminator that the wstring conversion below relies on.
        BYTE buffer[1024] = {};
        void* p = buffer;
        if (store.AccessLocalProperty(type, name, &p, 0, 4, 0) != 0) {
            return L"-1";
        }
        return reinterpret_cast<const wchar_t*>(buffer);
    }

    // "Endpoint/ApoEffect/UIName=Value" of every Property in the file, one per line.
    std::wstring FileValues() const
    {
        CXmlDocument doc;
        EXPECT_TRUE(doc.LoadFromFile(file.c_str()));
        std::wstring out;
        for (uint32_t k = 1; k < doc.m_nCount; ++k) {
            const XmlElementRecord& r = doc.m_pElements[k];
            if (std::wstring(doc.ElementName(k)) != L"Property") {
                continue;
            }
            // Maps the attributes of the element at index and returns the named one's value, or
            // "?" when the element has no such attribute.
            auto attribute = [&](uint32_t index, const wchar_t* name) {
                CXmlElementRef ref(static_cast<int>(index), &doc);
                ref.MapAttributes();
                for (int i = 0; i < ref.m_nAttributeCount; ++i) {
                    if (std::wstring(ref.AttributeName(i)) == name) {
                        return std::wstring(ref.AttributeValue(i));
                    }
                }
                return std::wstring(L"?");
            };
            // A Property's parent is its ApoEffect and that element's parent is its Endpoint,
            // which gives the three names of each line.
            const uint32_t effect = r.parent;
            const uint32_t endpoint = doc.m_pElements[effect].parent;
            out += attribute(endpoint, L"Name") + L"/" + attribute(effect, L"Name") + L"/" + attribute(k, L"UIName") +
                   L"=" + attribute(k, L"Value") + L"\n";
        }
        return out;
    }

    // The file is re-read on every call; the trailing newline makes "=1" fail to match a stored
    // "=10".
    bool FileHas(const std::wstring& line) const { return FileValues().find(line + L"\n") != std::wstring::npos; }
};

}  // namespace

TEST_F(DeviceInfoSettingTest, FreshStartWritesDefaults)
{
    auto store = Start();
    const std::string text = TempFolder::Read(file);
    const std::string head =
        "<Profile Name=\"Backup\">\n"
        "  <Endpoint Name=\"SpeakersQuarter\" DataFlow=\"Out\">\n"
        "    <ApoEffect Name=\"SpeakerQuarterVolume\">\n"
        "      <Property Name=\"\" Value=\"1\" UIName=\"__FrontBalance\" ValueType=\"System.Boolean\" Args=\"\" "
        "ArgsType=\"\" />\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The file uses LF line ends only.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("  <Endpoint Name=\"Aux\" DataFlow=\"Out\" />\n"), std::string::npos);
    // 11 is the length of "</Profile>\n", so the file must end with the closing tag and one
    // newline.
    EXPECT_EQ(text.substr(text.size() - 11), "</Profile>\n");

    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file.c_str()));
    int endpoints = 0, effects = 0, properties = 0;
    for (uint32_t k = 1; k < doc.m_nCount; ++k) {
        const std::wstring name = doc.ElementName(k);
        endpoints += name == L"Endpoint";
        effects += name == L"ApoEffect";
        properties += name == L"Property";
    }
    EXPECT_EQ(endpoints, 13);
    EXPECT_EQ(effects, 15);
    // The sum is 36, the number of Property elements in the default file.
    EXPECT_EQ(properties, 4 * 4 + 1 + 4 + 2 + 2 + 2 + 1 + 1 + 4 + 1 + 1 + 1);
    EXPECT_TRUE(FileHas(L"HDMI/HDMIVolume/__Balance=1"));
    EXPECT_TRUE(FileHas(L"Headphone/HeadphoneVirtual/__Manual=0"));
}

TEST_F(DeviceInfoSettingTest, GetsByEndpointType)
{
    auto store = Start();
    struct Case {
        unsigned type;
        const wchar_t* name;
        const wchar_t* want;
    };
    // A -1 result covers types with no record (5, 6, 14), names a type does not hold (__AABalance
    // for 4, Enable_EQ_GFX for 2) and names that differ only in case, so lookup is exact and
    // case-sensitive.
    const Case cases[] = {
        {4, L"__AABalance", L"-1"},   {2, L"__AABalance", L"1"}, {3, L"__AABalance", L"1"},
        {10, L"__AABalance", L"1"},   {13, L"__Balance", L"1"},  {1, L"__Clockwise", L"0"},
        {12, L"__SideBalance", L"1"}, {11, L"__Balance", L"1"},  {5, L"__Balance", L"-1"},
        {6, L"__Balance", L"-1"},     {14, L"__Balance", L"-1"}, {1, L"__balance", L"-1"},
        {2, L"Enable_EQ_GFX", L"-1"},
    };
    for (const Case& c : cases) {
        // The failure message shows the type and the length of the name.
        EXPECT_EQ(Get(*store, c.type, c.name), c.want) << c.type << " " << std::wstring(c.name).size();
    }
}

TEST_F(DeviceInfoSettingTest, ValuesSurviveARestart)
{
    {
        // This store is destroyed at the end of the block, and the second Start must then rebuild
        // every value from the file alone.
        auto store = Start();
        EXPECT_EQ(SetInt(*store, 2, L"__Balance", 0), 0);
        EXPECT_TRUE(FileHas(L"Mic/MicInVolume/__Balance=0"));
        // Types 12 and 1 share their records.
        EXPECT_EQ(SetInt(*store, 12, L"__FrontBalance", 0), 0);
        EXPECT_EQ(Get(*store, 1, L"__FrontBalance"), L"0");
        EXPECT_TRUE(FileHas(L"SpeakersQuarter/SpeakerQuarterVolume/__FrontBalance=0"));
        EXPECT_TRUE(FileHas(L"Speakers/SpeakerVolume/__FrontBalance=0"));
        // Type 11 is stored in memory only.
        const std::wstring before = FileValues();
        EXPECT_EQ(SetInt(*store, 11, L"__Balance", 0), 0);
        EXPECT_EQ(Get(*store, 11, L"__Balance"), L"0");
        EXPECT_EQ(FileValues(), before);
        // Type 4 has no __AABalance record, so the write is refused with -1 and nothing is stored.
        EXPECT_EQ(SetInt(*store, 4, L"__AABalance", 0), -1);
        // Other kinds.
        BYTE buffer[1024] = {};
        const float quarter = 0.25f;
        memcpy(buffer, &quarter, sizeof(quarter));
        void* p = buffer;
        // Kind 2 takes the four bytes as a float and stores it as text with six decimals, so 0.25
        // reads back as "0.250000".
        EXPECT_EQ(store->AccessLocalProperty(7, L"__Balance", &p, 2, 4, 1), 0);
        EXPECT_EQ(Get(*store, 7, L"__Balance"), L"0.250000");
        // Text without a terminator: at most 255 characters are taken.
        for (int i = 0; i < 512; ++i) {
            reinterpret_cast<wchar_t*>(buffer)[i] = L'x';
        }
        EXPECT_EQ(store->AccessLocalProperty(9, L"__Balance", &p, 3, 1024, 1), 0);
        EXPECT_EQ(Get(*store, 9, L"__Balance"), std::wstring(255, L'x'));
    }
    auto store = Start();
    EXPECT_EQ(Get(*store, 2, L"__Balance"), L"0");
    EXPECT_EQ(Get(*store, 1, L"__FrontBalance"), L"0");
    // Type 11 was never written to the file, so after the restart it is back at its default of
    // "1".
    EXPECT_EQ(Get(*store, 11, L"__Balance"), L"1");
    EXPECT_EQ(Get(*store, 7, L"__Balance"), L"0.250000");
}

// The loader matches only the ApoEffect Name and Property UIName, whatever the Profile or Endpoint
// elements are called. A Property without a Value keeps its default, one without a UIName or with
// an unknown UIName is skipped, an unknown effect is skipped, entities are decoded, and records
// absent from the file (type 3 here) keep their defaults.
TEST_F(DeviceInfoSettingTest, LoadTakesOnlyKnownEffectsAndUINames)
{
    TempFolder::Write(
        file,
        "<Profile Name=\"Whatever\">\n"
        "  <Anything>\n"
        "    <ApoEffect Name=\"MicInVolume\">\n"
        "      <Property UIName=\"__Balance\" Value=\"7\" />\n"
        "      <Property UIName=\"__AABalance\" />\n"
        "      <Property Value=\"5\" />\n"
        "      <Property UIName=\"__Nothing\" Value=\"5\" />\n"
        "    </ApoEffect>\n"
        "    <ApoEffect Name=\"Unknown\"><Property UIName=\"__Balance\" Value=\"9\" /></ApoEffect>\n"
        "    <ApoEffect Name=\"HDMIVolume\"><Property UIName=\"__Balance\" Value=\"&amp;x\" /></ApoEffect>\n"
        "  </Anything>\n"
        "</Profile>\n");
    CDeviceInfoSetting store(folder.Path());
    EXPECT_EQ(store.LoadDeviceSettings(), 1);
    EXPECT_EQ(Get(store, 2, L"__Balance"), L"7");
    EXPECT_EQ(Get(store, 2, L"__AABalance"), L"1");
    EXPECT_EQ(Get(store, 3, L"__Balance"), L"1");
    EXPECT_EQ(Get(store, 9, L"__Balance"), L"&x");
    // Endpoint 3 is Mic, the fourth endpoint in table order, and its first effect is MicInVolume,
    // whose first property is the __Balance set to 7 in the file.
    EXPECT_EQ(store.Model().endpoints[3].effects[0].properties[0].Value, L"7");
}

TEST_F(DeviceInfoSettingTest, UnreadableFileIsReplacedByDefaults)
{
    const std::string broken[] = {"", "<Profile><Endpoint></Profile>", "\xff\xfe<\0P\0/\0>\0", "<!-- -->"};
    // Each of the four contents is rejected with 0, and the save that follows writes a complete
    // default file over it.
    for (const std::string& content : broken) {
        TempFolder::Write(file, content);
        CDeviceInfoSetting store(folder.Path());
        EXPECT_EQ(store.LoadDeviceSettings(), 0);
        EXPECT_EQ(store.SaveDeviceSettings(), 1);
        EXPECT_TRUE(FileHas(L"Mic/MicInVolume/__Balance=1"));
    }
}

TEST_F(DeviceInfoSettingTest, FailedSaveKeepsTheStoredFile)
{
    auto store = Start();
    ASSERT_EQ(SetInt(*store, 2, L"__Balance", 0), 0);
    const std::string stored = TempFolder::Read(file);
    // Block the temporary file: the save must fail without touching Profile.xml.
    ASSERT_TRUE(CreateDirectoryW((file + L".tmp").c_str(), nullptr));
    // The set reports success even though the save it triggers fails, so only an explicit
    // SaveDeviceSettings shows the failure.
    EXPECT_EQ(SetInt(*store, 3, L"__Balance", 0), 0);  // the set itself still succeeds
    EXPECT_EQ(store->SaveDeviceSettings(), 0);
    EXPECT_EQ(TempFolder::Read(file), stored);
    RemoveDirectoryW((file + L".tmp").c_str());

    // The reloaded store shows that the last good file is still in place: type 2 keeps its 0,
    // while the lost change to type 3 is back at its default of 1.
    auto reloaded = Start();
    EXPECT_EQ(Get(*reloaded, 2, L"__Balance"), L"0");
    EXPECT_EQ(Get(*reloaded, 3, L"__Balance"), L"1");
}

// The file lists the endpoints in their table's order with their flows, and under each its
// effects in table order.
TEST_F(DeviceInfoSettingTest, FileListsEndpointsAndEffectsInTableOrder)
{
    auto store = Start();
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(file.c_str()));
    std::wstring outline;
    for (uint32_t k = 1; k < doc.m_nCount; ++k) {
        const std::wstring element = doc.ElementName(k);
        if (element != L"Endpoint" && element != L"ApoEffect") {
            continue;
        }
        CXmlElementRef ref(static_cast<int>(k), &doc);
        ref.MapAttributes();
        // Each Endpoint starts a new line with its Name and DataFlow; each ApoEffect is added
        // after a space. Aux and CDPlayer have no effects, and SPDIF appears once for each flow.
        outline += element == L"Endpoint" ? L"\n" : L" ";
        for (int i = 0; i < ref.m_nAttributeCount; ++i) {
            outline += std::wstring(i ? L"," : L"") + ref.AttributeValue(i);
        }
    }
    EXPECT_EQ(outline,
              L"\nSpeakersQuarter,Out SpeakerQuarterVolume VirtualSpeakerQuarter"
              L"\nSpeakers,Out SpeakerVolume VirtualSpeaker"
              L"\nSPDIF,Out SPDIFOutVolume SPDIFOutVirtual"
              L"\nMic,In MicInVolume"
              L"\nDesktopMic,In DesktopMicVolume"
              L"\nLine,In LineInVolume"
              L"\nSPDIF,In SPDIFInVolume"
              L"\nHeadphone,Out HeadphoneVolume HeadphoneVirtual"
              L"\nHeadset,Out HeadsetVolume"
              L"\nStereoMix,In StereoMixVolume"
              L"\nAux,Out"
              L"\nCDPlayer,Out"
              L"\nHDMI,Out HDMIVolume");
}

// The quarter speakers share the speakers' rotation as they share their balances; the
// digital output and the headphones each keep a rotation of their own.
TEST_F(DeviceInfoSettingTest, RotationListsSharedOnlyBetweenTheSpeakers)
{
    auto store = Start();
    // Writing through type 12 is seen through type 1 and saved under Speakers/VirtualSpeaker,
    // whereas the values of types 4 and 7 stay separate from each other and from type 1.
    ASSERT_EQ(SetInt(*store, 12, L"__Clockwise", 1), 0);
    EXPECT_EQ(Get(*store, 1, L"__Clockwise"), L"1");
    EXPECT_TRUE(FileHas(L"Speakers/VirtualSpeaker/__Clockwise=1"));
    ASSERT_EQ(SetInt(*store, 4, L"__Manual", 1), 0);
    EXPECT_EQ(Get(*store, 7, L"__Manual"), L"0");
    EXPECT_EQ(Get(*store, 1, L"__Manual"), L"0");
    ASSERT_EQ(SetInt(*store, 7, L"__WiseArround", 1), 0);
    EXPECT_EQ(Get(*store, 4, L"__WiseArround"), L"0");
}

// A value in the file longer than the caller's 1024-byte buffer reads back cut to 511
// characters, with the buffer's terminator kept and nothing written beyond it.
TEST_F(DeviceInfoSettingTest, OverlongFileValueStaysInsideTheBuffer)
{
    TempFolder::Write(file,
                      "<Profile><Endpoint><ApoEffect Name=\"HDMIVolume\"><Property UIName=\"__Balance\" Value=\"" +
                          std::string(600, 'v') + "\" /></ApoEffect></Endpoint></Profile>");
    CDeviceInfoSetting store(folder.Path());
    ASSERT_EQ(store.LoadDeviceSettings(), 1);
    // Only the first 1024 bytes are zeroed; the 16 guard bytes set to 0x55 after them reveal any
    // write past the caller's buffer.
    BYTE buffer[1024 + 16];
    memset(buffer, 0, 1024);
    memset(buffer + 1024, 0x55, 16);
    void* p = buffer;
    ASSERT_EQ(store.AccessLocalProperty(9, L"__Balance", &p, 3, 1024, 0), 0);
    // 1024 bytes hold 512 wide characters, one of them the terminator, so the 600-character value
    // is cut to 511.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(buffer)), std::wstring(511, L'v'));
    for (int i = 1024; i < 1024 + 16; ++i) {
        EXPECT_EQ(buffer[i], 0x55) << i;
    }
}
