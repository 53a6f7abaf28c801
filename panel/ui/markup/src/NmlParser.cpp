/*
 * Turns markup files into element trees through a listener, and keeps the style trees that
 * elements take default and named setters from. LoadDictionary reads a dictionary file and copies
 * each merged source it lists into m_styles; styles apply only to files parsed after that.
 * ParseFile loads one document, optionally creates its root under a parent, applies defaults and
 * then the element's own attributes, and walks the children recursively. The listener creates
 * elements, receives every attribute and is told when each element and the document are complete.
 * m_openFiles holds the folded names of the files being parsed, so a nested call for a file
 * already open returns null.
 */
#include "markup/NmlParser.h"

#include <algorithm>
#include <cwctype>
#include <memory>

#include "base/Helpers.h"
#include "base/XmlDocument.h"
#include "base/XmlObject.h"
#include "markup/NmlObject.h"

namespace {

// Index of the root element; index 0 ends every child and sibling chain, so a document needs a
// count above 1 to have a root.
constexpr uint32_t kRoot = 1;
const wchar_t kDictionaryRoot[] = L"ResourceDictionary.MergedDictionaries";

bool LoadDocument(CXmlDocument& document, const std::wstring& path)
{
    return document.Load(path.c_str()) && document.m_nCount > kRoot;
}

struct Attributes {
    CXmlElementRef ref;
    // Attribute names and values can be read only after MapAttributes has run, which is why the
    // constructor calls it.
    Attributes(const CXmlDocument& document, int node) : ref(node, &document) { ref.MapAttributes(); }
    int Count() const { return ref.m_nAttributeCount; }
    std::wstring Name(int i) const { return ref.AttributeName(i); }
    std::wstring Value(int i) const { return ref.AttributeValue(i); }
    bool Has(const std::wstring& name) const
    {
        for (int i = 0; i < Count(); ++i) {
            if (Name(i) == name) return true;
        }
        return false;
    }
};

// A setter counts only with exactly Property then Value.
bool ReadSetter(IXmlObject* node, std::wstring& property, std::wstring& value)
{
    if (node == nullptr || node->GetName() != L"Setter" || node->GetAttributeCount() != 2) return false;
    std::wstring first, second;
    if (!node->GetAttributeAt(0, first, property) || !node->GetAttributeAt(1, second, value)) return false;
    return first == L"Property" && second == L"Value";
}

std::wstring FirstAttributeValue(IXmlObject* node)
{
    std::wstring name, value;
    if (node == nullptr || node->GetAttributeCount() < 1) return {};
    node->GetAttributeAt(0, name, value);
    return value;
}

// File names compare without letter case, as the file system does.
std::wstring FoldPath(std::wstring path)
{
    // Example: "Skins/Main.NML" and "skins\main.nml" both fold to "skins\main.nml".
    std::transform(path.begin(), path.end(), path.begin(),
                   [](wchar_t c) { return c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c)); });
    return path;
}

}  // namespace

INmlParser* CreateNmlParser(INmlParserListener* pListener) { return new CNmlParser(pListener); }

CNmlParser::~CNmlParser() { ReleaseStyles(); }

void CNmlParser::Release() { delete this; }

void CNmlParser::ReleaseStyles()
{
    for (IXmlObject* tree : m_styles)
        tree->Release();
    m_styles.clear();
}

std::wstring CNmlParser::ResolvePath(const std::wstring& path) const
{
    // A ':' as the second character marks a drive-rooted path such as "C:\a.nml", which is kept as
    // is; anything else is appended to m_resourceFolder with no separator added, so "a.nml" under
    // "D:\res\" becomes "D:\res\a.nml".
    if (path.size() >= 2 && path[1] == L':') return path;
    return FormatString(L"%s%s", m_resourceFolder.c_str(), path.c_str());
}

// --- files -------------------------------------------------------------------------------------

