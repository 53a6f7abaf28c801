#include "base/XmlDocument.h"

#include <cstdlib>
#include <cwchar>
#include <cwctype>

namespace {

bool IsBlank(wchar_t c) { return c >= 1 && c <= 32; }

bool IsNameChar(wchar_t c) { return c == L'_' || c == L':' || c == L'.' || iswalnum(c); }

void SkipBlanks(wchar_t*& p)
{
    while (IsBlank(*p)) {
        ++p;
    }
}

// Copies at most capacity - 1 characters of a terminated text and terminates.
template <size_t N>
void CopyBounded(wchar_t (&target)[N], const wchar_t* source)
{
    const size_t length = source ? wcsnlen(source, N - 1) : 0;
    wmemcpy(target, source ? source : L"", length);
    target[length] = L'\0';
}

// Decodes the entity behind an "&" at p. Only the five named entities are known;
// anything else gives a literal "&" and consumes nothing.
wchar_t DecodeEntity(wchar_t*& p)
{
    struct Entity {
        const wchar_t* name;
        size_t length;
        wchar_t value;
    };
    static const Entity entities[] = {
        {L"amp;", 4, L'&'}, {L"lt;", 3, L'<'}, {L"gt;", 3, L'>'}, {L"quot;", 5, L'"'}, {L"apos;", 5, L'\''},
    };
    for (const Entity& e : entities) {
        if (wcsncmp(p, e.name, e.length) == 0) {
            p += e.length;
            return e.value;
        }
    }
    return L'&';
}

// Reads text in place up to the stop character or the end of the text, decoding
// entities. On return p is at the stop character (or the terminator) and the result
// is the write position; the characters freed by decoding are turned into spaces.
wchar_t* ReadText(wchar_t*& p, wchar_t stop)
{
    wchar_t* write = p;
    while (*p != L'\0' && *p != stop) {
        if (*p == L'&') {
            ++p;
            *write++ = DecodeEntity(p);
        } else {
            *write++ = *p++;
        }
    }
    for (wchar_t* q = write + 1; q < p; ++q) {
        *q = L' ';
    }
    return write;
}

}  // namespace

bool CXmlDocument::LoadFromFile(const wchar_t* path)
{
    Reset();
    m_szError[0] = L'\0';
    m_szErrorContext[0] = L'\0';

    const HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        CopyBounded(m_szError, L"Error opening file");
        return false;
    }
    LARGE_INTEGER size = {};
    const BOOL sized = GetFileSizeEx(file, &size);
    if (sized && size.QuadPart == 0) {
        CloseHandle(file);
        CopyBounded(m_szError, L"File is empty");
        return false;
    }
    if (!sized || size.QuadPart > XmlMaxFileSize) {
        CloseHandle(file);
        CopyBounded(m_szError, sized ? L"File too large" : L"Could not read file");
        return false;
    }
    const DWORD length = static_cast<DWORD>(size.QuadPart);
    BYTE* bytes = static_cast<BYTE*>(malloc(length));
    DWORD read = 0;
    const BOOL ok = bytes != nullptr && ReadFile(file, bytes, length, &read, nullptr) && read == length;
    CloseHandle(file);
    if (!ok) {
        free(bytes);
        Reset();
        CopyBounded(m_szError, L"Could not read file");
        return false;
    }
    const bool parsed = LoadFromUtf8(bytes, length);
    free(bytes);
    return parsed;
}

bool CXmlDocument::LoadFromUtf8(const BYTE* bytes, uint32_t size)
{
    Reset();
    if (bytes == nullptr) {
        size = 0;
    }
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        size -= 3;
    }
    if (size > static_cast<uint32_t>(INT32_MAX)) {
        return false;
    }
    const char* source = reinterpret_cast<const char*>(bytes);
    int length = 0;
    if (size > 0) {
        length = MultiByteToWideChar(CP_UTF8, 0, source, static_cast<int>(size), nullptr, 0);
        if (length <= 0) {
            return false;
        }
    }
    m_pText = static_cast<wchar_t*>(malloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
    if (m_pText == nullptr) {
        return false;
    }
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, source, static_cast<int>(size), m_pText, length);
    }
    m_pText[length] = L'\0';
    if (!Parse()) {
        Reset();
        return false;
    }
    return true;
}

void CXmlDocument::Reset()
{
    free(m_pText);
    m_pText = nullptr;
    free(m_pElements);
    m_pElements = nullptr;
    m_nCount = 0;
}

void CXmlDocument::Clear()
{
    Reset();
    m_nCapacity = 0;
}

