#pragma once
// The markup parser: reads a markup file, walks its elements and applies the style
// dictionary's default setters, named styles and the elements' own attributes, in that order.
#include <windows.h>

#include <string>
#include <vector>

class INmlObject;
class IXmlObject;
class CXmlDocument;

class INmlParserListener {
public:
    // A new element for the tag under the parent, or none for a tag that makes nothing.
    virtual INmlObject* CreateElement(const std::wstring& name, INmlObject* pParent) = 0;
    virtual int SetAttribute(INmlObject* pElement, const std::wstring& name, const std::wstring& value) = 0;
    virtual void ElementCompleted(INmlObject* pElement) = 0;
    virtual void DocumentCompleted(INmlObject* pElement) = 0;
    virtual IXmlObject* CreateStyleNode() = 0;

protected:
    ~INmlParserListener() = default;
};

class INmlParser {
public:
    // With a rectangle the file's root becomes a new child of pElement placed there;
    // without, the root's attributes configure pElement. The element, or none.
    virtual INmlObject* ParseFile(const std::wstring& path, INmlObject* pElement, const RECT* pRect) = 0;
    virtual BOOL LoadDictionary(const std::wstring& path) = 0;
    virtual void Release() = 0;
    virtual void SetResourceFolder(const std::wstring& folder) = 0;
    virtual ~INmlParser() = default;
};

class CNmlParser : public INmlParser {
public:
    explicit CNmlParser(INmlParserListener* pListener) : m_pListener(pListener) {}
    ~CNmlParser() override;
    CNmlParser(const CNmlParser&) = delete;
    CNmlParser& operator=(const CNmlParser&) = delete;

    INmlObject* ParseFile(const std::wstring& path, INmlObject* pElement, const RECT* pRect) override;
    BOOL LoadDictionary(const std::wstring& path) override;
    void Release() override;
    void SetResourceFolder(const std::wstring& folder) override { m_resourceFolder = folder; }

    // A path without a drive letter is taken relative to the resource folder.
    std::wstring ResolvePath(const std::wstring& path) const;
    size_t GetStyleCount() const { return m_styles.size(); }

private:
    void ParseChildren(const CXmlDocument& document, int node, INmlObject* pParent);
    // The attributes of one element node: a "Style" applies the named style in place; with
    // a host rectangle Left and Top count from its corner.
    void ApplyAttributes(const CXmlDocument& document, int node, const std::wstring& elementName, INmlObject* pElement,
                         const RECT* pRect);
    void ApplyDefaultSetters(INmlObject* pElement, const std::wstring& key);
    IXmlObject* FindNamedStyle(const std::wstring& elementName, const std::wstring& key) const;
    void ApplyStyleSetters(INmlObject* pElement, const CXmlDocument& document, int node,
                           const std::wstring& elementName, const std::wstring& key);
    IXmlObject* CopyStyleTree(const CXmlDocument& document, int node, IXmlObject* pParent);
    void CollectMergedSources(const CXmlDocument& document);
    IXmlObject* LoadStyleFile(const std::wstring& path);
    void ReleaseStyles();

    INmlParserListener* m_pListener;
    std::vector<std::wstring> m_mergedSources;
    std::vector<IXmlObject*> m_styles;
    std::wstring m_resourceFolder;
    // Files being parsed right now, outermost first: an embedded file that includes one of
    // them again would never end.
    std::vector<std::wstring> m_openFiles;
};

INmlParser* CreateNmlParser(INmlParserListener* pListener);
