/*
 * Reads a profile XML file into a tree of objects made by the listener, and writes such a tree
 * back as indented UTF-8 XML. Load parses with CXmlDocument, takes element 1 as the root, copies
 * values and attributes, and recurses through the children. It then hands the root to OnParsed,
 * while failures go to OnError. Save builds the whole text in m_Output with two spaces of indent
 * per depth and escaped values, converts it to UTF-8, and writes it through WriteFileReplacing.
 */
#include "device/ProfileParser.h"

#include "device/FileReplace.h"
#include "base/Helpers.h"
#include "base/XmlDocument.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <new>

namespace {

// Blank means empty or only tabs and line breaks: a space makes a value.
bool IsBlankContent(const wchar_t* text)
{
    for (; *text != L'\0'; ++text) {
        if (*text != L'\t' && *text != L'\n' && *text != L'\r') {
            return false;
        }
    }
    return true;
}

// Blank content is not set, so the node keeps its own default value. Attributes are copied in
// document order.
void CopyElement(const CXmlDocument& doc, uint32_t index, IXmlObject* node)
{
    const wchar_t* content = doc.ElementContent(index);
    if (!IsBlankContent(content)) {
        node->SetValue(content);
    }
    CXmlElementRef ref(static_cast<int>(index), &doc);
    ref.MapAttributes();
    for (int i = 0; i < ref.m_nAttributeCount; ++i) {
        node->SetAttribute(ref.AttributeName(i), ref.AttributeValue(i));
    }
}

// The reader limits the nesting depth, so this recursion is bounded.
void BuildChildren(IProfileParserListener* listener, const CXmlDocument& doc, uint32_t element, IXmlObject* node)
{
    // Children form a chain through firstChild and nextSibling, and index 0 ends it. Each child is
    // named against its parent, filled and added before its own subtree is built. OnElementEnd
    // runs only after that subtree is done.
    for (uint32_t c = doc.m_pElements[element].firstChild; c != 0; c = doc.m_pElements[c].nextSibling) {
        const wchar_t* name = doc.ElementName(c);
        IXmlObject* child = listener->CreateObject(name);
        child->SetName(name, node);
        CopyElement(doc, c, child);
        node->AddChild(child);
        if (doc.m_pElements[c].firstChild != 0) {
            BuildChildren(listener, doc, c, child);
        }
        child->OnElementEnd();
    }
}

// Takes two passes: the first measures, the second converts. If measuring fails the result is
// empty, and Save would then write an empty file.
std::string ToUtf8(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                            nullptr);
    }
    return utf8;
}

// What text and attribute values write as entity references.
struct XmlEntity {
    wchar_t character;
    const wchar_t* reference;
};
constexpr wchar_t kXmlSpecials[] = L"&<>\"'";
constexpr XmlEntity kXmlEntities[] = {
    {L'&', L"&amp;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"}, {L'"', L"&quot;"}, {L'\'', L"&apos;"},
};

}  // namespace

// Text with no special character comes back unchanged. Otherwise each special character becomes
// its entity, so "a<b" becomes "a&lt;b".
std::wstring EscapeXmlText(const std::wstring& text)
{
    if (text.find_first_of(kXmlSpecials) == std::wstring::npos) {
        return text;
    }
    std::wstring escaped;
    escaped.reserve(text.size() + 16);
    for (wchar_t c : text) {
        const XmlEntity* entity = std::find_if(std::begin(kXmlEntities), std::end(kXmlEntities),
                                               [c](const XmlEntity& e) { return e.character == c; });
        if (entity != std::end(kXmlEntities)) {
            escaped += entity->reference;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

CProfileParser* CreateProfileParser(IProfileParserListener* listener)
{
    // Returns null if allocation fails, which CProfileControl checks before every use.
    return new (std::nothrow) CProfileParser(listener);
}

int CProfileParser::Load(const wchar_t* path)
{
    CXmlDocument doc;
    if (!doc.LoadFromFile(path)) {
        m_pListener->OnError(FormatString(L"Fail to load profile file( %s )", path));
        return 0;
    }
    // Element 1 is the root, so a count of 1 or less means there is no root element.
    if (doc.m_nCount <= 1) {
        doc.Clear();
        m_pListener->OnError(L"Profile file root node is invalid");
        return 0;
    }
    const wchar_t* rootName = doc.ElementName(1);
    IXmlObject* root = m_pListener->CreateObject(rootName);
    root->SetName(rootName, nullptr);
    CopyElement(doc, 1, root);
    BuildChildren(m_pListener, doc, 1, root);
    doc.Clear();
    m_pListener->OnParsed(root);
    return 1;
}

void CProfileParser::WriteStartTag(IXmlObject* node)
{
    // Indents two spaces per depth and leaves the tag open for the caller to finish.
    m_Output.append(static_cast<size_t>(node->GetDepth()) * 2, L' ');
    m_Output += L"<" + node->GetName();
    std::wstring name, value;
    for (int i = 0; i < node->GetAttributeCount(); ++i) {
        node->GetAttribute(name, value, i);
        m_Output += L" " + name + L"=\"" + EscapeXmlText(value) + L"\"";
    }
}

// Writes every child of the parent, then the parent's end tag.
void CProfileParser::WriteChildren(IXmlObject* parent)
{
    // Null children are skipped. A leaf with no value closes itself as "<x />", and a leaf with a
    // value goes on one line.
    for (int i = 0; i < parent->GetChildCount(); ++i) {
        IXmlObject* child = parent->GetChild(i);
        if (child == nullptr) {
            continue;
        }
        WriteStartTag(child);
        if (child->GetChildCount() > 0) {
            m_Output += L">\n";
            WriteChildren(child);
        } else if (child->GetValue().empty()) {
            m_Output += L" />\n";
        } else {
            m_Output += L">" + EscapeXmlText(child->GetValue()) + L"</" + child->GetName() + L">\n";
        }
    }
    // WriteChildren writes the parent's end tag, so callers must not write it again.
    m_Output.append(static_cast<size_t>(parent->GetDepth()) * 2, L' ');
    m_Output += L"</" + parent->GetName() + L">\n";
}

int CProfileParser::Save(const wchar_t* path, IXmlObject* root)
{
    if (root == nullptr || path == nullptr) {
        return 0;
    }
    m_Output.clear();
    WriteStartTag(root);
    if (root->GetChildCount() > 0) {
        m_Output += L">\n";
        WriteChildren(root);
    } else if (!root->GetValue().empty()) {
        m_Output += L">" + EscapeXmlText(root->GetValue()) + L"</" + root->GetName() + L">\n";
    } else {
        // An empty root is not self-closed: it is written as "<name >" with its end tag on the
        // next line.
        m_Output += L" >\n";
        m_Output.append(static_cast<size_t>(root->GetDepth()) * 2, L' ');
        m_Output += L"</" + root->GetName() + L">\n";
    }
    // m_Output is cleared after conversion, so the wide text does not outlive the call.
    const std::string utf8 = ToUtf8(m_Output);
    m_Output.clear();
    // Written beside the old file and moved over it only when complete: a failed save
    // never costs the settings already stored.
    return WriteFileReplacing(path, utf8) ? 1 : 0;
}
