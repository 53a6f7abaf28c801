// The profile page: the button list built from the profile folders, its layout and scrolling,
// and the add and delete dialogs as the page runs them.
#include "profiles/PanelProfileHandler.h"

#include <algorithm>

#include "base/Helpers.h"
#include "device/DriverInstance.h"
#include "device/EndpointTypes.h"
#include "device/SpeakerShifterBlock.h"
#include "markup/NmlCanvas.h"
#include "markup/NmlController.h"
#include "panels/SkinPanel.h"
#include "profiles/ControlDescriptors.h"
#include "profiles/ProfileDialog.h"
#include "profiles/ProfileEnvironment.h"
#include "profiles/ProfilePaths.h"
#include "shell/AppServices.h"
#include "shell/UIDialog.h"
#include "ui/LayerWnd.h"
#include "ui/SkinButton.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinDialog.h"

namespace {

constexpr wchar_t kListControl[] = L"PanelProfileList";
constexpr wchar_t kUserDefineEntry[] = L"UserDefine$";
constexpr wchar_t kUserDefineSelection[] = L"P_UD";
constexpr wchar_t kTemplateFile[] = L"UserDefineFormwork.nml";
constexpr wchar_t kAddDialog[] = L"Dialog_AddProFile";
constexpr wchar_t kDeleteDialog[] = L"Dialog_DelProFile";
// The endpoints that keep user profiles, in the order their folders are listed.
constexpr int kProfileEndpoints[] = {Endpoint::Speaker, Endpoint::HeadPhone, Endpoint::SpdifOut,
                                     Endpoint::SpeakerQuarter, Endpoint::Headset};
constexpr int kShortType = 1;
constexpr int kFloatType = 2;
constexpr int kBytesType = 4;
constexpr int kIntType = 0;
constexpr BOOL kHorizontal = FALSE;

bool IsBuiltInProfileName(const std::wstring& name) { return name.find(L'*') != std::wstring::npos; }

std::wstring DialogPath(const wchar_t* name)
{
    // No separator is inserted between the skin folder and the name, so the result is the folder
    // text followed directly by, for example, "Dialog_AddProFile.nml".
    return FormatString(L"%s%s.nml", AppServices().GetSkinFolder().c_str(), name);
}

// Loads a list-entry file under the parent; the root control, or none.
CxSkinCtrl* LoadListEntry(const std::wstring& path, IxSkinObject* pParent, const RECT& rect)
{
    // A missing controller or parent gives null before anything is created.
    INmlController* controller = GetShellMarkupController();
    if (controller == nullptr || pParent == nullptr) return nullptr;
    CNmlCanvas* element = CNmlCanvas::CreateInstance(pParent);
    if (element == nullptr) return nullptr;
    // The canvas only carries the parent for the parse. It is released once ParseInto returns, and
    // only the root is handed back. A root that is not a CxSkinCtrl comes back as null, just as a
    // failed parse does.
    IxSkinObject* root = controller->ParseInto(path, element, &rect);
    element->Release();
    return dynamic_cast<CxSkinCtrl*>(root);
}

// A user profile's button carries its name in the file only as the markup's name; it shows
// it as its caption unless the markup gives one.
void ShowNameOnEntry(CxSkinCtrl* root, const std::wstring& file)
{
    if (root->GetText().empty()) root->SetText(GetBaseName(file));
}

}  // namespace

CPanelProfileHandler::CPanelProfileHandler() : CBaseHandler(L"PanelProfile")
{
    // Descriptors are keyed by property key. emplace keeps the first row when two rows share a
    // key.
    for (const ControlDescriptor& row : ControlDescriptorTable)
        m_descriptors.emplace(row.key, row);
}

// Unregisters this handler as a profile listener, so nothing reaches it once it is gone.
CPanelProfileHandler::~CPanelProfileHandler() { ForgetProfileListener(this); }

