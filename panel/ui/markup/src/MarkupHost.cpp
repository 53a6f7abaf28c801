/*
 * Keeps the program's main window in a process-wide pointer, supplies a fallback host that makes
 * no handlers, has an empty skin folder and returns texts unchanged, and puts the skin folder in
 * front of markup paths.
 */
#include "markup/MarkupHost.h"

namespace {

IxSkinObject* g_mainWindow = nullptr;

class CNullMarkupHost : public IMarkupHost {
public:
    IHandler* CreateHandler(const std::wstring&) override { return nullptr; }
    std::wstring GetSkinFolder() const override { return {}; }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
};

}  // namespace

IMarkupHost& NullMarkupHost()
{
    static CNullMarkupHost host;
    return host;
}

std::wstring ResolveSkinPath(const std::wstring& skinFolder, const std::wstring& path)
{
    // A second character ':' marks a drive-letter path such as C:\a.png, which stays as it is;
    // "btn.png" with the folder "skin\" becomes "skin\btn.png".
    if (path.empty() || (path.size() > 1 && path[1] == L':')) {
        return path;
    }
    return skinFolder + path;
}

void SetMarkupMainWindow(IxSkinObject* pMainWindow) { g_mainWindow = pMainWindow; }

IxSkinObject* GetMarkupMainWindow() { return g_mainWindow; }
