/*
 * Tests the profile XML layer, in which the CProfileControl singleton creates IXmlObject nodes,
 * saves a tree to a file and loads a file back into a tree. A load hands its tree to the
 * registered listener's OnLoaded or reports failure through OnError. The fixture builds trees with
 * Node, writes them with Save and compares the exact bytes written, then reads text back with
 * Load. Further tests fix how attributes are replaced, what Release does to the singleton and how
 * WriteFileReplacing replaces a file through a ".tmp" path.
 */
#include "device/FileReplace.h"
#include "device/ProfileControl.h"
#include "basetest/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Keeps the last tree loaded and releases it on destruction; a test that releases the tree itself
// must set root to null first.
struct RecordingListener : IProfileControllerListener {
    IXmlObject* root = nullptr;
    std::wstring error;
    void OnLoaded(IXmlObject* tree) override { root = tree; }
    void OnError(const std::wstring& message) override { error = message; }
    ~RecordingListener() override
    {
        if (root != nullptr) {
            root->Release();
        }
    }
};

struct ProfileParserTest : ::testing::Test {
    TempFolder folder{L"qyx_profile_parser"};
    CProfileControl* control = CProfileControl::GetInstance();
    RecordingListener listener;

    // The listener is cleared in TearDown so the singleton keeps no pointer to a destroyed
    // fixture.
    void SetUp() override { control->SetListener(&listener); }
    void TearDown() override { control->SetListener(nullptr); }

    // A null parent makes a root; a child is named against its parent and then attached, and tests
    // release only the root.
    IXmlObject* Node(const wchar_t* name, IXmlObject* parent)
    {
        IXmlObject* node = control->CreateObject(name);
        node->SetName(name, parent);
        if (parent != nullptr) {
            parent->AddChild(node);
        }
        return node;
    }

    std::string SaveText(IXmlObject* root)
    {
        const std::wstring path = folder.File(L"out.xml");
        EXPECT_EQ(control->Save(path, root), 1);
        return TempFolder::Read(path);
    }

    IXmlObject* LoadText(const std::string& text)
    {
        const std::wstring path = folder.File(L"in.xml");
        TempFolder::Write(path, text);
        // The error is narrowed character by character, so only ASCII text reads correctly in the
        // failure message.
        EXPECT_EQ(control->Load(path), 1) << std::string(listener.error.begin(), listener.error.end());
        return listener.root;
    }
};

}  // namespace

TEST_F(ProfileParserTest, RoundTripKeepsAllFiveSpecialCharacters)
{
    const wchar_t* special = L"a&b<c>d\"e'f";
    IXmlObject* root = Node(L"Profile", nullptr);
    root->SetAttribute(L"Name", special);
    IXmlObject* leaf = Node(L"Leaf", root);
    leaf->SetValue(special);
    leaf->SetAttribute(L"v", L"\x00e9\x4e2d");
    IXmlObject* empty = Node(L"Empty", root);
    empty->SetAttribute(L"x", L"");
    const std::string text = SaveText(root);
    root->Release();

    // All five characters become entities in both attribute and text, non-ASCII text is written as
    // UTF-8, each level is indented two spaces, and an empty node closes itself even with an empty
    // attribute.
    EXPECT_EQ(text,
              "<Profile Name=\"a&amp;b&lt;c&gt;d&quot;e&apos;f\">\n"
              "  <Leaf v=\"\xc3\xa9\xe4\xb8\xad\">a&amp;b&lt;c&gt;d&quot;e&apos;f</Leaf>\n"
              "  <Empty x=\"\" />\n"
              "</Profile>\n");

    IXmlObject* loaded = LoadText(text);
    ASSERT_NE(loaded, nullptr);
    std::wstring value;
    ASSERT_TRUE(loaded->GetAttributeValue(L"Name", value));
    EXPECT_EQ(value, special);
    ASSERT_EQ(loaded->GetChildCount(), 2);
    EXPECT_EQ(loaded->GetChild(0)->GetValue(), special);
    ASSERT_TRUE(loaded->GetChild(0)->GetAttributeValue(L"v", value));
    EXPECT_EQ(value, L"\x00e9\x4e2d");
    EXPECT_EQ(loaded->GetChild(1)->GetName(), L"Empty");
    EXPECT_EQ(loaded->GetChild(1)->GetParent(), loaded);
}

TEST_F(ProfileParserTest, WriterForms)
{
    IXmlObject* root = Node(L"R", nullptr);
    // A node with neither value nor children is written as an open and close tag, with a space
    // before the first closing bracket.
    EXPECT_EQ(SaveText(root), "<R >\n</R>\n");
    root->SetValue(L"v");
    EXPECT_EQ(SaveText(root), "<R>v</R>\n");
    IXmlObject* child = Node(L"C", root);
    IXmlObject* grandchild = Node(L"G", child);
    Node(L"L", grandchild);
    EXPECT_EQ(SaveText(root), "<R>\n  <C>\n    <G>\n      <L />\n    </G>\n  </C>\n</R>\n");
    EXPECT_EQ(grandchild->GetDepth(), 2);
    // A saved subtree keeps the indentation of its depth, here 2, so it starts with four spaces.
    EXPECT_EQ(SaveText(grandchild), "    <G>\n      <L />\n    </G>\n");
    EXPECT_EQ(control->Save(folder.File(L"none.xml"), nullptr), 0);
    root->Release();
}