INmlObject* CNmlParser::ParseFile(const std::wstring& path, INmlObject* pElement, const RECT* pRect)
{
    const std::wstring key = FoldPath(path);
    // A file already being parsed higher up the call chain returns null instead of parsing itself
    // again.
    if (std::find(m_openFiles.begin(), m_openFiles.end(), key) != m_openFiles.end()) return nullptr;

    CXmlDocument document;
    if (!LoadDocument(document, path)) return nullptr;

    // The name is pushed only after a successful load; the guard pops it on every exit, including
    // early returns and exceptions.
    m_openFiles.push_back(key);
    struct OpenFileGuard {
        std::vector<std::wstring>& files;
        ~OpenFileGuard() { files.pop_back(); }
    } guard{m_openFiles};

    const std::wstring rootName = document.ElementName(kRoot);
    INmlObject* element = pElement;
    INmlObject* created = nullptr;
    try {
        // With a rectangle, the root is a new element under pElement, placed at the rectangle;
        // without one, the document's attributes go onto pElement itself.
        if (pRect != nullptr) {
            element = created = m_pListener->CreateElement(rootName, pElement);
            if (element == nullptr) return nullptr;
            ApplyDefaultSetters(element, L"Control");
            ApplyDefaultSetters(element, rootName);
            // These rectangle values are set first, so the root's own Left and Top (applied later
            // with the offset) and its own Width and Height replace them.
            m_pListener->SetAttribute(element, L"Left", FormatString(L"%d", pRect->left));
            m_pListener->SetAttribute(element, L"Top", FormatString(L"%d", pRect->top));
            m_pListener->SetAttribute(element, L"Width", FormatString(L"%d", pRect->right - pRect->left));
            m_pListener->SetAttribute(element, L"Height", FormatString(L"%d", pRect->bottom - pRect->top));
        } else {
            ApplyDefaultSetters(element, L"Control");
            ApplyDefaultSetters(element, rootName);
        }
        if (element != nullptr) ApplyAttributes(document, kRoot, rootName, element, pRect);
        // Only a root created here is reported complete at this point; the document completion is
        // reported in both cases.
        if (pRect != nullptr) m_pListener->ElementCompleted(element);
        ParseChildren(document, kRoot, element);
        m_pListener->DocumentCompleted(element);
    } catch (...) {
        // The root made here goes with its element tree; the caller removes the controls.
        if (created != nullptr) created->Release();
        throw;
    }
    return element;
}

void CNmlParser::ApplyAttributes(const CXmlDocument& document, int node, const std::wstring& elementName,
                                 INmlObject* pElement, const RECT* pRect)
{
    const Attributes attributes(document, node);
    for (int i = 0; i < attributes.Count(); ++i) {
        const std::wstring name = attributes.Name(i);
        const std::wstring value = attributes.Value(i);
        if (name == L"Style") {
            ApplyStyleSetters(pElement, document, node, elementName, value);
        } else if (pRect != nullptr && name == L"Left") {
            // Example: with a rectangle whose left is 10, Left="5" sets Left to "15"; child
            // elements get no offset because they pass a null rectangle.
            m_pListener->SetAttribute(pElement, name, FormatString(L"%d", NmlParseInt(value) + pRect->left));
        } else if (pRect != nullptr && name == L"Top") {
            m_pListener->SetAttribute(pElement, name, FormatString(L"%d", NmlParseInt(value) + pRect->top));
        } else {
            m_pListener->SetAttribute(pElement, name, value);
        }
    }
}

// The reader limits the nesting depth, so this recursion is bounded.
void CNmlParser::ParseChildren(const CXmlDocument& document, int node, INmlObject* pParent)
{
    // Children are visited in document order through first-child and next-sibling links, ending at
    // index 0.
    for (uint32_t c = document.m_pElements[node].firstChild; c != 0; c = document.m_pElements[c].nextSibling) {
        const std::wstring name = document.ElementName(c);
        INmlObject* child = m_pListener->CreateElement(name, pParent);
        // A child the listener refuses is skipped together with its whole subtree.
        if (child == nullptr) continue;
        // Order: Control defaults, then defaults for the element's name, then its own attributes,
        // so the element's own value is the last one set.
        ApplyDefaultSetters(child, L"Control");
        ApplyDefaultSetters(child, name);
        ApplyAttributes(document, static_cast<int>(c), name, child, nullptr);
        // The element is reported complete before its children are parsed.
        m_pListener->ElementCompleted(child);
        if (document.m_pElements[c].firstChild != 0) ParseChildren(document, static_cast<int>(c), child);
    }
}

// --- styles ----------------------------------------------------------------------------------

