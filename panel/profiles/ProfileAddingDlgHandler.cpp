/*
 * Saves the default render endpoint's current settings as a user profile from the add dialog.
 * OnConfirm checks the name, confirms an overwrite against the dialog's ProfileNameList, then
 * calls SaveProfile. SaveProfile writes a .profile XML file (Profile, then Endpoint, ApoEffect and
 * Property elements), and then has the list-entry template loaded, named and saved as the entry
 * .nml beside it. The handler registers itself as the controller's listener before each create,
 * load and save; OnLoaded, called while Load runs, performs the entry save. On success the name
 * and tooltip go back through the AddingFile and DescriptionName dialog properties.
 */
#include "profiles/ProfileAddingDlgHandler.h"

#include "base/Helpers.h"
#include "device/DriverInstance.h"
#include "device/SpeakerShifterBlock.h"
#include "profiles/ControlDescriptors.h"
#include "profiles/ProfileDialog.h"
#include "profiles/ProfileEndpoints.h"
#include "profiles/ProfileEnvironment.h"
#include "profiles/ProfilePaths.h"
#include "shell/AppServices.h"
#include "shell/HostDialog.h"
#include "ui/LayerWnd.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinTextBox.h"

namespace {

// Loaded from the skin folder.
constexpr wchar_t kTemplateFile[] = L"UserDefineFormwork.nml";
constexpr wchar_t kNameBox[] = L"AddProfileName";
constexpr wchar_t kDescriptionBox[] = L"AddProfileDescription";
constexpr int kIntType = 0;
constexpr int kFloatType = 2;
constexpr int kBytesType = 4;
// The upper bound WriteProperty checks row indexes against.
constexpr int kLastRow = ControlDescriptorCount - 1;
constexpr UINT kErrorBox = MB_ICONERROR;
constexpr UINT kConfirmBox = MB_ICONINFORMATION | MB_YESNO;

// Volume, mute and balance belong to the moment, not to a profile.
constexpr const wchar_t* kNeverStored[] = {L"VolumeControl", L"AAVolumeControl", L"MuteControl",
                                           L"AAMuteControl", L"__Balance",       L"__FrontBalance",
                                           L"__RearBalance", L"__CWBalance",     L"__SideBalance"};

bool IsNeverStored(const wchar_t* key)
{
    for (const wchar_t* name : kNeverStored) {
        if (std::wstring(key) == name) return true;
    }
    return false;
}

std::wstring BoxText(CBaseHandler& handler, const wchar_t* name)
{
    auto* box = dynamic_cast<IxSkinTextBox*>(handler.FindControl(name));
    // Gives empty text when the control is missing or is not a text box.
    return box != nullptr ? box->GetText() : std::wstring();
}

}  // namespace

CProfileAddingDlgHandler::~CProfileAddingDlgHandler() { ForgetProfileListener(this); }

void CProfileAddingDlgHandler::End(int result) { EndHostDialog(m_pWindow, result); }

void CProfileAddingDlgHandler::InitUI()
{
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
    // Puts the cursor in the name box as the dialog opens.
    if (CxSkinCtrl* box = FindControl(kNameBox)) box->SetFocus();
}

int CProfileAddingDlgHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == L"AddProFileBtnYes") {
        OnConfirm();
        return 1;
    }
    if (name == L"AddProFileBtnNo") {
        End(IDNO);
        return 1;
    }
    return 0;
}

void CProfileAddingDlgHandler::OnConfirm()
{
    // Only the name is trimmed; the description is kept as typed.
    std::wstring name = TrimProfileName(BoxText(*this, kNameBox));
    const std::wstring description = BoxText(*this, kDescriptionBox);
    IDriverInstance* driver = GetDriverInstance();
    const std::wstring endpoint = driver != nullptr ? driver->GetDefaultRenderEndpointName() : std::wstring();
    // An empty name leaves the dialog open. Every later failure ends the dialog with IDNO before
    // its message is shown.
    if (name.empty()) {
        ShowProfileMessage(HostWindowOf(m_pWindow), L"ml_PanelProfile_ProfileName_Prompt", L"ml_DialogMsgBox_Error",
                           kErrorBox);
        return;
    }
    // Without a default render endpoint there is no endpoint folder to save into.
    if (endpoint.empty()) {
        End(IDNO);
        ShowProfileMessage(HostWindowOf(m_pWindow), L"ml_PanelProfile_NoOutputDevice", L"ml_DialogMsgBox_Error",
                           kErrorBox);
        return;
    }
    // The name is checked against the current render endpoint's folder.
    if (CheckProfileName(name, UserProfileFolder(endpoint)) != ProfileNameProblem::None) {
        End(IDNO);
        ShowProfileMessage(HostWindowOf(m_pWindow), L"ml_PanelProfile_ProfileName_Invalid", L"ml_DialogMsgBox_Error",
                           kErrorBox);
        return;
    }
    if (CProfileDialog* dialog = CProfileDialog::FromLayer(m_pWindow)) {
        const std::wstring listName = FormatListName(endpoint, name);
        for (const std::wstring& entry : dialog->ProfileNameList) {
            if (!ProfileNamesEqual(entry, listName)) continue;
            // The stored spelling names the files that are overwritten.
            name = entry.substr(endpoint.size() + 1);
            if (ShowProfileMessage(HostWindowOf(m_pWindow), L"ml_PanelProfile_HasTheSameUserDefineName",
                                   L"ml_DialogMsgBox_Warning", kConfirmBox) == IDNO) {
                End(IDNO);
                return;
            }
            // Once confirmed, the save goes ahead and overwrites the files of the stored name.
            break;
        }
    }
    if (SaveProfile(name, description)) {
        End(IDYES);
        return;
    }
    End(IDNO);
    ShowProfileMessage(HostWindowOf(m_pWindow), L"ml_PanelProfile_SaveFailed", L"ml_DialogMsgBox_Error", kErrorBox);
}

