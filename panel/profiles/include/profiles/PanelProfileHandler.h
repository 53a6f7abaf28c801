#pragma once
// The profile page: one button per stored profile in a horizontally scrolling list, the
// user-defined button, the add and delete dialogs; and the engine behind the buttons, which
// loads profiles, applies one to the default render endpoint writing only what differs,
// keeps the matching profile highlighted and restores the factory default.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/ProfileControl.h"
#include "profiles/ControlDescriptorTable.h"
#include "profiles/ProfileRecord.h"
#include "shell/BaseHandler.h"
#include "shell/MainHandler.h"
#include "ui/Handler.h"

class CWnd;
class CxSkinCtrl;
class IDriverInstance;
class IxSkinPanel;

class CPanelProfileHandler : public CBaseHandler,
                             public IProfilePanelHandler,
                             public IProfileListArea,
                             public IProfileControllerListener {
public:
    CPanelProfileHandler();
    ~CPanelProfileHandler() override;

    static IHandler* Create() { return new CPanelProfileHandler; }

    // --- IHandler --------------------------------------------------------------------------
    void OnPanelNotify(int, int) override;
    void InitUI() override;
    BOOL IsControlEnabled(const std::wstring& name) override;
    int OnButtonClicked(const std::wstring& name) override;

    // --- IProfileListArea ------------------------------------------------------------------
    void BuildProfileList(IxSkinObject* pParent, const RECT& rect) override;

    // --- IProfilePanelHandler ----------------------------------------------------------------
    void ClearSelectedProfile() override { m_selected.clear(); }
    BOOL OnProfileSettingChanged(const std::wstring& key) override { return OnSettingChanged(key); }
    void HighlightMatchingProfile(int nRepaint) override;
    void Refresh() override;
    void MarkListForRebuild() override { m_applicabilityPending = 1; }
    BOOL FindChangedControl(std::wstring& key) override { return FindChangedSetting(key); }
    void ToggleGamingHiFi() override;

    // --- IProfileControllerListener ----------------------------------------------------------
    void OnLoaded(IXmlObject* root) override;

    // --- the page --------------------------------------------------------------------------
    void AddProfileListEntries(const std::wstring& pattern, IxSkinObject* pParent, const RECT& rect, int needProfile,
                               int builtIn);
    int AddProfile();
    int DeleteProfile();
    int DeleteAllUserProfiles(int refresh);
    // List names of the loaded user profiles, in name order; with currentOnly only those of the
    // default render endpoint.
    std::vector<std::wstring> CollectUserProfileNames(int currentOnly) const;

    // --- the engine --------------------------------------------------------------------------
    int LoadProfileFile(const std::wstring& path, int mode);
    int ApplyProfile(const std::wstring& name);
    BOOL RestoreFactoryDefault() override;
    BOOL OnSettingChanged(const std::wstring& key);
    BOOL FindChangedSetting(std::wstring& key);
    int IsNoProfileMatching();

    // State, for the main handler and tests.
    const std::wstring& GetSelectedProfile() const { return m_selected; }
    const ProfileRecord* FindRecord(const std::wstring& name) const;
    CxSkinCtrl* FindEntry(const std::wstring& name) const;
    size_t GetEntryCount() const { return m_entries.size(); }
    int IsListBuilt() const { return m_listBuilt; }

private:
    enum class WalkMode { Record, Apply };

    IDriverInstance* Driver() const;
    int CurrentRenderType() const;
    IxSkinPanel* ListPanel() const;
    CxSkinCtrl* ListControl() const;

    void ArrangeProfileList();
    void PlaceListEntry(CxSkinCtrl* control, uint32_t bit, int& place, int pitch, int offset);
    void RunAddProfileDialog(const std::wstring& markupPath);
    void RunDeleteProfileDialog(const std::wstring& markupPath);
    void RemoveEntry(const std::wstring& name);
    void DeleteLegacyProfiles();

    int WalkProfileTree(IXmlObject* node, WalkMode mode, ProfileRecord* record);
    int EndpointOfProperty() const;
    std::wstring KeyOfProperty() const;
    void RecordProperty(ProfileRecord* record);
    bool IsParentEnabled(const ProfileRecord& record, const std::wstring& endpoint, const std::wstring& key) const;
    void FillMissingSwitches(ProfileRecord& record);
    void ApplyProperty();
    void ApplyPendingFormat(int type);
    bool DoesProfileMatch(const ProfileRecord& record) const;
    bool ValuesMatch(const ProfileRecord& record, const std::wstring& endpointFilter, bool ownType) const;
    bool ValueMatchesLive(const std::wstring& property, int type, const ProfileValue& value) const;
    std::wstring FindMatchingProfileName() const;
    void RefreshApplicability();
    bool IsProfileApplicable(IXmlObject* node);
    bool IsUserDefineSelected() const;
    void NotifyMainHandlerApplied();

    std::map<std::wstring, CxSkinCtrl*> m_entries;
    std::map<std::wstring, std::unique_ptr<ProfileRecord>> m_records;
    std::wstring m_pendingLoadName;
    int m_applicabilityPending = 1;
    // The attributes of the "Endpoint" and "Property" elements the tree walk stands in.
    std::map<std::wstring, std::wstring> m_propertyAttributes;
    std::map<std::wstring, std::wstring> m_endpointAttributes;
    std::map<std::wstring, ControlDescriptor> m_descriptors;
    std::wstring m_selected;
    int m_factoryDefault = 0;
    std::vector<int> m_defaultDeviceTypes;
    int m_listBuilt = 0;
    IxSkinObject* m_pDeferredParent = nullptr;
    RECT m_deferredRect{};
    int m_loadMode = 0;
    // Channel count, sample rate and bit depth of the profile being applied: set when it must
    // be written, carried when the profile holds the key at all.
    struct PendingFormat {
        int set = 0;
        int value = 0;
        int carried = 0;
    };
    PendingFormat m_pendingFormat[3];
};
