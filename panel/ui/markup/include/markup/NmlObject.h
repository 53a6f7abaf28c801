#pragma once
// A markup element: the short-lived object that stands for one tag of a markup file while
// the file loads. It makes or wraps one skin object, turns attribute texts into its settings
// and links itself into the element tree so that each control gets the right parent.
#include <windows.h>

#include <string>
#include <vector>

#include "markup/MarkupHost.h"

class IxSkinObject;
class CxSkinCtrl;

class INmlObject {
public:
    // Nonzero when the element recognised the name.
    virtual int SetAttribute(const std::wstring& name, const std::wstring& value) = 0;
    virtual int CreateControl() = 0;
    // Called on the root element once the whole file is loaded.
    virtual void DocumentCompleted() = 0;
    virtual std::wstring GetTypeName() = 0;
    virtual void SetId(UINT nId) = 0;
    virtual void SetParent(INmlObject* pParent) = 0;
    virtual IxSkinObject* GetSkinObject() = 0;
    virtual INmlObject* GetParent() = 0;
    virtual SIZE GetSize() = 0;
    // Destroys the element and its sub-tree; the control stays.
    virtual void Release() = 0;
    virtual IxSkinObject* NewControl() = 0;

protected:
    virtual ~INmlObject() = default;
};

class CNmlObject : public INmlObject {
public:
    CNmlObject() = default;
    CNmlObject(const CNmlObject&) = delete;
    CNmlObject& operator=(const CNmlObject&) = delete;

    // The common attributes of every control element.
    int SetAttribute(const std::wstring& name, const std::wstring& value) override;
    int CreateControl() override;
    void DocumentCompleted() override;
    std::wstring GetTypeName() override;
    void SetId(UINT nId) override;
    void SetParent(INmlObject* pParent) override;
    IxSkinObject* GetSkinObject() override { return m_pSkinObject; }
    INmlObject* GetParent() override { return m_pParent; }
    SIZE GetSize() override { return SIZE{m_nWidth, m_nHeight}; }
    void Release() override;
    IxSkinObject* NewControl() override { return nullptr; }

    // Appends a child element, which this element then releases with itself.
    void AppendChild(INmlObject* pChild) { m_children.push_back(pChild); }
    // The control this element configures, when its skin object is one.
    CxSkinCtrl* GetControl() const;
    // The program's handlers, skin folder and texts; the controller sets it on what it creates.
    void SetMarkupHost(IMarkupHost& host) { m_pHost = &host; }
    IMarkupHost& Host() const { return *m_pHost; }
    // A path of the markup, relative to the skin folder unless absolute.
    std::wstring SkinPath(const std::wstring& path) const { return ResolveSkinPath(m_pHost->GetSkinFolder(), path); }

protected:
    ~CNmlObject() override = default;
    void RemoveChild(INmlObject* pChild);

    std::vector<INmlObject*> m_children;
    IMarkupHost* m_pHost = &NullMarkupHost();
    INmlObject* m_pParent = nullptr;
    IxSkinObject* m_pSkinObject = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    // The control keeps both shear factors in one setter; the element remembers each.
    double m_dSkewX = 0;
    double m_dSkewY = 0;
};

// --- value conventions shared by the element classes ---
// The leading base-10 integer (white space skipped, optional sign); 0 without digits.
int NmlParseInt(const std::wstring& text);
// "None" 1, "Uniform" 2, "UniformToFill" 3; -1 for any other word (leave the mode).
int NmlParseStretch(const std::wstring& text);
// Opacity text to a transparency percent: 100 - 100 x value, value clamped to 0..1.
int NmlOpacityToTransparency(const std::wstring& text);
// A font size in pixels at 96 dots per inch, scaled to the screen resolution.
int NmlFontSize(const std::wstring& text);

// The screen's horizontal resolution by which font sizes scale; 96 until the main dialog
// reads the real one.
void SetMarkupScreenDpi(int nDpi);
int GetMarkupScreenDpi();
