#pragma once
// What the markup needs of the program above it: handlers for named panels and windows, the
// skin folder and the texts of language keys. The program hands its host to the markup
// controller it makes; the controller passes it to every element it creates.
#include <string>

class IHandler;
class IxSkinObject;

class IMarkupHost {
public:
    // A new handler for a panel or window name, owned by the caller; none for unknown names.
    virtual IHandler* CreateHandler(const std::wstring& name) = 0;
    // Ends with a backslash.
    virtual std::wstring GetSkinFolder() const = 0;
    // "ml_" keys become their language string; anything else (or a missing key) stays as given.
    virtual std::wstring TranslateText(const std::wstring& text) const = 0;

protected:
    ~IMarkupHost() = default;
};

// Makes no handler, has no skin folder and leaves texts as written: the host of elements
// made outside a controller.
IMarkupHost& NullMarkupHost();

// Paths relative to the skin folder get it in front; empty and drive-letter paths stay.
std::wstring ResolveSkinPath(const std::wstring& skinFolder, const std::wstring& path);

// The application's main window: its handler fills the side area wherever markup places it
// (the Embed "FrameContent"). The program's main dialog names itself while it exists; none
// without one.
void SetMarkupMainWindow(IxSkinObject* pMainWindow);
IxSkinObject* GetMarkupMainWindow();