IDriverInstance* CPanelProfileHandler::Driver() const { return GetDriverInstance(); }

int CPanelProfileHandler::CurrentRenderType() const
{
    IDriverInstance* driver = Driver();
    // Gives -1 when there is no driver. Callers pass this straight to EndpointTypeToBit.
    return driver != nullptr ? driver->EndpointTypeFromPrefix(driver->GetDefaultRenderEndpointName()) : -1;
}

CxSkinCtrl* CPanelProfileHandler::ListControl() const { return FindControl(kListControl); }

IxSkinPanel* CPanelProfileHandler::ListPanel() const { return dynamic_cast<IxSkinPanel*>(ListControl()); }

const ProfileRecord* CPanelProfileHandler::FindRecord(const std::wstring& name) const
{
    const auto it = m_records.find(name);
    return it != m_records.end() ? it->second.get() : nullptr;
}

CxSkinCtrl* CPanelProfileHandler::FindEntry(const std::wstring& name) const
{
    const auto it = m_entries.find(name);
    return it != m_entries.end() ? it->second : nullptr;
}

// --- the list ------------------------------------------------------------------------------------

void CPanelProfileHandler::BuildProfileList(IxSkinObject* pParent, const RECT& rect)
{
    IDriverInstance* driver = Driver();
    // When the list is already built, or no device is present, the parent and rect are only
    // remembered. InitUI later calls back with them, and on the first pass that builds the list.
    if (m_listBuilt || driver == nullptr || driver->GetDeviceCount() <= 0) {
        m_pDeferredParent = pParent;
        m_deferredRect = rect;
        return;
    }
    const std::wstring& profileFolder = Profiles().moduleProfileFolder;
    // Built-in entries come from the "default" subfolder and are loaded with both a button and a
    // profile (needProfile 1, builtIn 1).
    AddProfileListEntries(profileFolder + L"default\\*.nml", pParent, rect, 1, 1);
    for (int type : kProfileEndpoints) {
        const std::wstring name = driver->EndpointNameFromType(type);
        // An endpoint whose state reads 0 is skipped entirely, and its folder is not created.
        if (driver->GetEndpointState(name) == 0) continue;
        const std::wstring folder = UserProfileFolder(name);
        // The folder is created before it is searched, so a later save into it has a target.
        CreateProfileFolder(folder);
        AddProfileListEntries(folder + L"*.nml", pParent, rect, 1, 0);
    }
    // Files straight in the module folder are loaded with needProfile 0. Each of them gets the
    // kUserDefineEntry name and no profile.
    AddProfileListEntries(profileFolder + L"*.nml", pParent, rect, 0, 0);

    // Primes the value cache, so that the periodic check compares against these values.
    for (const ControlDescriptor& row : ControlDescriptorTable) {
        // A row is read once for each endpoint bit in its mask whose feature group the driver
        // supports. The values themselves are discarded.
        for (uint32_t bit : EndpointBitOrder) {
            if (!(bit & row.endpointMask)) continue;
            const int type = EndpointBitToType(bit);
            if (!driver->IsFeatureSupported(driver->EndpointNameFromType(type) + row.group)) continue;
            // Each read hands over a buffer matching its kind code: a short with size 2, a float
            // or int with size 0, or the shifter block with its own size.
            if (row.valueKind == DescriptorKind::Small) {
                short value = 0;
                driver->GetPropertyByType(type, row.key, &value, kShortType, 2, nullptr, 0, 0, 1, 0);
            } else if (row.valueKind == DescriptorKind::Float) {
                float value = 0.0f;
                driver->GetPropertyByType(type, row.key, &value, kFloatType, 0, nullptr, 0, 0, 1, 0);
            } else if (row.valueKind == DescriptorKind::Bytes) {
                // Only the speaker shifter property has a known byte layout, so any other byte row
                // is skipped.
                if (std::wstring(row.key) != SpeakerShifterProperty) continue;
                SpeakerShifterBlock block{};
                driver->GetPropertyByType(type, row.key, &block, kBytesType, sizeof block, nullptr, 0, 0, 1, 0);
            } else {
                int value = 0;
                driver->GetPropertyByType(type, row.key, &value, kIntType, 0, nullptr, 0, 0, 1, 0);
            }
        }
    }
    // From here on BuildProfileList only records the parent and rect. m_selected is cleared so
    // that no stale selection survives the rebuild.
    m_listBuilt = 1;
    m_applicabilityPending = 1;
    m_selected.clear();
}

