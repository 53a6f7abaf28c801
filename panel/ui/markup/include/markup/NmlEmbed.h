#pragma once
// Fills a rectangle of its parent with other content: another markup file named by the
// Embed's Name, the main window's side panel, or the profile list.
#include "markup/NmlObject.h"

class CNmlController;

class CNmlEmbed : public CNmlObject {
public:
    explicit CNmlEmbed(CNmlController* pController) : m_pController(pController) {}

    int SetAttribute(const std::wstring& name, const std::wstring& value) override;
    // Provides the content at once, while the enclosing file is still loading.
    int CreateControl() override;
    void SetParent(INmlObject* pParent) override;
    std::wstring GetTypeName() override { return L"Embed"; }

private:
    ~CNmlEmbed() override = default;

    CNmlController* m_pController;
    IxSkinObject* m_pParentSkinObject = nullptr;
    std::wstring m_name;
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nEmbedWidth = 0;
    int m_nEmbedHeight = 0;
    BOOL m_bVisible = TRUE;
};
