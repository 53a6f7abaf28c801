#include "markup/NmlEmbed.h"

#include "base/Helpers.h"
#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "ui/Handler.h"
#include "ui/LayerWnd.h"
#include "ui/SkinObject.h"

namespace {

// Contents that come from a handler rather than from a file.
const wchar_t kSidePanelContent[] = L"FrameContent";
const wchar_t kProfileListContent[] = L"PanelProfileListContent";

}  // namespace

int CNmlEmbed::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (value.empty()) return 0;
    if (name == L"Name") {
        m_name = value;
    } else if (name == L"Left") {
        m_nLeft = NmlParseInt(value);
    } else if (name == L"Top") {
        m_nTop = NmlParseInt(value);
    } else if (name == L"Width") {
        m_nEmbedWidth = NmlParseInt(value);
    } else if (name == L"Height") {
        m_nEmbedHeight = NmlParseInt(value);
    } else if (name == L"Visibility") {
        m_bVisible = value != L"Hidden";
    } else {
        return 0;
    }
    return 1;
}

void CNmlEmbed::SetParent(INmlObject* pParent)
{
    if (pParent == nullptr) return;
    m_pParent = pParent;
    m_pParentSkinObject = pParent->GetSkinObject();
    // The parent's element tree owns the Embed like any other child element.
    if (auto* owner = dynamic_cast<CNmlObject*>(pParent)) owner->AppendChild(this);
}

int CNmlEmbed::CreateControl()
{
    // Under an element without a skin object there is nothing to place the content into.
    if (m_pParentSkinObject == nullptr || m_pController == nullptr) return 1;
    const RECT rect{m_nLeft, m_nTop, m_nLeft + m_nEmbedWidth, m_nTop + m_nEmbedHeight};
    // The side panel comes from the main window's handler, wherever the side area lies; the
    // profile list from the handler of the panel that holds it.
    auto* owner = dynamic_cast<CxSkinObject*>(m_pParentSkinObject);
    if (m_name == kSidePanelContent) {
        auto* mainWindow = dynamic_cast<CxSkinObject*>(GetMarkupMainWindow());
        if (auto* area = dynamic_cast<ISidePanelArea*>(mainWindow != nullptr ? mainWindow->FindHandler() : nullptr)) {
            area->ShowInitialSidePanel(m_pParentSkinObject, rect);
        }
        return 1;
    }
    if (m_name == kProfileListContent) {
        if (auto* area = dynamic_cast<IProfileListArea*>(owner != nullptr ? owner->FindHandler() : nullptr)) {
            area->BuildProfileList(m_pParentSkinObject, rect);
        }
        return 1;
    }

    const std::wstring path = FormatString(L"%s%s.nml", m_pController->GetSkinFolder().c_str(), m_name.c_str());
    IxSkinObject* root = m_pController->ParseInto(path, m_pParent, &rect);
    if (auto* layer = dynamic_cast<CLayerWnd*>(root)) layer->SetVisible(m_bVisible, TRUE);
    return 1;
}