void CPanelProfileHandler::AddProfileListEntries(const std::wstring& pattern, IxSkinObject* pParent, const RECT& rect,
                                                 int needProfile, int builtIn)
{
    std::vector<std::wstring> files;
    CollectListEntryFiles(files, {Profiles().moduleProfileFolder + kTemplateFile}, pattern, needProfile);
    for (const std::wstring& file : files) {
        if (CxSkinCtrl* root = LoadListEntry(file, pParent, rect)) {
            // Entries without a profile all share the kUserDefineEntry name.
            const std::wstring name = needProfile ? GetProfileListName(file, builtIn) : kUserDefineEntry;
            root->SetName(name);
            ShowNameOnEntry(root, file);
            m_entries.emplace(name, root);
        }
        // A button that did not load still leaves its profile loaded.
        if (needProfile) {
            // An empty profile path loads nothing.
            const std::wstring profile = GetProfileFilePath(file);
            if (!profile.empty()) LoadProfileFile(profile, builtIn);
        }
    }
}

void CPanelProfileHandler::InitUI()
{
    // On the first call this builds the list from the parent and rect that BuildProfileList
    // deferred.
    if (!m_listBuilt) BuildProfileList(m_pDeferredParent, m_deferredRect);
    ArrangeProfileList();

    // The extent of the shown buttons, for the scroll range.
    RECT leftmost{};
    RECT rightmost{};
    bool first = true;
    for (const auto& [name, control] : m_entries) {
        const ProfileRecord* record = FindRecord(name);
        // An entry counts towards the extent when it has a control and either has no record (such
        // as the user-define button) or was marked shown by PlaceListEntry.
        const bool takesPart = control != nullptr && (record == nullptr || record->shown);
        // The first entry seeds both rects only if it takes part. Otherwise they stay zero rects,
        // so 0 acts as a lower bound for the left edge.
        if (first) {
            first = false;
            if (takesPart) {
                control->GetWindowRect(&leftmost);
                rightmost = leftmost;
            }
        }
        if (!takesPart) continue;
        RECT rect{};
        control->GetWindowRect(&rect);
        if (rect.left < leftmost.left) leftmost = rect;
        // Using >= means that, of buttons with equal left edges, the last one seen sets the right
        // edge.
        if (rect.left >= rightmost.left) rightmost = rect;
    }
    if (CxSkinCtrl* list = ListControl()) {
        RECT area{};
        list->GetWindowRect(&area);
        const int width = area.right - area.left;
        if (IxSkinPanel* panel = ListPanel()) {
            // Worked example: buttons at left 0, 80 and 160, each 80 wide, give a span of 240. In
            // a list 200 wide the scroll maximum is 40.
            panel->SetScrollMax((rightmost.right - leftmost.left) - width, kHorizontal);
            // The scroll position goes back to 0 when the right edge of the rightmost button is
            // less than the list width.
            if (rightmost.right < width) panel->ScrollTo(0, kHorizontal, FALSE);
        }
    }
    UpdateControlEnabled(L"ScrollLeft", TRUE);
    UpdateControlEnabled(L"ScrollRight", TRUE);
    HighlightMatchingProfile(0);
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

void CPanelProfileHandler::ArrangeProfileList()
{
    IDriverInstance* driver = Driver();
    IxSkinPanel* panel = ListPanel();
    // The page size is the pitch, so each place moves one page step. The scroll offset is
    // subtracted to give positions in the visible area. With a pitch of 100 and an offset of 200,
    // place 2 sits at 0.
    const int pitch = panel != nullptr ? panel->GetPageSize(kHorizontal) : 0;
    const int offset = panel != nullptr ? panel->GetScrollPos(kHorizontal) : 0;
    const uint32_t bit = EndpointTypeToBit(CurrentRenderType());
    int place = 0;
    for (const auto& [name, control] : m_entries) {
        // There are two passes: built-in entries take the first places, then user entries. The
        // user-define button is kept out of both passes.
        if (control != nullptr && IsBuiltInProfileName(name)) PlaceListEntry(control, bit, place, pitch, offset);
    }
    for (const auto& [name, control] : m_entries) {
        if (control != nullptr && name != kUserDefineEntry && !IsBuiltInProfileName(name)) {
            PlaceListEntry(control, bit, place, pitch, offset);
        }
    }
    if (CxSkinCtrl* userDefine = FindControl(kUserDefineEntry)) {
        // The user-define button always goes to the next free place, keeping its own y.
        userDefine->SetPosition(place * pitch - offset, userDefine->GetPosition().y);
    }
    (void)driver;
}

void CPanelProfileHandler::PlaceListEntry(CxSkinCtrl* control, uint32_t bit, int& place, int pitch, int offset)
{
    IDriverInstance* driver = Driver();
    // An entry is hidden when it is disabled or when there is no default render endpoint. Hidden
    // entries do not advance place.
    const bool visible =
        control->IsEnabled(TRUE) && driver != nullptr && !driver->GetDefaultRenderEndpointName().empty();
    control->SetVisible(visible, FALSE);
    if (!visible) return;
    const auto it = m_records.find(control->GetName());
    // An entry with no record, or a null one, is hidden and takes no place.
    if (it == m_records.end() || it->second == nullptr) {
        control->SetVisible(FALSE, FALSE);
        return;
    }
    ProfileRecord& record = *it->second;
    // An entry whose endpoint mask lacks the current render endpoint's bit is hidden and has shown
    // cleared. That keeps it out of the extent that InitUI measures.
    if (!(record.endpointMask & bit)) {
        control->SetVisible(FALSE, FALSE);
        record.shown = 0;
        return;
    }
    control->SetVisible(TRUE, FALSE);
    record.shown = 1;
    control->SetPosition(place * pitch - offset, control->GetPosition().y);
    ++place;
}

BOOL CPanelProfileHandler::IsControlEnabled(const std::wstring& name)
{
    IxSkinPanel* panel = ListPanel();
    // Without a panel both arrows stay enabled. Left is enabled off position 0, right below the
    // scroll maximum.
    if (name == L"ScrollLeft") return panel == nullptr || panel->GetScrollPos(kHorizontal) != 0;
    if (name == L"ScrollRight") {
        return panel == nullptr || panel->GetScrollPos(kHorizontal) < panel->GetScrollMax(kHorizontal);
    }
    return TRUE;
}

void CPanelProfileHandler::OnPanelNotify(int, int)
{
    // Any notification from the panel re-evaluates both arrows through IsControlEnabled.
    UpdateControlEnabled(L"ScrollLeft", TRUE);
    UpdateControlEnabled(L"ScrollRight", TRUE);
}

void CPanelProfileHandler::Refresh()
{
    // The selection is cleared first, so InitUI lays out and highlights from a clean state.
    ClearSelectedProfile();
    InitUI();
}

int CPanelProfileHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == L"ScrollLeft" || name == L"ScrollRight") {
        IxSkinPanel* panel = ListPanel();
        if (panel == nullptr) return 1;
        if (name == L"ScrollLeft") {
            panel->PageBack(kHorizontal);
        } else {
            panel->PageForward(kHorizontal);
        }
        for (const wchar_t* arrow : {L"ScrollLeft", L"ScrollRight"}) {
            // The arrows are enabled again directly after paging, since the position has just
            // changed.
            if (CxSkinCtrl* control = FindControl(arrow)) control->EnableWindow(IsControlEnabled(arrow), TRUE);
        }
        return 1;
    }
    CxSkinCtrl* control = FindControl(name);
    if (control != nullptr) {
        // A clicked control counts as a list entry only when its pointer is stored in m_entries.
        // The profile is then applied by the clicked name.
        for (const auto& [entryName, entry] : m_entries) {
            if (entry == control) {
                ApplyProfile(name);
                return 1;
            }
        }
    }
    if (name == L"AddProfile") {
        AddProfile();
        return 1;
    }
    if (name == L"DeleteProfile") {
        DeleteProfile();
        return 1;
    }
    // 0 tells the caller the button was not handled here.
    return 0;
}

