#include "markup/MarkupHost.h"

namespace {

class CNoMarkupHost : public IMarkupHost {
public:
    IHandler* CreateHandler(const std::wstring&) override { return nullptr; }
    std::wstring GetSkinFolder() const override { return {}; }
    std::wstring TranslateText(const std::wstring& text) const override { return text; }
};

CNoMarkupHost g_noHost;
IMarkupHost* g_host = &g_noHost;

}  // namespace

void InstallMarkupHost(IMarkupHost* host) { g_host = host != nullptr ? host : &g_noHost; }

IMarkupHost& MarkupHost() { return *g_host; }

std::wstring ResolveSkinPath(const std::wstring& path)
{
    if (path.empty() || (path.size() > 1 && path[1] == L':')) {
        return path;
    }
    return MarkupHost().GetSkinFolder() + path;
}
