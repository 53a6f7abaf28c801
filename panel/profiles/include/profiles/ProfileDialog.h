#pragma once
// The modal dialog of the add and delete profile markup: a UI dialog that also carries the
// list names of the endpoint's user profiles to its handler.
#include <functional>
#include <string>
#include <vector>

#include "shell/UIDialog.h"

class CProfileDialog : public CUIDialog {
public:
    CProfileDialog(CWnd* pParent, const std::wstring& markupPath);

    std::vector<std::wstring> ProfileNameList;

    // The dialog that hosts the layer, when it is a profile dialog.
    static CProfileDialog* FromLayer(CLayerWnd* pLayer);

    // Called once the dialog is shown, inside its modal loop (tests act on it from there).
    static void SetShownHook(std::function<void(CProfileDialog&)> hook);

    BOOL OnInitDialog() override;
};