// --- adding and deleting ---------------------------------------------------------------------------

int CPanelProfileHandler::AddProfile()
{
    IDriverInstance* driver = Driver();
    // Without a default render endpoint there is no folder to save into.
    if (driver == nullptr || driver->GetDefaultRenderEndpointName().empty()) {
        ShowProfileMessage(HostWindowOf(m_pWindow), L"ml_PanelProfile_NoOutputDevice", L"ml_DialogMsgBox_Warning",
                           MB_ICONWARNING);
        return 0;
    }
    auto* userDefine = dynamic_cast<IxSkinButton*>(FindControl(kUserDefineEntry));
    // The add dialog opens only when the user-define button exists, is checked, and no profile
    // matches. In any other case the same-setting warning is shown.
    if (userDefine != nullptr && userDefine->GetCheck() && IsNoProfileMatching()) {
        RunAddProfileDialog(DialogPath(kAddDialog));
        return 1;
    }
    ShowProfileMessage(HostWindowOf(m_pWindow), L"ml_PanelProfile_HasTheSameSettingInProfileList",
                       L"ml_DialogMsgBox_Warning", MB_ICONWARNING);
    return 0;
}

void CPanelProfileHandler::RunAddProfileDialog(const std::wstring& markupPath)
{
    CProfileDialog dialog(HostWindowOf(m_pWindow), markupPath);
    // Only the current endpoint's user names are passed. The adding handler compares against them
    // to detect an overwrite.
    dialog.ProfileNameList = CollectUserProfileNames(1);
    const INT_PTR result = dialog.DoModal();
    CxSkinCtrl* list = ListControl();
    IDriverInstance* driver = Driver();
    // Anything but IDYES, or a missing list or driver, ends the dialog with nothing changed.
    if (result != IDYES || list == nullptr || driver == nullptr) return;
    if (auto* main = dynamic_cast<CMainHandler*>(GetMainHandler())) main->StopActivePreviews();
    // AddingFile is the profile name that the adding handler's SaveProfile stored. The path below
    // is built the same way as that handler's entry path, so it names the entry file just saved.
    const std::wstring file = dialog.GetProperty(L"AddingFile");
    const std::wstring entryPath =
        FormatString(L"%s%s.nml", UserProfileFolder(driver->GetDefaultRenderEndpointName()).c_str(), file.c_str());
    const std::wstring profilePath = GetProfileFilePath(entryPath);
    const std::wstring name = GetProfileListName(entryPath, 0);
    const auto existing = m_entries.find(name);
    // A new name gets its button parsed into the list's client area at the origin. An overwritten
    // name keeps its button and only has its tooltips replaced with the new description.
    if (existing == m_entries.end()) {
        RECT client{};
        list->GetClientRect(&client);
        const RECT area{0, 0, client.right - client.left, client.bottom - client.top};
        CxSkinCtrl* root = LoadListEntry(entryPath, dynamic_cast<IxSkinObject*>(list), area);
        if (root == nullptr) return;
        root->SetName(name);
        ShowNameOnEntry(root, entryPath);
        m_entries.emplace(name, root);
    } else if (existing->second != nullptr) {
        const std::wstring description = dialog.GetProperty(L"DescriptionName");
        existing->second->SetToolTipText(description);
        if (auto* button = dynamic_cast<IxSkinButton*>(existing->second)) button->SetCheckToolTipText(description);
    }
    // The saved profile becomes the selection and is loaded, and this happens for new and
    // overwritten names alike. InitUI then re-places and re-measures the list.
    m_selected = name;
    LoadProfileFile(profilePath, 0);
    InitUI();
}

