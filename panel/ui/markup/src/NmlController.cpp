/*
 * Builds skin windows from markup files. It owns a parser that loads its dictionary at
 * construction and calls back into this class. As the parser reads a file, CreateElement makes
 * each element from its tag name, SetAttribute forwards each attribute, ElementCompleted creates
 * the control, and DocumentCompleted finishes the root. RunLoad wraps each parse and records the
 * controls created during it. If the outermost load or any nested one fails, only the controls
 * that load added are detached and deleted.
 */
#include "markup/NmlController.h"

#include <afx.h>

#include <exception>

#include "markup/NmlObject.h"
#include "base/XmlObject.h"
#include "markup/NmlButton.h"
#include "markup/NmlCanvas.h"
#include "markup/NmlColorSelect.h"
#include "markup/NmlComboBox.h"
#include "markup/NmlComboBoxItem.h"
#include "markup/NmlEmbed.h"
#include "markup/NmlSlider.h"
#include "markup/NmlStatic.h"
#include "markup/NmlTextbox.h"
#include "markup/NmlMenu.h"
#include "markup/NmlMenuItem.h"
#include "markup/NmlPanelVS.h"
#include "markup/NmlShape.h"
#include "markup/NmlWindow.h"
#include "ui/SkinCtrl.h"

namespace {

// Resolved against the skin folder when the controller is built; without it the controller has no
// parser.
const wchar_t kDictionaryFile[] = L"DesignDictResource.nml";

// Element classes by tag name, in matching order. A tag whose element class is not part of
// the program yet makes nothing, like an unknown tag.
struct ElementRow {
    const wchar_t* tag;
    INmlObject* (*create)(CNmlController* controller);
};

// The null argument makes the canvas create its own panel.
INmlObject* MakeCanvas(CNmlController*) { return CNmlCanvas::CreateInstance(nullptr); }
// Only Embed receives the controller, which it uses to parse nested files.
INmlObject* MakeEmbed(CNmlController* controller) { return new CNmlEmbed(controller); }
INmlObject* MakeButton(CNmlController*) { return CNmlButton::CreateInstance(); }
INmlObject* MakeCheckbox(CNmlController*) { return CNmlCheckbox::CreateInstance(); }
INmlObject* MakeRadioButton(CNmlController*) { return CNmlRadioButton::CreateInstance(); }
INmlObject* MakeRepeatButton(CNmlController*) { return CNmlRepeatButton::CreateInstance(); }
INmlObject* MakeStatic(CNmlController*) { return new CNmlStatic; }
INmlObject* MakeSlider(CNmlController*) { return CNmlSlider::CreateInstance(); }
INmlObject* MakeTextbox(CNmlController*) { return new CNmlTextbox; }
INmlObject* MakeComboBox(CNmlController*) { return CNmlComboBox::CreateInstance(); }
INmlObject* MakeComboBoxItem(CNmlController*) { return new CNmlComboBoxItem; }
INmlObject* MakeMenu(CNmlController*) { return CNmlMenu::CreateInstance(nullptr); }
INmlObject* MakeMenuItem(CNmlController*) { return new CNmlMenuItem; }
INmlObject* MakeShape(CNmlController*) { return new CNmlShape; }
INmlObject* MakeColorSelect(CNmlController*) { return new CNmlColorSelect; }
INmlObject* MakePanelVS(CNmlController*) { return CNmlPanelVS::CreateInstance(); }

// Tags must match exactly and the first matching row wins. Canvas and Panel share one factory, and
// so do Image and TextBlock.
const ElementRow kElements[] = {
    {L"Button", MakeButton},
    {L"Canvas", MakeCanvas},
    {L"Panel", MakeCanvas},
    {L"CheckBox", MakeCheckbox},
    {L"ComboBox", MakeComboBox},
    {L"ComboBoxItem", MakeComboBoxItem},
    {L"Image", MakeStatic},
    {L"TextBlock", MakeStatic},
    {L"SkinMenu", MakeMenu},
    {L"SkinMenuItem", MakeMenuItem},
    {L"RadioButton", MakeRadioButton},
    {L"Shape", MakeShape},
    {L"Slider", MakeSlider},
    {L"TextBox", MakeTextbox},
    {L"Embed", MakeEmbed},
    {L"PanelVS", MakePanelVS},
    {L"RepeatButton", MakeRepeatButton},
    {L"ColorSelect", MakeColorSelect},
};

// Shared by all controllers; the first id handed out is 10001.
UINT g_controlIdCounter = 10000;

}  // namespace

UINT AdvanceControlId(UINT& counter)
{
    // The check runs before the increment. A counter of 60000 gives 60001; the next call sees
    // 60001, resets to 30000 and returns 30001. After wrapping, ids therefore run from 30001 to
    // 60001.
    if (counter > 60000) counter = 30000;
    return ++counter;
}

UINT NextControlId() { return AdvanceControlId(g_controlIdCounter); }

INmlController* CreateNmlController(IMarkupHost& host) { return new CNmlController(host); }

// With no host given, a NullMarkupHost stands in for one.
CNmlController::CNmlController(const std::wstring& skinFolder) : CNmlController(skinFolder, NullMarkupHost()) {}

// The skin folder comes from the host.
CNmlController::CNmlController(IMarkupHost& host) : CNmlController(host.GetSkinFolder(), host) {}

