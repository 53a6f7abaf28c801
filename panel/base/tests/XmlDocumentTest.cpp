/*
 * Tests CXmlDocument through LoadFromUtf8 and LoadFromFile. A case table checks each input for
 * success and, on failure, for the error text, context and emptied document. On success it checks
 * either a compact dump of the tree or the record count. Further tests pin the exact in-place
 * buffer layout and the file-size and open errors. Randomly mutated inputs must never crash or
 * hang the reader, and any tree it accepts must keep its index and offset invariants.
 */
#include "base/XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The size is passed explicitly, so embedded zero bytes, as in the UTF-16 case, reach the reader.
bool Load(CXmlDocument& doc, const std::string& utf8)
{
    return doc.LoadFromUtf8(reinterpret_cast<const BYTE*>(utf8.data()), static_cast<uint32_t>(utf8.size()));
}

std::wstring Utf8ToWide(const std::string& utf8)
{
    // Each input byte becomes one wide character. For multi-byte UTF-8 the result is at least as
    // long as the decoded text.
    return std::wstring(utf8.begin(), utf8.end());  // test inputs keep names ASCII
}

// The tree in a compact form: name(attr=value,...)"content"{children} siblings ';'-separated.
std::wstring Dump(const CXmlDocument& doc, uint32_t index)
{
    // Follows nextSibling until 0, which marks no further sibling, and recurses into firstChild.
    // Attributes come from MapAttributes, so at most 64 appear. Content is printed only when
    // non-empty. For example "<r a=\"1\"><c/><d>x</d></r>" dumps as r(a=1){c;d"x"}.
    std::wstring out;
    for (; index != 0; index = doc.m_pElements[index].nextSibling) {
        if (!out.empty()) {
            out += L";";
        }
        out += doc.ElementName(index);
        CXmlElementRef ref(static_cast<int>(index), &doc);
        ref.MapAttributes();
        if (ref.m_nAttributeCount > 0) {
            out += L"(";
            for (int i = 0; i < ref.m_nAttributeCount; ++i) {
                out += (i ? L"," : L"") + std::wstring(ref.AttributeName(i)) + L"=" + ref.AttributeValue(i);
            }
            out += L")";
        }
        const std::wstring content = doc.ElementContent(index);
        if (!content.empty()) {
            out += L"\"" + content + L"\"";
        }
        if (doc.m_pElements[index].firstChild != 0) {
            out += L"{" + Dump(doc, doc.m_pElements[index].firstChild) + L"}";
        }
    }
    return out;
}

// Nested(2) is "<a><a></a></a>": levels start tags, then as many end tags.
std::string Nested(int levels)
{
    std::string s;
    for (int i = 0; i < levels; ++i) {
        s += "<a>";
    }
    for (int i = 0; i < levels; ++i) {
        s += "</a>";
    }
    return s;
}

// ManyAttributes(2) is "<a n0=\"0\" n1=\"1\"/>".
std::string ManyAttributes(int count)
{
    std::string s = "<a";
    for (int i = 0; i < count; ++i) {
        s += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    }
    return s + "/>";
}

struct ReaderCase {
    const char* what;
    std::string input;
    bool ok;
    std::wstring expect;  // the dump on success, the error text on failure
    const wchar_t* context = nullptr;
    // Used where a dump would be unwieldy, such as 256 nested levels.
    uint32_t count = 0;  // checked instead of the dump when not 0
};

}  // namespace