bool CXmlDocument::Grow()
{
    if (m_nCount == 0) {
        m_nCapacity = 0;
    }
    if (m_nCount < m_nCapacity && m_pElements != nullptr) {
        return true;
    }
    const uint64_t capacity = uint64_t{m_nCapacity} + m_nCapacity / 2 + 500;
    if (capacity > UINT32_MAX / sizeof(XmlElementRecord)) {
        return false;
    }
    auto* grown =
        static_cast<XmlElementRecord*>(realloc(m_pElements, static_cast<size_t>(capacity) * sizeof(XmlElementRecord)));
    if (grown == nullptr) {
        return false;
    }
    m_pElements = grown;
    m_nCapacity = static_cast<uint32_t>(capacity);
    return true;
}

// Appends a record for a new element; 0 when the table cannot grow.
uint32_t CXmlDocument::NewRecord(uint32_t parent)
{
    if (!Grow()) {
        CopyBounded(m_szError, L"Out of memory");
        m_szErrorContext[0] = L'\0';
        return 0;
    }
    const uint32_t index = m_nCount++;
    m_pElements[index] = XmlElementRecord{0, 0, 0, parent, 0};
    return index;
}

bool CXmlDocument::Fail(const wchar_t* message, const wchar_t* where)
{
    CopyBounded(m_szError, message);
    CopyBounded(m_szErrorContext, where);
    return false;
}

// At "?" or "!" behind a "<": skips a processing instruction up to "?>" or a comment
// or declaration up to the first "->" (or to the end of the text).
bool CXmlDocument::SkipMarkupDeclaration(wchar_t*& p)
{
    if (*p != L'?' && *p != L'!') {
        return false;
    }
    const wchar_t* close = *p == L'?' ? L"?>" : L"->";
    wchar_t* end = wcsstr(p, close);
    p = end != nullptr ? end + 2 : p + wcslen(p);
    SkipBlanks(p);
    return true;
}

bool CXmlDocument::Parse()
{
    m_szError[0] = L'\0';
    m_szErrorContext[0] = L'\0';
    m_nCount = 0;
    if (m_pText == nullptr) {
        return false;
    }
    if (!Grow()) {
        CopyBounded(m_szError, L"Out of memory");
        return false;
    }
    m_pElements[0] = XmlElementRecord{};  // reserved: index 0 means "none" in the links
    m_nCount = 1;

    wchar_t* p = m_pText;
    SkipBlanks(p);
    uint32_t previous = 0;
    for (;;) {
        if (*p == L'\0') {
            return true;
        }
        SkipBlanks(p);
        if (*p != L'<') {
            return Fail(L"Expected start tag", p);
        }
        if (p[1] == L'/') {
            return true;  // an end tag at the top level ends the document
        }
        *p++ = L'\0';
        SkipBlanks(p);
        if (SkipMarkupDeclaration(p)) {
            continue;
        }
        const uint32_t index = NewRecord(0);
        if (index == 0) {
            return false;
        }
        if (previous != 0) {
            m_pElements[previous].nextSibling = index;
        }
        previous = index;
        if (!ParseElement(p, index, 1)) {
            return false;
        }
        SkipBlanks(p);
    }
}

// Parses one element from its name on. A top-level element, or a child of the root,
// may end with the text; deeper elements must be closed.
bool CXmlDocument::ParseElement(wchar_t*& p, uint32_t index, int depth)
{
    wchar_t* const name = p;
    m_pElements[index].name = static_cast<uint32_t>(name - m_pText);
    while (IsNameChar(*p)) {
        ++p;
    }
    if (*p == L'\0') {
        return Fail(L"Error parsing element name", p);
    }
    wchar_t* const nameEnd = p;
    const size_t nameLength = static_cast<size_t>(nameEnd - name);
    if (!ParseAttributes(p)) {
        return false;
    }
    SkipBlanks(p);
    if (p[0] == L'/' && p[1] == L'>') {
        m_pElements[index].content = static_cast<uint32_t>(p - m_pText);
        *p = L'\0';
        p += 2;
    } else if (p[0] == L'>') {
        ++p;
        m_pElements[index].content = static_cast<uint32_t>(p - m_pText);
        wchar_t* const contentEnd = ReadText(p, L'<');
        const uint32_t parent = m_pElements[index].parent;
        const bool mayEndWithText = parent == 0 || parent == 1;
        if (*p == L'\0') {
            *contentEnd = L'\0';
            if (!mayEndWithText) {
                return Fail(L"Expected end-tag start", p);
            }
            *nameEnd = L'\0';
            return true;
        }
        if (p[1] != L'/' && !ParseChildren(p, index, depth + 1)) {
            return false;
        }
        const bool endTag = p[0] == L'<' && p[1] == L'/';
        *contentEnd = L'\0';  // may be the "<" itself: test for the end tag first
        if (endTag) {
            *p = L'\0';
            p += 2;
            SkipBlanks(p);
            if (wcsncmp(p, name, nameLength) != 0) {
                return Fail(L"Unmatched closing tag", p);
            }
            p += nameLength;
            SkipBlanks(p);
            if (*p != L'>') {
                return Fail(L"Unmatched closing tag", *p != L'\0' ? p + 1 : p);
            }
            ++p;
        }
    } else {
        return Fail(L"Expected start-tag closing", p);
    }
    *nameEnd = L'\0';
    return true;
}

