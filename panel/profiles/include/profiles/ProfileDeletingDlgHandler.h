#pragma once
// The delete-profile dialog: lists the user profiles of the default render endpoint, shows
// the description of the chosen one and deletes its two files after a confirmation, telling
// the profile page each deleted list entry through the dialog's properties.
#include <string>
#include <vector>

#include "device/ProfileControl.h"
#include "shell/BaseHandler.h"

class CWnd;

class CProfileDeletingDlgHandler : public CBaseHandler, public IProfileControllerListener {
public:
    CProfileDeletingDlgHandler() : CBaseHandler(L"Dialog_DelProFile") {}
    ~CProfileDeletingDlgHandler() override;

    static IHandler* Create() { return new CProfileDeletingDlgHandler; }

    void InitUI() override;
    int OnButtonClicked(const std::wstring& name) override;
    void OnComboSelChanged(const std::wstring& name, int index) override;
    void OnLoaded(IXmlObject* root) override;

    void FillProfileBox();
    void KeepKnownProfiles();
    void ShowItemDescription(const std::wstring& control, int index, int repaint);
    void ShowDescription(const std::wstring& itemText);

    const std::vector<std::wstring>& GetEntryPaths() const { return m_entryPaths; }
    int GetDeletedCount() const { return m_deletedCount; }

private:
    void DeleteSelected();

    int m_deletedCount = 0;
    int m_selectedIndex = 0;
    std::vector<std::wstring> m_entryPaths;
};

// Deletes a profile's list entry and its ".profile" file; true when neither exists
// afterwards (already missing counts as gone).
bool DeleteProfileFiles(const std::wstring& entryPath);
