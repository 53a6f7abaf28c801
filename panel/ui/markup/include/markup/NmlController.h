#pragma once
// The markup controller: the one object through which the panel turns a markup file into
// live controls. It owns the parser, makes the element objects by tag name, numbers the
// controls and forwards attributes and completion events to the elements.
#include <windows.h>

#include <string>
#include <vector>

#include "markup/MarkupHost.h"
#include "markup/NmlParser.h"

class INmlObject;
class IxSkinObject;
class CxSkinCtrl;

class INmlController {
public:
    // Loads the file into the element (with a rectangle: as a new child placed there); the
    // root's skin object, or none.
    virtual IxSkinObject* ParseInto(const std::wstring& path, INmlObject* pElement, const RECT* pRect) = 0;
    // Loads a window file into an existing skin object (a dialog, or a panel).
    virtual BOOL CreateWindowFromFile(const std::wstring& path, IxSkinObject* pOwner, const RECT* pRect) = 0;
    virtual void Release() = 0;
    virtual ~INmlController() = default;
};

class CNmlController : public INmlController, public INmlParserListener {
public:
    // Without a loadable dictionary the controller keeps no parser and loads nothing. The
    // elements it creates get the host (without one: the null host).
    CNmlController(const std::wstring& skinFolder, IMarkupHost& host);
    explicit CNmlController(IMarkupHost& host);
    explicit CNmlController(const std::wstring& skinFolder);
    ~CNmlController() override;
    CNmlController(const CNmlController&) = delete;
    CNmlController& operator=(const CNmlController&) = delete;

    IxSkinObject* ParseInto(const std::wstring& path, INmlObject* pElement, const RECT* pRect) override;
    BOOL CreateWindowFromFile(const std::wstring& path, IxSkinObject* pOwner, const RECT* pRect) override;
    void Release() override { delete this; }

    INmlObject* CreateElement(const std::wstring& name, INmlObject* pParent) override;
    int SetAttribute(INmlObject* pElement, const std::wstring& name, const std::wstring& value) override;
    void ElementCompleted(INmlObject* pElement) override;
    void DocumentCompleted(INmlObject* pElement) override;
    IXmlObject* CreateStyleNode() override;

    BOOL HasParser() const { return m_pParser != nullptr; }
    const std::wstring& GetSkinFolder() const { return m_skinFolder; }

private:
    // Runs one load; a failure inside it removes every control the load made.
    template <typename Load>
    INmlObject* RunLoad(Load load);
    void RemoveControlsFrom(size_t first);
    void Adopt(INmlObject* pElement);

    CNmlParser* m_pParser = nullptr;
    std::wstring m_skinFolder;
    IMarkupHost& m_host;
    // Controls made by the loads in progress (nested loads append), in creation order.
    std::vector<CxSkinCtrl*> m_loadControls;
    int m_nLoadDepth = 0;
};

// The controller of the program: parser on the host's skin folder with its style dictionary
// "DesignDictResource.nml".
INmlController* CreateNmlController(IMarkupHost& host);

// Process-wide control ids: 10001 upward; after 60001 they restart at 30001.
UINT NextControlId();
// One step of that counter, for a counter held by the caller.
UINT AdvanceControlId(UINT& counter);