CNmlController::CNmlController(const std::wstring& skinFolder, IMarkupHost& host)
    : m_skinFolder(skinFolder), m_host(host)
{
    auto* parser = new CNmlParser(this);
    parser->SetResourceFolder(skinFolder);
    // The parser is kept only if its dictionary loads. Otherwise it is released, and ParseInto and
    // CreateWindowFromFile fail at once whenever m_pParser is null.
    if (parser->LoadDictionary(parser->ResolvePath(kDictionaryFile))) {
        m_pParser = parser;
    } else {
        parser->Release();
    }
}

CNmlController::~CNmlController()
{
    if (m_pParser != nullptr) m_pParser->Release();
}

void CNmlController::Adopt(INmlObject* pElement)
{
    // Only CNmlObject-derived elements get the host; others are left as they are.
    if (auto* element = dynamic_cast<CNmlObject*>(pElement)) element->SetMarkupHost(m_host);
}

// --- loads -----------------------------------------------------------------------------------

void CNmlController::RemoveControlsFrom(size_t first)
{
    // first is the list size RunLoad saved before its load began.
    if (first >= m_loadControls.size()) return;
    // The tail is copied and the list cut back before any delete, so m_loadControls never holds a
    // deleted pointer.
    std::vector<CxSkinCtrl*> controls(m_loadControls.begin() + static_cast<std::ptrdiff_t>(first),
                                      m_loadControls.end());
    m_loadControls.resize(first);
    // Detach all first, so that destroying one never reaches another of the list twice.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        // Controls go in reverse creation order, newest first.
        if (CLayerWnd* parent = (*it)->GetParent()) parent->RemoveChild(*it);
    }
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        (*it)->DestroyChildren();
        delete *it;
    }
}

template <typename Load>
INmlObject* CNmlController::RunLoad(Load load)
{
    // Controls pushed from here on belong to this load, including those of loads nested inside it,
    // such as an Embed parsing its own file.
    const size_t first = m_loadControls.size();
    // The depth tells the outermost load apart from nested ones.
    ++m_nLoadDepth;
    INmlObject* result = nullptr;
    bool failed = false;
    try {
        result = load();
    } catch (CException* e) {
        // Frees the heap-allocated exception object.
        e->Delete();
        failed = true;
    } catch (const std::exception&) {
        failed = true;
    }
    --m_nLoadDepth;
    if (failed) {
        // A failed nested load removes only its own controls; the outer load's earlier controls
        // stay listed.
        RemoveControlsFrom(first);
        return nullptr;
    }
    // The outermost load succeeded: its controls belong to the layer tree from now on.
    if (m_nLoadDepth == 0) m_loadControls.clear();
    return result;
}

IxSkinObject* CNmlController::ParseInto(const std::wstring& path, INmlObject* pElement, const RECT* pRect)
{
    if (m_pParser == nullptr || pElement == nullptr) return nullptr;
    Adopt(pElement);
    INmlObject* root = RunLoad([&] { return m_pParser->ParseFile(path, pElement, pRect); });
    if (root == nullptr) return nullptr;
    IxSkinObject* object = root->GetSkinObject();
    // The root element is released after its skin object is read; the skin object itself is what
    // the caller gets.
    root->Release();
    return object;
}

BOOL CNmlController::CreateWindowFromFile(const std::wstring& path, IxSkinObject* pOwner, const RECT* pRect)
{
    if (m_pParser == nullptr || pOwner == nullptr) return FALSE;
    // The owner's type name picks the wrapper: Dialog gets a window element, SkinMenu a menu
    // element, and anything else a canvas around the owner.
    const std::wstring type = pOwner->GetTypeName();
    INmlObject* wrapper = nullptr;
    if (type == L"Dialog") {
        wrapper = CNmlWindow::CreateInstance(pOwner);
    } else if (type == L"SkinMenu") {
        wrapper = CNmlMenu::CreateInstance(pOwner);
    } else {
        wrapper = CNmlCanvas::CreateInstance(pOwner);
    }
    Adopt(wrapper);
    INmlObject* root = RunLoad([&] { return m_pParser->ParseFile(path, wrapper, pRect); });
    // Success means the parser returned the wrapper itself; any other root is released.
    if (root != nullptr && root != wrapper) root->Release();
    // The wrapper is released on every path, after the result has been decided.
    wrapper->Release();
    return root == wrapper;
}

// --- parser listener ----------------------------------------------------------------------------

INmlObject* CNmlController::CreateElement(const std::wstring& name, INmlObject* pParent)
{
    // Linear scan over kElements. Unknown tags give null, so the parser gets no element for them.
    for (const ElementRow& row : kElements) {
        if (name != row.tag) continue;
        if (row.create == nullptr) return nullptr;
        INmlObject* element = row.create(this);
        Adopt(element);
        // Each element gets a fresh id before it joins its parent.
        element->SetId(NextControlId());
        element->SetParent(pParent);
        // Only CxSkinCtrl skin objects are tracked for rollback.
        if (auto* control = dynamic_cast<CxSkinCtrl*>(element->GetSkinObject())) m_loadControls.push_back(control);
        return element;
    }
    return nullptr;
}

int CNmlController::SetAttribute(INmlObject* pElement, const std::wstring& name, const std::wstring& value)
{
    // A null element reports 0, meaning not handled.
    return pElement != nullptr ? pElement->SetAttribute(name, value) : 0;
}

void CNmlController::ElementCompleted(INmlObject* pElement)
{
    if (pElement != nullptr) pElement->CreateControl();
}

void CNmlController::DocumentCompleted(INmlObject* pElement)
{
    if (pElement != nullptr) pElement->DocumentCompleted();
}

// Style nodes are plain XML objects.
IXmlObject* CNmlController::CreateStyleNode() { return new CXmlObject; }
