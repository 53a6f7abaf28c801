// Turns an XML file into a tree of IXmlObject nodes and writes such a tree back as
// an indented UTF-8 file.
#pragma once

#include "base/XmlObject.h"

#include <string>

class IProfileParserListener {
public:
    // A new, empty node for an element; the parser sets name, parent, value and attributes.
    virtual IXmlObject* CreateObject(const std::wstring& tagName) = 0;
    // The finished tree; from here on the listener owns it.
    virtual void OnParsed(IXmlObject* root) = 0;
    // The load failed; no tree exists.
    virtual void OnError(const std::wstring& message) = 0;

protected:
    virtual ~IProfileParserListener() = default;
};

class IProfileParser {
public:
    // 1 when the file was parsed and handed to OnParsed; 0 after OnError.
    virtual int Load(const wchar_t* path) = 0;
    // Writes the tree; 0 when no tree is given or the file could not be written (the
    // old file is then left intact), else 1. The caller keeps the tree.
    virtual int Save(const wchar_t* path, IXmlObject* root) = 0;
    virtual void Release() = 0;

protected:
    virtual ~IProfileParser() = default;
};

class CProfileParser : public IProfileParser {
public:
    explicit CProfileParser(IProfileParserListener* listener) : m_pListener(listener) {}

    int Load(const wchar_t* path) override;
    int Save(const wchar_t* path, IXmlObject* root) override;
    void Release() override { delete this; }

private:
    ~CProfileParser() override = default;
    void WriteStartTag(IXmlObject* node);
    void WriteChildren(IXmlObject* parent);

    IProfileParserListener* const m_pListener;
    std::wstring m_Output;  // the whole file, built before it is written
};

// A new parser bound to the listener; null when no memory is left.
CProfileParser* CreateProfileParser(IProfileParserListener* listener);

// Replaces "&", "<", ">", the double quote and the apostrophe by their entities.
std::wstring EscapeXmlText(const std::wstring& text);