BOOL CProfileAddingDlgHandler::SaveProfile(const std::wstring& name, const std::wstring& description)
{
    IDriverInstance* driver = GetDriverInstance();
    const std::wstring endpoint = driver != nullptr ? driver->GetDefaultRenderEndpointName() : std::wstring();
    if (endpoint.empty()) return FALSE;
    const std::wstring folder = UserProfileFolder(endpoint);
    m_profileName = name;
    // With no description, the tooltip falls back to the name.
    m_profileTooltip = description.empty() ? name : description;
    // The profile file is written first and the entry file second. The dialog properties are set
    // only when both succeed.
    if (!WriteProfileFile(FormatString(L"%s%s.profile", folder.c_str(), m_profileName.c_str()))) return FALSE;
    if (!LoadListEntryTemplate()) return FALSE;
    if (CProfileDialog* dialog = CProfileDialog::FromLayer(m_pWindow)) {
        dialog->SetProperty(L"AddingFile", m_profileName);
        dialog->SetProperty(L"DescriptionName", m_profileTooltip);
    }
    return TRUE;
}

BOOL CProfileAddingDlgHandler::WriteProfileFile(const std::wstring& path)
{
    CProfileControl* controller = CProfileControl::GetInstance();
    if (controller == nullptr) return FALSE;
    controller->SetListener(this);
    IXmlObject* root = controller->CreateObject(L"Profile");
    root->Init(L"Profile", nullptr);
    // Every saved root is named "UserDefine"; the profile's own name lives only in its file name.
    root->SetAttribute(L"Name", L"UserDefine");
    WriteEndpoints(root);
    controller->SetListener(this);
    const int saved = controller->Save(path, root);
    // The root is released whether or not the save succeeded.
    root->Release();
    return saved ? TRUE : FALSE;
}

void CProfileAddingDlgHandler::WriteEndpoints(IXmlObject* root)
{
    IDriverInstance* driver = GetDriverInstance();
    CProfileControl* controller = CProfileControl::GetInstance();
    if (driver == nullptr || controller == nullptr) return;
    std::vector<int> types;
    driver->AppendDefaultRenderType(types);
    std::map<std::wstring, IXmlObject*> groups;
    for (int type : types) {
        const ProfileEndpointRow* row = FindProfileEndpointRow(type);
        // Only types whose endpoint state reads 1 are written. A type without an endpoint row gets
        // empty Name and DataFlow attributes.
        if (driver->GetEndpointState(driver->EndpointNameFromType(type)) != 1) continue;
        controller->SetListener(this);
        IXmlObject* endpoint = controller->CreateObject(L"Endpoint");
        endpoint->Init(L"Endpoint", root);
        endpoint->SetAttribute(L"Name", row != nullptr ? row->name : L"");
        endpoint->SetAttribute(L"DataFlow", row != nullptr ? row->dataFlow : L"");
        root->AddChild(endpoint);
        for (int index = 0; index < ControlDescriptorCount; ++index) {
            const ControlDescriptor& descriptor = ControlDescriptorTable[index];
            IXmlObject* element = FindOrAddApoEffect(endpoint, type, descriptor, groups);
            if (element == nullptr || IsNeverStored(descriptor.key)) continue;
            // Each property is written for channel 0.
            WriteProperty(type, element, index, 0);
        }
    }
}