int CPanelProfileHandler::DeleteProfile()
{
    // The dialog opens only when the current endpoint has user profiles. The result is always 0.
    if (!CollectUserProfileNames(1).empty()) RunDeleteProfileDialog(DialogPath(kDeleteDialog));
    return 0;
}

void CPanelProfileHandler::RunDeleteProfileDialog(const std::wstring& markupPath)
{
    CProfileDialog dialog(HostWindowOf(m_pWindow), markupPath);
    dialog.ProfileNameList = CollectUserProfileNames(1);
    dialog.DoModal();
    if (ListControl() != nullptr) {
        // The dialog reports a count, with the names stored under "0", "1" and so on. _wtoi gives
        // 0 for empty or non-numeric text, so nothing is removed. This runs whatever DoModal
        // returned.
        const int count = _wtoi(dialog.GetProperty(L"DeletingFileCount").c_str());
        for (int i = 0; i < count; ++i) {
            RemoveEntry(GetProfileListName(dialog.GetProperty(FormatString(L"%d", i)), 0));
        }
        InitUI();
        if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
    }
    // The properties are cleared only after every name has been read.
    dialog.ClearProperties();
}

void CPanelProfileHandler::RemoveEntry(const std::wstring& name)
{
    if (CxSkinCtrl* control = FindControl(name)) {
        // The control is detached from the list before it is deleted. Both maps are then erased,
        // so neither keeps a pointer to the deleted control.
        if (CxSkinCtrl* list = ListControl()) list->RemoveChild(control);
        control->DestroyChildren();
        delete control;
    }
    m_entries.erase(name);
    m_records.erase(name);
    // A removed selection falls back to the user-define selection.
    if (m_selected == name) m_selected = kUserDefineSelection;
}

