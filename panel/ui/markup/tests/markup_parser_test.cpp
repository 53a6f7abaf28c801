// The markup parser on its own: precedence of default setters, named styles and attributes,
// the dictionary's rules, skipped tags and host rectangles. A recording listener stands for
// the controller.
#include "markup/NmlParser.h"

#include <memory>

#include "base/XmlObject.h"
#include "markup/NmlObject.h"
#include "markup/NmlController.h"
#include "markup_test_support.h"

using markuptest::Write;

namespace {

using Log = std::vector<std::wstring>;

// An element that only has a tag name.
class TagElement : public CNmlObject {
public:
    explicit TagElement(std::wstring tag) : tag(std::move(tag)) {}
    std::wstring tag;
    void Release() override { delete this; }
};

// This listener creates elements only for Canvas, Button and Slider and returns nullptr for any
// other name. It logs each callback as text and owns what it creates through `elements`.
class RecordingListener : public INmlParserListener {
public:
    Log log;
    std::vector<std::unique_ptr<TagElement>> elements;

    INmlObject* CreateElement(const std::wstring& name, INmlObject*) override
    {
        if (name != L"Canvas" && name != L"Button" && name != L"Slider") return nullptr;
        log.push_back(L"new " + name);
        auto* element = new TagElement(name);
        elements.emplace_back(element);
        return element;
    }
    int SetAttribute(INmlObject* element, const std::wstring& name, const std::wstring& value) override
    {
        // Each element passed in is a TagElement, either made here or supplied by the test, so the
        // cast holds.
        log.push_back(static_cast<TagElement*>(element)->tag + L"." + name + L"=" + value);
        // It returns 1 for every attribute, so the parser treats each one as taken.
        return 1;
    }
    void ElementCompleted(INmlObject* element) override
    {
        log.push_back(L"done " + static_cast<TagElement*>(element)->tag);
    }
    void DocumentCompleted(INmlObject* element) override
    {
        // A null root is logged as "none".
        log.push_back(L"document " + (element ? static_cast<TagElement*>(element)->tag : L"none"));
    }
    IXmlObject* CreateStyleNode() override { return new CXmlObject; }
};

struct ParserFixture : ::testing::Test {
    RecordingListener listener;
    // The parser is released in the fixture's destructor body, which runs while the listener
    // member still exists.
    CNmlParser* parser = new CNmlParser(&listener);

    ParserFixture()
    {
        // ControlStyle's two setters give the attributes in opposite orders; the expected logs
        // show only Tag=c, never x.
        Write(L"ControlStyle.nml",
              R"(<ControlStyle><Setter Property="Tag" Value="c"/><Setter Value="x" Property="Tag"/></ControlStyle>)");
        Write(L"RadioButtonStyle.nml", R"(<RadioButtonStyle><Setter Property="Width" Value="1"/>
              <Style Key="Big"><Setter Property="Width" Value="90"/><Setter Property="Height" Value="80"/></Style>
              </RadioButtonStyle>)");
        Write(L"ButtonStyle.nml", R"(<ButtonStyle><Setter Property="Width" Value="2"/>
              <Style Key="Big"><Setter Property="Height" Value="7"/></Style>
              <Style Key="Wide"><Setter Property="Width" Value="300"/></Style></ButtonStyle>)");
        // The dictionary lists four sources, one of them absent; the expected count of 3 shows the
        // absent one is passed over.
        Write(L"Dict.nml", R"(<ResourceDictionary.MergedDictionaries>
              <ResourceDictionary Source="ControlStyle.nml"/><ResourceDictionary Source="RadioButtonStyle.nml"/>
              <ResourceDictionary Source="Missing.nml"/><ResourceDictionary Source="ButtonStyle.nml"/>
              </ResourceDictionary.MergedDictionaries>)");
        parser->SetResourceFolder(markuptest::Folder());
    }
    ~ParserFixture() override { parser->Release(); }
};

}  // namespace

TEST_F(ParserFixture, DictionaryKeepsReadableStyleFilesInOrder)
{
    EXPECT_TRUE(parser->LoadDictionary(parser->ResolvePath(L"Dict.nml")));
    EXPECT_EQ(parser->GetStyleCount(), 3u);
    // A dictionary file that does not exist makes LoadDictionary return false.
    EXPECT_FALSE(parser->LoadDictionary(parser->ResolvePath(L"NoDict.nml")));
}

TEST_F(ParserFixture, OtherDictionaryRootsLoadNoStyles)
{
    // The MergedDictionaries list sits under another root, so loading succeeds but adds no styles.
    Write(L"Wrapped.nml", R"(<Root><ResourceDictionary.MergedDictionaries>
          <ResourceDictionary Source="ButtonStyle.nml"/></ResourceDictionary.MergedDictionaries></Root>)");
    EXPECT_TRUE(parser->LoadDictionary(parser->ResolvePath(L"Wrapped.nml")));
    EXPECT_EQ(parser->GetStyleCount(), 0u);
}

