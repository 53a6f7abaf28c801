// The panel's one XML reader: small, non-validating, parsing a whole file in place.
//
// The UTF-8 file becomes one UTF-16 buffer; the parse overwrites markup characters
// with terminators so that every element name, attribute name, attribute value and
// text content is a terminated wide string inside that buffer, and a flat table of
// element records links the elements into a tree by index. Nothing is copied out.
//
// Accepted subset: elements whose names are letters, digits, "_", ":" and "."; attributes
// in double quotes; the five named entities; text content only in front of the first
// child element; "<?...?>" and "<!...->" skipped; no numeric references, CDATA or
// DOCTYPE. Nesting deeper than XmlMaxDepth levels fails the parse.
#pragma once

#include <windows.h>

#include <cstdint>

struct XmlElementRecord {
    uint32_t name;         // offset of the element name in the text
    uint32_t firstChild;   // record index; 0 = none
    uint32_t nextSibling;  // record index; 0 = none
    uint32_t parent;       // record index; 0 = top level
    uint32_t content;      // offset of the text content (empty for "/>")
};

// Largest file the reader accepts, in bytes.
constexpr uint32_t XmlMaxFileSize = 4194304;
// Deepest element nesting the reader accepts; the root is level 1.
constexpr int XmlMaxDepth = 256;

class CXmlDocument {
public:
    CXmlDocument() = default;
    ~CXmlDocument() { Clear(); }
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Empties the document, reads and parses the file. On failure the document is
    // empty and m_szError says why.
    bool LoadFromFile(const wchar_t* path);
    // Decodes a UTF-8 block (an optional byte-order mark is skipped) and parses it.
    bool LoadFromUtf8(const BYTE* bytes, uint32_t size);
    // Parses m_pText in place into the element table.
    bool Parse();
    // Frees text and element table.
    void Reset();
    // Reset plus release of all other storage.
    void Clear();

    // Names used by the markup side of the panel.
    bool Load(const wchar_t* path) { return LoadFromFile(path); }
    void Free() { Clear(); }

    const wchar_t* ElementName(uint32_t index) const { return m_pText + m_pElements[index].name; }
    const wchar_t* ElementContent(uint32_t index) const { return m_pText + m_pElements[index].content; }

    wchar_t* m_pText = nullptr;               // decoded text, rewritten by the parse
    XmlElementRecord* m_pElements = nullptr;  // element table; record 0 is reserved
    uint32_t m_nCount = 0;                    // records in use: 1 + number of elements
    uint32_t m_nCapacity = 0;                 // records allocated
    wchar_t m_szError[100] = {};              // last error message
    wchar_t m_szErrorContext[50] = {};        // remaining text where the error was found

private:
    bool Grow();
    uint32_t NewRecord(uint32_t parent);
    bool Fail(const wchar_t* message, const wchar_t* where);
    bool SkipMarkupDeclaration(wchar_t*& p);
    bool ParseElement(wchar_t*& p, uint32_t index, int depth);
    bool ParseChildren(wchar_t*& p, uint32_t parent, int depth);
    bool ParseAttributes(wchar_t*& p);
};

// One element together with its attribute index.
class CXmlElementRef {
public:
    static constexpr int MaxAttributes = 64;

    CXmlElementRef(int element, const CXmlDocument* document) : m_nElement(element), m_pDocument(document) {}

    // Indexes the element's first 64 attributes in document order.
    void MapAttributes();

    const wchar_t* AttributeName(int i) const { return m_pDocument->m_pText + m_Attributes[i].name; }
    const wchar_t* AttributeValue(int i) const { return m_pDocument->m_pText + m_Attributes[i].value; }

    struct AttributePair {
        uint32_t name;
        uint32_t value;
    };

    int m_nElement;
    int m_nAttributeCount = 0;
    AttributePair m_Attributes[MaxAttributes] = {};
    const CXmlDocument* m_pDocument;
};