std::vector<std::wstring> CPanelProfileHandler::CollectUserProfileNames(int currentOnly) const
{
    std::vector<std::wstring> names;
    const uint32_t bit = EndpointTypeToBit(CurrentRenderType());
    for (const auto& [name, record] : m_records) {
        // Null records and built-in names are never collected. With currentOnly 0, user profiles
        // of every endpoint are included.
        if (record == nullptr || IsBuiltInProfileName(name)) continue;
        if (currentOnly && !(record->endpointMask & bit)) continue;
        names.push_back(name);
    }
    return names;
}

void CPanelProfileHandler::DeleteLegacyProfiles()
{
    std::vector<std::wstring> files;
    // Each legacy entry file under the data folder's Profile subfolder is deleted, together with
    // its profile file. Return values are ignored.
    CollectListEntryFiles(files, {}, FormatString(L"%s%s", Profiles().dataFolder.c_str(), L"Profile\\*.nml"), 1);
    for (const std::wstring& file : files) {
        ::DeleteFileW(file.c_str());
        ::DeleteFileW(GetProfileFilePath(file).c_str());
    }
}

int CPanelProfileHandler::DeleteAllUserProfiles(int refresh)
{
    const std::vector<std::wstring> names = CollectUserProfileNames(0);
    // Having no user profiles counts as success.
    if (names.empty()) return 1;
    DeleteLegacyProfiles();
    // The legacy files are already gone when this returns 0, while the list entries remain.
    if (ListControl() == nullptr) return 0;
    for (const std::wstring& name : names)
        RemoveEntry(name);
    if (refresh) InitUI();
    return 1;
}