bool CXmlDocument::ParseChildren(wchar_t*& p, uint32_t parent, int depth)
{
    SkipBlanks(p);
    uint32_t previous = 0;
    for (;;) {
        if (*p == L'\0') {
            return parent == 1 ? true : Fail(L"Expected start tag", p);
        }
        SkipBlanks(p);
        if (*p != L'<') {
            return Fail(L"Expected start tag", p);
        }
        if (p[1] == L'/') {
            return true;  // the parent's end tag; the caller checks it
        }
        *p++ = L'\0';
        SkipBlanks(p);
        if (SkipMarkupDeclaration(p)) {
            continue;
        }
        if (depth > XmlMaxDepth) {
            // Deeper nesting would only exhaust the stack; no file of the panel needs it.
            return Fail(L"Expected end-tag start", p);
        }
        const uint32_t index = NewRecord(parent);
        if (index == 0) {
            return false;
        }
        if (previous != 0) {
            m_pElements[previous].nextSibling = index;
        } else {
            m_pElements[parent].firstChild = index;
        }
        previous = index;
        if (!ParseElement(p, index, depth)) {
            return false;
        }
        SkipBlanks(p);
    }
}

// At the character behind an element name: reads name="value" pairs up to "/", ">"
// or the end of the text.
bool CXmlDocument::ParseAttributes(wchar_t*& p)
{
    if (*p == L'>' || *p == L'/') {
        return true;
    }
    *p++ = L'\0';  // ends the element name
    SkipBlanks(p);
    for (;;) {
        if (*p == L'\0' || *p == L'/' || *p == L'>') {
            return true;
        }
        while (IsNameChar(*p)) {
            ++p;
        }
        wchar_t* const nameEnd = p;
        SkipBlanks(p);
        if (*p != L'=') {
            return Fail(L"Error while parsing attributes", p);
        }
        *p++ = L' ';
        *nameEnd = L'\0';
        SkipBlanks(p);
        if (*p != L'"') {
            return Fail(L"Expected attribute value", p);
        }
        ++p;
        wchar_t* const valueEnd = ReadText(p, L'"');
        if (*p == L'\0') {
            return Fail(L"Error while parsing attribute string", p);
        }
        *valueEnd = L'\0';
        *p++ = L'\0';
        SkipBlanks(p);
    }
}

void CXmlElementRef::MapAttributes()
{
    m_nAttributeCount = 0;
    const CXmlDocument* doc = m_pDocument;
    if (doc == nullptr || doc->m_pText == nullptr || m_nElement <= 0 ||
        static_cast<uint32_t>(m_nElement) >= doc->m_nCount) {
        return;
    }
    const wchar_t* text = doc->m_pText;
    const XmlElementRecord& element = doc->m_pElements[m_nElement];
    const uint32_t end = element.content;
    // Every scan below stops at the content offset: nothing past the start tag is read.
    auto skipTo = [&](uint32_t pos, auto stopHere) {
        while (pos < end && !stopHere(text[pos])) {
            ++pos;
        }
        return pos;
    };
    auto notBlank = [](wchar_t c) { return !IsBlank(c); };
    auto terminator = [](wchar_t c) { return c == L'\0'; };

    uint32_t pos = skipTo(element.name, terminator) + 1;
    while (pos < end && m_nAttributeCount < MaxAttributes) {
        pos = skipTo(pos, notBlank);
        if (pos >= end) {
            break;
        }
        const uint32_t name = pos;
        pos = skipTo(pos, terminator) + 1;
        pos = skipTo(pos, notBlank);
        if (pos < end && text[pos] == L'"') {
            ++pos;
            m_Attributes[m_nAttributeCount++] = AttributePair{name, pos};
            pos = skipTo(pos, terminator) + 1;
        }
    }
}