void CNmlParser::ApplyDefaultSetters(INmlObject* pElement, const std::wstring& key)
{
    if (pElement == nullptr) return;
    for (IXmlObject* tree : m_styles) {
        // This is a substring match, so the key "Control" picks any tree whose root name contains
        // it.
        if (tree->GetName().find(key) == std::wstring::npos) continue;
        for (int i = 0; i < tree->GetChildCount(); ++i) {
            std::wstring property, value;
            if (ReadSetter(tree->GetChild(i), property, value)) m_pListener->SetAttribute(pElement, property, value);
        }
        // Only the first matching tree is applied.
        return;
    }
}

IXmlObject* CNmlParser::FindNamedStyle(const std::wstring& elementName, const std::wstring& key) const
{
    for (IXmlObject* tree : m_styles) {
        if (tree->GetName().find(elementName) == std::wstring::npos) continue;
        for (int i = 0; i < tree->GetChildCount(); ++i) {
            IXmlObject* style = tree->GetChild(i);
            // A style is found by the value of its first attribute, whatever that attribute is
            // called; the first match across all trees wins.
            if (style->GetName() == L"Style" && FirstAttributeValue(style) == key) return style;
        }
    }
    return nullptr;
}

void CNmlParser::ApplyStyleSetters(INmlObject* pElement, const CXmlDocument& document, int node,
                                   const std::wstring& elementName, const std::wstring& key)
{
    IXmlObject* style = FindNamedStyle(elementName, key);
    if (style == nullptr) return;
    const Attributes own(document, node);
    for (int i = 0; i < style->GetChildCount(); ++i) {
        std::wstring property, value;
        if (!ReadSetter(style->GetChild(i), property, value)) continue;
        // The element's own attribute always wins, wherever it stands.
        if (own.Has(property)) continue;
        m_pListener->SetAttribute(pElement, property, value);
    }
}

IXmlObject* CNmlParser::CopyStyleTree(const CXmlDocument& document, int node, IXmlObject* pParent)
{
    // The deep copy is needed because the CXmlDocument is destroyed when the loader returns, while
    // the copies stay in m_styles.
    IXmlObject* copy = m_pListener->CreateStyleNode();
    // A node the listener fails to create is dropped together with its whole subtree.
    if (copy == nullptr) return nullptr;
    copy->Init(document.ElementName(node), pParent);
    const Attributes attributes(document, node);
    for (int i = 0; i < attributes.Count(); ++i) {
        copy->SetAttribute(attributes.Name(i).c_str(), attributes.Value(i).c_str());
    }
    for (uint32_t c = document.m_pElements[node].firstChild; c != 0; c = document.m_pElements[c].nextSibling) {
        if (IXmlObject* child = CopyStyleTree(document, static_cast<int>(c), copy)) copy->AddChild(child);
    }
    return copy;
}

void CNmlParser::CollectMergedSources(const CXmlDocument& document)
{
    // Only a root named exactly ResourceDictionary.MergedDictionaries lists sources; the first
    // attribute value of each child is taken as a path.
    if (std::wstring(document.ElementName(kRoot)) != kDictionaryRoot) return;
    for (uint32_t c = document.m_pElements[kRoot].firstChild; c != 0; c = document.m_pElements[c].nextSibling) {
        const Attributes attributes(document, static_cast<int>(c));
        if (attributes.Count() > 0) m_mergedSources.push_back(attributes.Value(0));
    }
}

IXmlObject* CNmlParser::LoadStyleFile(const std::wstring& path)
{
    CXmlDocument document;
    if (!LoadDocument(document, path)) return nullptr;
    return CopyStyleTree(document, kRoot, nullptr);
}

BOOL CNmlParser::LoadDictionary(const std::wstring& path)
{
    CXmlDocument document;
    if (!LoadDocument(document, path)) return FALSE;
    // The dictionary's own copy is released at the end; only the merged files' trees are kept in
    // m_styles.
    IXmlObject* dictionary = CopyStyleTree(document, kRoot, nullptr);
    CollectMergedSources(document);
    for (const std::wstring& source : m_mergedSources) {
        // Relative sources resolve against the resource folder; files that fail to load are
        // skipped, and the call still returns TRUE.
        if (IXmlObject* tree = LoadStyleFile(ResolvePath(source))) m_styles.push_back(tree);
    }
    // Cleared so that a later dictionary does not reload these sources.
    m_mergedSources.clear();
    if (dictionary != nullptr) dictionary->Release();
    return TRUE;
}