TEST_F(ParserFixture, DefaultsThenNamedStyleWithOwnAttributesWinning)
{
    parser->LoadDictionary(parser->ResolvePath(L"Dict.nml"));
    // Both orders of Style and Width end with the element's own width.
    const std::wstring path = Write(L"Precedence.nml", R"(<Canvas>
        <Button Style="Big" Width="5"/><Button Width="6" Style="Wide"/></Canvas>)");
    TagElement root(L"Root");
    // Without a rectangle, the file's top tag fills the element passed in, and that same element
    // is returned.
    ASSERT_EQ(parser->ParseFile(path, &root, nullptr), &root);
    // Each Button gets Tag=c, then Width=1 and, for "Big", Height=80 from RadioButtonStyle.nml.
    // Big's Width=90 and everything from "Wide" never appear, and the element's own Width comes
    // last.
    const Log expected = {
        L"Root.Tag=c",     L"new Button",  L"Button.Tag=c",  L"Button.Width=1", L"Button.Height=80",
        L"Button.Width=5", L"done Button", L"new Button",    L"Button.Tag=c",   L"Button.Width=1",
        L"Button.Width=6", L"done Button", L"document Root",
    };
    EXPECT_EQ(listener.log, expected);
}

TEST_F(ParserFixture, UnknownTagsAndWindowTagsHideTheirSubtrees)
{
    const std::wstring path = Write(L"Skip.nml", R"(<Window Name="W">
        <Window><Canvas Name="a"/></Window><Unknown><Canvas Name="b"/></Unknown>
        <Canvas Name="c"><Slider Name="d"/></Canvas></Window>)");
    TagElement root(L"Root");
    parser->ParseFile(path, &root, nullptr);
    // Nested Window and Unknown subtrees are skipped with their Canvases. Canvas c is completed
    // before Slider d is created.
    const Log expected = {L"Root.Name=W", L"new Canvas",    L"Canvas.Name=c", L"done Canvas",
                          L"new Slider",  L"Slider.Name=d", L"done Slider",   L"document Root"};
    EXPECT_EQ(listener.log, expected);
}

TEST_F(ParserFixture, HostRectanglePlacesANewRootAndOffsetsItsCorner)
{
    const std::wstring path = Write(L"Entry.nml", R"(<Canvas Left="3" Top="-2" Width="9"/>)");
    TagElement parent(L"Parent");
    const RECT rect{100, 200, 150, 260};
    INmlObject* root = parser->ParseFile(path, &parent, &rect);
    ASSERT_NE(root, nullptr);
    // The rectangle {100,200,150,260} gives Left 100, Top 200, Width 150−100=50 and Height
    // 260−200=60. The file's Left 3 and Top −2 are then added (103, 198), while Width 9 replaces
    // 50.
    const Log expected = {L"new Canvas",       L"Canvas.Left=100", L"Canvas.Top=200", L"Canvas.Width=50",
                          L"Canvas.Height=60", L"Canvas.Left=103", L"Canvas.Top=198", L"Canvas.Width=9",
                          L"done Canvas",      L"document Canvas"};
    EXPECT_EQ(listener.log, expected);

    listener.log.clear();
    const std::wstring unknown = Write(L"UnknownRoot.nml", R"(<Grid Left="3"><Canvas/></Grid>)");
    // An unknown root tag yields nullptr and no callbacks, so its Canvas child is never reached.
    EXPECT_EQ(parser->ParseFile(unknown, &parent, &rect), nullptr);
    EXPECT_TRUE(listener.log.empty());
}

TEST_F(ParserFixture, MissingOrEmptyFilesGiveNothing)
{
    TagElement root(L"Root");
    EXPECT_EQ(parser->ParseFile(markuptest::Folder() + L"Absent.nml", &root, nullptr), nullptr);
    // An unclosed tag is treated like a missing file: nullptr and an empty log.
    EXPECT_EQ(parser->ParseFile(Write(L"Broken.nml", "<Canvas"), &root, nullptr), nullptr);
    EXPECT_TRUE(listener.log.empty());
}

TEST(ControlIds, CountUpwardAndWrapAfter60001)
{
    // The counter is advanced in place: 10000 becomes 10001, and after 60001 the next value wraps
    // to 30001.
    UINT counter = 10000;
    EXPECT_EQ(AdvanceControlId(counter), 10001u);
    counter = 60000;
    EXPECT_EQ(AdvanceControlId(counter), 60001u);
    EXPECT_EQ(AdvanceControlId(counter), 30001u);
    EXPECT_EQ(AdvanceControlId(counter), 30002u);
}