TEST(XmlDocument, ReaderCases)
{
    // The expected list "n0=0,...,n63=63" stops at n63, so the 65th attribute must be left
    // unindexed.
    std::wstring many;
    for (int i = 0; i < 64; ++i) {
        many += std::wstring(i ? L"," : L"") + L"n" + std::to_wstring(i) + L"=" + std::to_wstring(i);
    }
    // The expected results include several edge cases. An empty element name is accepted. A
    // top-level end tag ends the parse with success, so anything after it is ignored. An unclosed
    // root or child is accepted, while an unclosed grandchild fails. 256 levels give 257 records
    // because record 0 is reserved.
    const ReaderCase cases[] = {
        // Forms of elements and attributes.
        {"empty-element tag", "<a/>", true, L"a"},
        {"empty-element tag with blank", "<a />", true, L"a"},
        {"attributes then />", "<a x=\"1\"  y = \"2\"/>", true, L"a(x=1,y=2)"},
        {"attribute name touching =", "<a x=\"1\"y=\"2\">t</a>", true, L"a(x=1,y=2)\"t\""},
        {"duplicate attribute names kept", "<a x=\"1\" x=\"2\"/>", true, L"a(x=1,x=2)"},
        {"name characters", "<n_1:b.c d:e=\"v\"/>", true, L"n_1:b.c(d:e=v)"},
        {"empty element name", "<>x</>", true, L"\"x\""},
        {"blank after <", "< a/>", true, L"a"},
        {"end tag with blank before >", "<a></a >", true, L"a"},
        {"end tag with blank after </", "<a></ a>", true, L"a"},
        {"65 attributes: first 64 indexed", ManyAttributes(65), true, L"a(" + many + L")"},
        {"non-ASCII name and value", "<\xc3\xa9t\xc3\xa9 v=\"\xe4\xb8\xad\"/>", true, L"\x00e9t\x00e9(v=\x4e2d)"},
        {"invalid UTF-8 becomes replacement", "<a v=\"\xff\"/>", true, L"a(v=\xfffd)"},
        // Text and entities.
        {"entities decoded", "<a>t&lt;u&amp;v&#65;</a>", true, L"a\"t<u&v&#65;\""},
        {"unknown entity literal", "<a>&foo;&gt</a>", true, L"a\"&foo;&gt\""},
        {"hex reference literal", "<a v=\"&#x41;\"/>", true, L"a(v=&#x41;)"},
        {"quote entity in value, next attribute found", "<a x=\"&quot;q&quot;\" y=\"&apos;\"/>", true,
         L"a(x=\"q\",y=')"},
        {"whitespace and line breaks kept", "<a>\r\n x \t</a>", true, L"a\"\r\n x \t\""},
        {"text before first child", "<a>text<b/></a>", true, L"a\"text\"{b}"},
        {"text after a child", "<a><b/>tail</a>", false, L"Expected start tag", L"tail</a>"},
        {"mixed content", "<a>x<b/>y</a>", false, L"Expected start tag"},
        // Document level.
        {"byte-order mark only", "\xef\xbb\xbf", true, L""},
        {"blanks, comments and instructions only", " <?xml version=\"1.0\"?>\n<!-- c -->\n", true, L""},
        {"mark then root", "\xef\xbb\xbf<r a=\"1\"><c/><d>x</d></r>", true, L"r(a=1){c;d\"x\"}"},
        {"two top-level elements", "<a/><b/>", true, L"a;b"},
        {"text at top level", "x<a/>", false, L"Expected start tag", L"x<a/>"},
        {"top-level end tag stops the parse", "<a/></b><c/>", true, L"a"},
        {"unclosed root and child", "<r><c>text", true, L"r{c\"text\"}"},
        {"unclosed root with children", "<r><a/><b x=\"1\">", true, L"r{a;b(x=1)}"},
        {"unclosed grandchild", "<r><c><d>text", false, L"Expected end-tag start"},
        {"child list of a grandparent ends", "<r><c><d/>", false, L"Expected start tag"},
        {"mismatched end tag", "<a></b>", false, L"Unmatched closing tag", L"b>"},
        {"longer end tag", "<ab></a>", false, L"Unmatched closing tag"},
        {"end tag compared over start length", "<a></ab>", false, L"Unmatched closing tag", L">"},
        {"trailing garbage ignored", "<a/></b><c/>junk<", true, L"a"},
        // Errors of tags and attributes.
        {"text ends behind name", "<abc", false, L"Error parsing element name"},
        {"no closing of start tag", "<a x=\"1\"", false, L"Expected start-tag closing"},
        {"single-quoted attribute", "<a x='1'>", false, L"Expected attribute value"},
        {"attribute without value", "<a x>", false, L"Error while parsing attributes"},
        {"hyphenated element name", "<x-y>", false, L"Error while parsing attributes"},
        {"hyphenated attribute name", "<a data-x=\"1\"/>", false, L"Error while parsing attributes"},
        {"text ends in value", "<a x=\"1", false, L"Error while parsing attribute string"},
        {"start tag then junk", "<a x=\"1\" ?>", false, L"Error while parsing attributes"},
        // Inputs from outside the subset.
        {"UTF-16 file", std::string("\xff\xfe<\0a\0/\0>\0", 10), false, L"Expected start tag"},
        {"DOCTYPE swallows the rest", "<!DOCTYPE a><a/>", true, L""},
        {"CDATA swallows up to a comment end", "<r/><![CDATA[x]]><c/><!-- c --><d/>", true, L"r;d"},
        {"comment containing ->", "<!-- a->b --><r/>", false, L"Expected start tag"},
        {"surrogate pair in a name", "<a\xf0\x9f\x98\x80/>", false, L"Error while parsing attributes"},
        // Depth.
        {"256 levels", Nested(256), true, L"", nullptr, 257},
        {"257 levels", Nested(257), false, L"Expected end-tag start"},
        {"100000 levels", Nested(100000), false, L"Expected end-tag start"},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        CXmlDocument doc;
        const bool ok = Load(doc, c.input);
        // ASSERT stops the whole test at the first case whose outcome differs. The error text is
        // narrowed one character at a time for the message.
        ASSERT_EQ(ok, c.ok) << "error: " << std::string(doc.m_szError, doc.m_szError + wcslen(doc.m_szError));
        if (!ok) {
            EXPECT_STREQ(doc.m_szError, c.expect.c_str());
            if (c.context != nullptr) {
                EXPECT_STREQ(doc.m_szErrorContext, c.context);
            }
            // A failed load leaves the document empty: no records, no text and no element table.
            EXPECT_EQ(doc.m_nCount, 0u);
            EXPECT_EQ(doc.m_pText, nullptr);
            EXPECT_EQ(doc.m_pElements, nullptr);
        } else if (c.count != 0) {
            EXPECT_EQ(doc.m_nCount, c.count);
        } else {
            // A count of 1 means only the reserved record, so there are no elements and the
            // expected dump is empty. Dump starts at record 1, the first top-level element.
            EXPECT_EQ(doc.m_nCount > 1 ? Dump(doc, 1) : L"", c.expect);
        }
        // Clear runs here and again in the destructor, so a repeated Clear is exercised too.
        doc.Clear();
    }
}

