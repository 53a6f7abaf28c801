/*
 * Implements a tree node that owns its children and holds a name, a text value and attributes kept
 * as an ordered list of name-value pairs. Release frees the subtree child before parent, and
 * GetDepth counts parents up to the root.
 */
#include "base/XmlObject.h"

int CXmlObject::SetName(const wchar_t* name, IXmlObject* parent)
{
    m_Name = name != nullptr ? name : L"";
    m_pParent = parent;
    return 0;
}

int CXmlObject::Release()
{
    for (IXmlObject* child : m_Children) {
        if (child != nullptr) {
            child->Release();
        }
    }
    // The object must come from new and must not be touched after Release returns.
    delete this;
    return 1;
}

int CXmlObject::AddChild(IXmlObject* child)
{
    m_Children.push_back(child);
    return 1;
}

int CXmlObject::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    const std::wstring key = name != nullptr ? name : L"";
    const std::wstring text = value != nullptr ? value : L"";
    // A name already present gets its value replaced in place, keeping its position; a new name is
    // appended, so indices seen by GetAttribute stay stable.
    for (auto& attribute : m_Attributes) {
        if (attribute.first == key) {
            attribute.second = text;
            return 1;
        }
    }
    m_Attributes.emplace_back(key, text);
    return 1;
}

int CXmlObject::SetValue(const wchar_t* text)
{
    // Unlike SetAttribute, a null text keeps the old value and returns 0.
    if (text == nullptr) {
        return 0;
    }
    m_Value = text;
    return 1;
}

int CXmlObject::GetDepth() const
{
    int depth = 0;
    // A root gives 0 and a child of the root 1.
    for (const IXmlObject* node = m_pParent; node != nullptr; node = node->GetParent()) {
        ++depth;
    }
    return depth;
}

IXmlObject* CXmlObject::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount()) {
        return nullptr;
    }
    return m_Children[static_cast<size_t>(index)];
}

int CXmlObject::GetAttribute(std::wstring& name, std::wstring& value, int index) const
{
    if (index < 0 || index >= GetAttributeCount()) {
        return 0;
    }
    name = m_Attributes[static_cast<size_t>(index)].first;
    value = m_Attributes[static_cast<size_t>(index)].second;
    return 1;
}

bool CXmlObject::GetAttributeValue(const std::wstring& name, std::wstring& value) const
{
    // The first pair with the name wins; value is left untouched when none matches.
    for (const auto& attribute : m_Attributes) {
        if (attribute.first == name) {
            value = attribute.second;
            return true;
        }
    }
    return false;
}