IXmlObject* CProfileAddingDlgHandler::FindOrAddApoEffect(IXmlObject* endpoint, int endpointType,
                                                         const ControlDescriptor& row,
                                                         std::map<std::wstring, IXmlObject*>& groups)
{
    IDriverInstance* driver = GetDriverInstance();
    CProfileControl* controller = CProfileControl::GetInstance();
    if (driver == nullptr || controller == nullptr || endpoint == nullptr) return nullptr;
    // A row outside this endpoint's mask gives no group.
    if (!(row.endpointMask & EndpointTypeToBit(endpointType))) return nullptr;
    const std::wstring prefix = driver->EndpointNameFromType(endpointType);
    // An "Unknown" prefix is dropped, leaving the bare group name.
    const std::wstring name = (prefix == L"Unknown" ? std::wstring() : prefix) + row.group;
    if (!driver->IsFeatureSupported(name)) return nullptr;
    const auto it = groups.find(name);
    // Groups are keyed by the full feature name, so later rows reuse the ApoEffect that is already
    // there.
    if (it != groups.end()) return it->second;
    controller->SetListener(this);
    IXmlObject* element = controller->CreateObject(L"ApoEffect");
    element->Init(L"ApoEffect", endpoint);
    element->SetAttribute(L"Name", name.c_str());
    endpoint->AddChild(element);
    groups[name] = element;
    return element;
}

int CProfileAddingDlgHandler::WriteProperty(int endpointType, IXmlObject* element, int row, int channel)
{
    IDriverInstance* driver = GetDriverInstance();
    CProfileControl* controller = CProfileControl::GetInstance();
    // Gives -1 for a bad element, a row out of range, or a missing driver or controller.
    if (element == nullptr || row < 0 || row > kLastRow || driver == nullptr || controller == nullptr) return -1;
    const ControlDescriptor& descriptor = ControlDescriptorTable[row];
    // A by-name row keeps its key in Name; any other row keeps it in UIName. Float by-name rows
    // also record their channel in Args. Every row not handled below, float and byte rows not
    // stored by name included, is read as an int.
    const bool byName = (descriptor.flags & DescriptorFlag::StoredByName) != 0;
    std::wstring value;
    std::wstring args;
    int read = -1;
    if (byName && descriptor.valueKind == DescriptorKind::Float) {
        float level = 0.0f;
        read = driver->GetPropertyByType(endpointType, descriptor.key, &level, kFloatType, 0, &channel, 0, 0, 1, 0);
        value = FormatString(L"%f", level);
        args = FormatString(L"%d", channel);
    } else if (byName && descriptor.valueKind == DescriptorKind::Bytes) {
        if (std::wstring(descriptor.key) != SpeakerShifterProperty) return -1;
        // By the endpoint's type like every other row: the page shown may be another endpoint's.
        SpeakerShifterBlock block{};
        read = driver->GetPropertyByType(endpointType, descriptor.key, &block, kBytesType, sizeof block, nullptr, 0, 0,
                                         1, 0);
        value = FormatShifterProfileText(block);
    } else {
        int number = 0;
        read = driver->GetPropertyByType(endpointType, descriptor.key, &number, kIntType, 0, nullptr, 0, 0, 1, 0);
        value = FormatString(L"%ld", static_cast<long>(number));
    }
    // A failed read returns the driver's status and adds no Property.
    if (read != 0) return read;
    controller->SetListener(this);
    IXmlObject* property = controller->CreateObject(L"Property");
    property->Init(L"Property", element);
    property->SetAttribute(L"Name", byName ? descriptor.key : L"");
    property->SetAttribute(L"Value", value.c_str());
    property->SetAttribute(L"UIName", byName ? L"" : descriptor.key);
    property->SetAttribute(L"ValueType", L"");
    property->SetAttribute(L"Args", args.c_str());
    property->SetAttribute(L"ArgsType", L"");
    element->AddChild(property);
    return 0;
}

BOOL CProfileAddingDlgHandler::LoadListEntryTemplate()
{
    CProfileControl* controller = CProfileControl::GetInstance();
    IDriverInstance* driver = GetDriverInstance();
    if (controller == nullptr || driver == nullptr) return FALSE;
    m_listEntryPath = FormatString(L"%s%s.nml", UserProfileFolder(driver->GetDefaultRenderEndpointName()).c_str(),
                                   m_profileName.c_str());
    // Only OnLoaded sets this flag, so the result depends on OnLoaded having run during Load.
    m_listEntrySaved = FALSE;
    controller->SetListener(this);
    controller->Load(FormatString(L"%s%s", AppServices().GetSkinFolder().c_str(), kTemplateFile));
    return m_listEntrySaved;
}

void CProfileAddingDlgHandler::OnLoaded(IXmlObject* root)
{
    // A null root saves nothing, and the flag stays FALSE.
    if (root == nullptr) return;
    // Attribute values are escaped on saving, so a name cannot break or add markup.
    root->SetAttribute(L"Name", m_profileName.c_str());
    root->SetAttribute(L"Tooltip", m_profileTooltip.c_str());
    root->SetAttribute(L"Tooltip.Check", m_profileTooltip.c_str());
    CProfileControl* controller = CProfileControl::GetInstance();
    if (controller != nullptr) {
        controller->SetListener(this);
        m_listEntrySaved = controller->Save(m_listEntryPath, root) ? TRUE : FALSE;
    }
    // The root passed in is released here, after the save.
    root->Release();
}