// Callers read names, values and contents straight from the rewritten buffer.
TEST(XmlDocument, BufferLayoutAfterParse)
{
    CXmlDocument doc;
    ASSERT_TRUE(Load(doc, "<a x=\"&amp;&lt;\" y=\"1\">t&gt;u</a>"));
    // "=" became a blank and the name's end a terminator; decoding freed characters
    // turned into blanks; every "<" and closing quote became a terminator.
    const wchar_t expected[] = L"\0a\0x\0\"&<\0      \0 y\0\"1\0>t>u\0  \0/a>";
    // The literal's own terminator makes 34 characters; only the 33 rewritten ones are compared.
    ASSERT_EQ(sizeof(expected) / sizeof(wchar_t), 34u);
    EXPECT_EQ(std::wstring(doc.m_pText, 33), std::wstring(expected, 33));
    EXPECT_EQ(doc.m_pElements[1].name, 1u);
    // Offset 1 is the 'a' just after the terminator that replaced '<'. Offset 23 is the 't' just
    // after the '>' at 22, which stays in place.
    EXPECT_EQ(doc.m_pElements[1].content, 23u);
}

TEST(XmlDocument, FileLimits)
{
    wchar_t folder[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring path = std::wstring(folder) + L"qyx_xml_limits.xml";
    auto write = [&](const std::string& bytes) {
        const HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        CloseHandle(f);
    };
    // 3 + (XmlMaxFileSize - 7) + 4 bytes is exactly the limit, and the next case adds one byte, so
    // the limit is inclusive.
    std::string biggest = "<a>" + std::string(XmlMaxFileSize - 7, 'x') + "</a>";
    ASSERT_EQ(biggest.size(), XmlMaxFileSize);

    struct Case {
        std::string content;
        bool ok;
        const wchar_t* error;
    };
    const Case cases[] = {
        {biggest, true, L""},
        {biggest + " ", false, L"File too large"},
        {"", false, L"File is empty"},
        {"<r><c/></r>", true, L""},
    };
    for (const Case& c : cases) {
        write(c.content);  // also proves the previous load closed the file
        CXmlDocument doc;
        EXPECT_EQ(doc.LoadFromFile(path.c_str()), c.ok);
        EXPECT_STREQ(doc.m_szError, c.error);
        // A successful load sets an empty error. The short document (under 20 bytes) has r and c
        // besides record 0, giving 3 records; the large one has only a, giving 2.
        EXPECT_EQ(doc.m_nCount, c.ok ? 2u + (c.content.size() < 20) : 0u);
    }
    DeleteFileW(path.c_str());
    CXmlDocument doc;
    // The file was deleted, so the open itself fails.
    EXPECT_FALSE(doc.LoadFromFile(path.c_str()));
    EXPECT_STREQ(doc.m_szError, L"Error opening file");
}

// Mutated inputs never crash or hang the reader, and what it accepts is a sound tree.
TEST(XmlDocument, SeededMutationsStaySafe)
{
    // The seeds are a profile-like tree, a document with byte-order mark, declaration, comment,
    // entities and text before a child, and an unclosed tree the reader accepts.
    const std::string seeds[] = {
        "<Profile Name=\"Backup\">\n  <Endpoint Name=\"Mic\" DataFlow=\"In\">\n"
        "    <ApoEffect Name=\"MicInVolume\">\n      <Property Name=\"\" Value=\"1\" UIName=\"__Balance\" />\n"
        "    </ApoEffect>\n  </Endpoint>\n</Profile>\n",
        "\xef\xbb\xbf<?xml version=\"1.0\"?><!-- c --><Window a=\"&amp;&quot;\"><Grid>t&lt;<B "
        "x=\"1\"/></Grid></Window>",
        "<r><c>text",
    };
    const char alphabet[] = "<>/=\"'&;!?- \n\tax\xc3\xa9\xf0";
    // A fixed seed makes every run, and any failure, reproducible.
    std::mt19937 random(20261214u);
    int accepted = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::string input = seeds[iteration % 3];
        // Each input gets 1 to 6 edits. An edit replaces a byte, inserts one, erases up to 8, or
        // copies up to 16 bytes from elsewhere.
        const int edits = 1 + static_cast<int>(random() % 6);
        // Stops once the input is empty, because the modulo by input.size() would then divide by
        // zero.
        for (int e = 0; e < edits && !input.empty(); ++e) {
            const size_t at = random() % input.size();
            switch (random() % 4) {
                case 0:
                    input[at] = alphabet[random() % (sizeof(alphabet) - 1)];
                    break;
                case 1:
                    input.insert(at, 1, alphabet[random() % (sizeof(alphabet) - 1)]);
                    break;
                case 2:
                    input.erase(at, 1 + random() % 8);
                    break;
                default:
                    // substr clips a length that runs past the end, so the copy never reads
                    // outside the string.
                    input.insert(at, input.substr(random() % input.size(), 1 + random() % 16));
                    break;
            }
        }
        CXmlDocument doc;
        if (!Load(doc, input)) {
            EXPECT_EQ(doc.m_nCount, 0u);
            continue;
        }
        ++accepted;
        const size_t length = Utf8ToWide(input).size() + 1;  // an upper bound on the decoded text
        for (uint32_t k = 1; k < doc.m_nCount; ++k) {
            const XmlElementRecord& r = doc.m_pElements[k];
            // Offsets must lie inside the decoded text. A parent must precede its child, and
            // children and siblings must follow. These orders make every walk over the table end.
            ASSERT_LT(r.name, length);
            ASSERT_LT(r.content, length);
            ASSERT_LT(r.parent, k);
            ASSERT_TRUE(r.firstChild == 0 || r.firstChild > k);
            ASSERT_TRUE(r.nextSibling == 0 || r.nextSibling > k);
            CXmlElementRef ref(static_cast<int>(k), &doc);
            ref.MapAttributes();
            for (int i = 0; i < ref.m_nAttributeCount; ++i) {
                // Each value lies no later than the content start, and wcslen must find its
                // terminator inside the buffer.
                ASSERT_LT(ref.m_Attributes[i].value, r.content + 1);
                (void)wcslen(ref.AttributeValue(i));
            }
        }
    }
    // Above 100 accepted inputs, the checks on accepted trees really ran.
    EXPECT_GT(accepted, 100);  // the loop also exercised successful parses
}
