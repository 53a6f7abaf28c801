#pragma once
// The add-profile dialog: checks the typed name, then saves the current settings of the
// default render endpoint as "<name>.profile" with its list entry "<name>.nml" (a copy of the
// skin's template carrying the name and description) in the endpoint's profile folder.
#include <map>
#include <string>

#include "device/ProfileControl.h"
#include "shell/BaseHandler.h"

class CWnd;
struct ControlDescriptor;

class CProfileAddingDlgHandler : public CBaseHandler, public IProfileControllerListener {
public:
    CProfileAddingDlgHandler() : CBaseHandler(L"Dialog_AddProFile") {}
    ~CProfileAddingDlgHandler() override;

    static IHandler* Create() { return new CProfileAddingDlgHandler; }

    void InitUI() override;
    int OnButtonClicked(const std::wstring& name) override;

    // Writes both files and, when both were written, the dialog's "AddingFile" and
    // "DescriptionName"; TRUE on success.
    BOOL SaveProfile(const std::wstring& name, const std::wstring& description);
    BOOL WriteProfileFile(const std::wstring& path);
    void WriteEndpoints(IXmlObject* root);
    IXmlObject* FindOrAddApoEffect(IXmlObject* endpoint, int endpointType, const ControlDescriptor& row,
                                   std::map<std::wstring, IXmlObject*>& groups);
    int WriteProperty(int endpointType, IXmlObject* element, int row, int channel);
    BOOL LoadListEntryTemplate();

    void OnLoaded(IXmlObject* root) override;

    const std::wstring& GetProfileName() const { return m_profileName; }
    const std::wstring& GetProfileTooltip() const { return m_profileTooltip; }

private:
    void OnConfirm();
    void End(int result);

    std::wstring m_profileName;
    std::wstring m_profileTooltip;
    // The list-entry file the template is written to, and whether that worked.
    std::wstring m_listEntryPath;
    BOOL m_listEntrySaved = FALSE;
};
