#pragma once
// What the markup's tests share: fixture files written into a fresh folder per test program, a
// host that marks the texts it translated, and attribute tables checked row by row.
#include <windows.h>

#include <cstddef>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "markup/MarkupHost.h"
#include "markup/NmlController.h"
#include "panels/SkinPanel.h"
#include "ui/LayerWnd.h"
#include "uitest/ui_test_support.h"

namespace markuptest {

inline std::wstring Folder()
{
    static const std::wstring folder = uitest::FixtureFolder();
    return folder;
}

inline std::wstring Write(const std::wstring& name, const std::string& text)
{
    const std::wstring path = Folder() + name;
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
    return path;
}

// The program as far as an element sees it: the fixture folder as its skin, no handlers, and
// "ml_" keys shown as "<key>", so that a test sees which texts went through translation.
struct KeyMarkingHost : IMarkupHost {
    IHandler* CreateHandler(const std::wstring&) override { return nullptr; }
    std::wstring GetSkinFolder() const override { return Folder(); }
    std::wstring TranslateText(const std::wstring& text) const override
    {
        return text.rfind(L"ml_", 0) == 0 ? L"<" + text.substr(3) + L">" : text;
    }
};

// A markup controller on the fixture folder and a panel in a root layer that the files it loads
// fill. Opened once the test has written the skin's files; the layers go before the controller.
struct MarkupTarget {
    MarkupTarget() = default;
    MarkupTarget(const MarkupTarget&) = delete;
    MarkupTarget& operator=(const MarkupTarget&) = delete;
    ~MarkupTarget()
    {
        root.DestroyChildren();
        if (controller != nullptr) controller->Release();
    }
    void Open(IMarkupHost& host)
    {
        controller = new CNmlController(Folder(), host);
        root.Create(CRect(0, 0, 500, 500), nullptr, 0);
        owner->Create(CRect(0, 0, 400, 400), &root, 1);
    }

    CNmlController* controller = nullptr;
    CxSkinPanel* owner = new CxSkinPanel;
    CLayerWnd root;
};

// A row of an element's attribute table: the attribute, a value, and whether the element takes it.
struct Attribute {
    const wchar_t* name;
    const wchar_t* value;
    int recognised;
};

// Sets each row's attribute on the element, which takes it or not as the row says.
template <typename Element, typename Rows>
void ExpectAttributeRows(Element* element, const Rows& rows)
{
    for (const Attribute& a : rows)
        EXPECT_EQ(element->SetAttribute(a.name, a.value), a.recognised) << std::string(a.name, a.name + wcslen(a.name));
}
template <typename Element>
void ExpectAttributes(Element* element, std::initializer_list<Attribute> rows)
{
    ExpectAttributeRows(element, rows);
}
template <typename Element, std::size_t N>
void ExpectAttributes(Element* element, const Attribute (&rows)[N])
{
    ExpectAttributeRows(element, rows);
}

}  // namespace markuptest
