// In-memory XML node: the trees of profile, settings and language files and the
// markup controller's style lists. Nodes live on the heap and are destroyed only
// through Release, which releases the whole subtree.
#pragma once

#include <string>
#include <utility>
#include <vector>

class IXmlObject {
public:
    virtual int SetName(const wchar_t* name, IXmlObject* parent) = 0;
    virtual int Release() = 0;
    virtual int AddChild(IXmlObject* child) = 0;
    virtual int SetAttribute(const wchar_t* name, const wchar_t* value) = 0;
    virtual int OnElementEnd() = 0;
    virtual std::wstring GetName() const = 0;
    virtual std::wstring GetValue() const = 0;
    virtual int SetValue(const wchar_t* text) = 0;
    virtual int GetChildCount() const = 0;
    virtual IXmlObject* GetParent() const = 0;
    virtual int GetDepth() const = 0;
    virtual IXmlObject* GetChild(int index) const = 0;
    virtual int GetAttributeCount() const = 0;
    virtual int GetAttribute(std::wstring& name, std::wstring& value, int index) const = 0;
    virtual bool GetAttributeValue(const std::wstring& name, std::wstring& value) const = 0;

    // The names the markup and handler code use for two of the operations above.
    int Init(const wchar_t* name, IXmlObject* parent) { return SetName(name, parent); }
    int GetAttributeAt(int index, std::wstring& name, std::wstring& value) const
    {
        return GetAttribute(name, value, index);
    }

protected:
    virtual ~IXmlObject() = default;
};

class CXmlObject : public IXmlObject {
public:
    CXmlObject() = default;
    CXmlObject(const CXmlObject&) = delete;
    CXmlObject& operator=(const CXmlObject&) = delete;

    int SetName(const wchar_t* name, IXmlObject* parent) override;
    int Release() override;
    int AddChild(IXmlObject* child) override;
    int SetAttribute(const wchar_t* name, const wchar_t* value) override;
    int OnElementEnd() override { return 0; }
    std::wstring GetName() const override { return m_Name; }
    std::wstring GetValue() const override { return m_Value; }
    int SetValue(const wchar_t* text) override;
    int GetChildCount() const override { return static_cast<int>(m_Children.size()); }
    IXmlObject* GetParent() const override { return m_pParent; }
    int GetDepth() const override;
    // Out-of-range indexes give null / 0 rather than undefined behaviour.
    IXmlObject* GetChild(int index) const override;
    int GetAttributeCount() const override { return static_cast<int>(m_Attributes.size()); }
    int GetAttribute(std::wstring& name, std::wstring& value, int index) const override;
    bool GetAttributeValue(const std::wstring& name, std::wstring& value) const override;

protected:
    ~CXmlObject() override = default;

    std::wstring m_Name;
    std::wstring m_Value;
    IXmlObject* m_pParent = nullptr;
    std::vector<IXmlObject*> m_Children;
    std::vector<std::pair<std::wstring, std::wstring>> m_Attributes;
};

// The node type of profiles, Profile.xml and language files.
class CProfileObject : public CXmlObject {
public:
    CProfileObject() { m_pParent = nullptr; }

protected:
    ~CProfileObject() override = default;
};