TEST_F(ProfileParserTest, ReaderToTree)
{
    IXmlObject* blank = LoadText("<R>\n\t\t<C>  </C><D>x</D></R>");
    EXPECT_EQ(blank->GetValue(), L"");  // tabs and line feeds only: no value
    // Spaces, unlike tabs and line feeds, are kept as a value.
    EXPECT_EQ(blank->GetChild(0)->GetValue(), L"  ");
    EXPECT_EQ(blank->GetChild(1)->GetValue(), L"x");
    blank->Release();
    listener.root = nullptr;

    std::string seventy = "<R";
    // Seventy attributes are written, but only the first 64 are kept, so index 63 holds a63 and
    // index 64 returns 0.
    for (int i = 0; i < 70; ++i) {
        seventy += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    }
    IXmlObject* many = LoadText(seventy + "/>");
    EXPECT_EQ(many->GetAttributeCount(), 64);
    std::wstring name, value;
    EXPECT_EQ(many->GetAttributeAt(63, name, value), 1);
    EXPECT_EQ(name, L"a63");
    EXPECT_EQ(many->GetAttribute(name, value, 64), 0);
    EXPECT_EQ(many->GetChild(0), nullptr);
}

TEST_F(ProfileParserTest, LoadFailures)
{
    const std::wstring missing = folder.File(L"missing.xml");
    EXPECT_EQ(control->Load(missing), 0);
    // The error names the missing path, and the listener gets no tree.
    EXPECT_EQ(listener.error, L"Fail to load profile file( " + missing + L" )");
    EXPECT_EQ(listener.root, nullptr);

    // A file holding only a comment has no root node, so the load fails with a different message.
    TempFolder::Write(folder.File(L"noroot.xml"), "<!-- nothing -->");
    EXPECT_EQ(control->Load(folder.File(L"noroot.xml")), 0);
    EXPECT_EQ(listener.error, L"Profile file root node is invalid");
    EXPECT_EQ(listener.root, nullptr);
}

TEST(XmlObject, SetAttributeReplacesInPlace)
{
    IXmlObject* node = CProfileControl::GetInstance()->CreateObject(L"N");
    node->Init(L"N", nullptr);
    node->SetAttribute(L"a", L"1");
    node->SetAttribute(L"b", L"2");
    // Setting an existing name replaces its value in place, so a stays at index 0; names are
    // case-sensitive, so A is added as a third attribute.
    node->SetAttribute(L"a", L"3");
    node->SetAttribute(L"A", L"4");
    std::wstring name, value;
    ASSERT_EQ(node->GetAttributeCount(), 3);
    node->GetAttribute(name, value, 0);
    EXPECT_EQ(name + L"=" + value, L"a=3");
    node->GetAttribute(name, value, 2);
    EXPECT_EQ(name + L"=" + value, L"A=4");
    EXPECT_EQ(node->SetValue(nullptr), 0);
    EXPECT_EQ(node->SetValue(L"x"), 1);
    EXPECT_EQ(node->GetValue(), L"x");
    value = L"kept";
    // A missing attribute returns false and leaves the output string as it was.
    EXPECT_FALSE(node->GetAttributeValue(L"c", value));
    EXPECT_EQ(value, L"kept");
    node->Release();
}

TEST(ProfileControl, ReleaseThenGetInstanceMakesANewController)
{
    struct Listener : IProfileControllerListener {
        int loads = 0;
        void OnLoaded(IXmlObject* root) override
        {
            ++loads;
            root->Release();
        }
    } listener;
    TempFolder folder(L"qyx_profile_control");
    TempFolder::Write(folder.File(L"a.xml"), "<a/>");
    CProfileControl* first = CProfileControl::GetInstance();
    first->SetListener(&listener);
    EXPECT_EQ(first->Load(folder.File(L"a.xml")), 1);
    EXPECT_EQ(listener.loads, 1);
    // Release ends the singleton, so GetInstance then builds a new controller with no listener and
    // the second load reaches nothing.
    first->Release();
    CProfileControl* second = CProfileControl::GetInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Load(folder.File(L"a.xml")), 1);  // no listener: the tree is dropped
    EXPECT_EQ(listener.loads, 1);
}

// A save that cannot complete leaves the old file as it was and says so.
TEST(FileReplace, FailedWriteKeepsTheOldFile)
{
    TempFolder folder(L"qyx_file_replace");
    const std::wstring path = folder.File(L"data.xml");
    ASSERT_TRUE(WriteFileReplacing(path, "old"));
    EXPECT_EQ(TempFolder::Read(path), "old");
    ASSERT_TRUE(WriteFileReplacing(path, "new"));
    EXPECT_EQ(TempFolder::Read(path), "new");
    // A successful write leaves no .tmp file behind.
    EXPECT_EQ(GetFileAttributesW((path + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);

    // The temporary file cannot be created.
    ASSERT_TRUE(CreateDirectoryW((path + L".tmp").c_str(), nullptr));
    EXPECT_FALSE(WriteFileReplacing(path, "lost"));
    EXPECT_EQ(TempFolder::Read(path), "new");
    RemoveDirectoryW((path + L".tmp").c_str());

    // The folder does not exist.
    EXPECT_FALSE(WriteFileReplacing(folder.File(L"no\\such\\file.xml"), "x"));
}
