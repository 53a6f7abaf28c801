/*
 * Lets the user pick one of the saved user profiles in a combo box and delete its pair of files.
 * FillProfileBox lists the .nml entry files in the default render endpoint's user folder and keeps
 * only the names the hosting profile dialog knows, so that index i in m_entryPaths stays aligned
 * with combo item i. Selecting an item asks the shared profile controller to load that profile,
 * and the controller reports back through OnLoaded, which fills in its Tooltip text. A confirmed
 * deletion removes both files, records the path as a numbered property on the host dialog with a
 * running count, and closes the dialog once the list is empty.
 */
#include "profiles/ProfileDeletingDlgHandler.h"

#include <algorithm>

#include "base/Helpers.h"
#include "device/DriverInstance.h"
#include "profiles/ProfileDialog.h"
#include "profiles/ProfileEnvironment.h"
#include "profiles/ProfilePaths.h"
#include "shell/AppServices.h"
#include "shell/HostDialog.h"
#include "ui/LayerWnd.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinCtrl.h"

namespace {

constexpr wchar_t kProfileBox[] = L"DelProfileBox";
constexpr wchar_t kDescription[] = L"PanelProfileSeletDescription";
constexpr UINT kConfirmBox = MB_ICONINFORMATION | MB_YESNOCANCEL;
constexpr UINT kErrorBox = MB_ICONERROR;

// An absent file or folder counts as already deleted, so a profile that has lost one of its two
// files can still be removed.
bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::wstring DefaultRenderEndpoint()
{
    IDriverInstance* driver = GetDriverInstance();
    // Without a driver the name is empty, and that empty name is what UserProfileFolder receives.
    return driver != nullptr ? driver->GetDefaultRenderEndpointName() : std::wstring();
}

}  // namespace

// Returns true only when no disposition call failed, no open failed for a reason other than
// absence, and neither non-empty path exists afterwards. For example, if the profile file is held
// open without delete sharing, its open fails, ok becomes false, nothing is marked, the handles
// are closed and the result is false.
bool DeleteProfileFiles(const std::wstring& entryPath)
{
    // Both files are opened for deletion before either is marked, so that a locked one leaves
    // the pair whole: a profile is gone completely or not at all.
    const std::wstring paths[] = {GetProfileFilePath(entryPath), entryPath};
    std::vector<HANDLE> opened;
    bool ok = true;
    for (const std::wstring& path : paths) {
        if (path.empty()) continue;
        // The DELETE right with full sharing lets the open succeed while other handles have the
        // file open; the deletion takes effect when the last handle closes.
        HANDLE file = ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            opened.push_back(file);
        } else if (!IsMissing(::GetLastError())) {
            ok = false;
        }
    }
    // Marking stops at the first failed disposition; the remaining handles are only closed.
    for (HANDLE file : opened) {
        if (ok) {
            FILE_DISPOSITION_INFO disposition{TRUE};
            ok = ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
        }
    }
    // Closing the handles is what lets marked files disappear, so the existence check below must
    // come after this loop.
    for (HANDLE file : opened)
        ::CloseHandle(file);
    // The final answer rests on existence, so a file that was marked but still remains makes the
    // call fail.
    for (const std::wstring& path : paths) {
        if (!path.empty() && ProfileFileExists(path)) return false;
    }
    return ok;
}

// Unregisters this handler so the profile controller does not report a later load to a destroyed
// object.
CProfileDeletingDlgHandler::~CProfileDeletingDlgHandler() { ForgetProfileListener(this); }

void CProfileDeletingDlgHandler::InitUI()
{
    FillProfileBox();
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

void CProfileDeletingDlgHandler::FillProfileBox()
{
    auto* box = dynamic_cast<IxSkinComboBox*>(FindControl(kProfileBox));
    if (box == nullptr) return;
    // The list is built only while the box is empty; later InitUI calls keep the existing items
    // and only reset the selection to the first one.
    if (box->GetCount() == 0) {
        m_entryPaths.clear();
        const std::wstring pattern = UserProfileFolder(DefaultRenderEndpoint()) + L"*.nml";
        CollectListEntryFiles(m_entryPaths, {}, pattern, 1);
        KeepKnownProfiles();
        for (const std::wstring& path : m_entryPaths) {
            const std::wstring text = GetProfileFileName(path);
            // Entries are added in m_entryPaths order so that item indices match path indices. The
            // item name is set to the displayed text because ShowItemDescription reads it back
            // through GetItemName.
            const int index = box->AddItem(text);
            if (index != -1) box->SetItemName(index, text);
        }
    }
    // Selects the first item and shows its description without a repaint, since InitUI invalidates
    // the window afterwards.
    if (box->GetCount() > 0) {
        box->SetCurSel(0, TRUE);
        ShowItemDescription(kProfileBox, 0, 0);
    }
}

// Removes every path whose list name (mode 0) is missing from the host dialog's ProfileNameList.
// Without a host dialog the known list is empty, so all paths are removed.
void CProfileDeletingDlgHandler::KeepKnownProfiles()
{
    CProfileDialog* dialog = CProfileDialog::FromLayer(m_pWindow);
    const std::vector<std::wstring> known = dialog != nullptr ? dialog->ProfileNameList : std::vector<std::wstring>();
    m_entryPaths.erase(std::remove_if(m_entryPaths.begin(), m_entryPaths.end(),
                                      [&](const std::wstring& path) {
                                          return std::find(known.begin(), known.end(), GetProfileListName(path, 0)) ==
                                                 known.end();
                                      }),
                       m_entryPaths.end());
}

// repaint is a flag: when it is non-zero the window is invalidated after the description update. A
// missing box is treated like an empty item text, which clears the description.
void CProfileDeletingDlgHandler::ShowItemDescription(const std::wstring& control, int index, int repaint)
{
    auto* box = dynamic_cast<IxSkinComboBox*>(FindControl(control));
    ShowDescription(box != nullptr ? box->GetItemName(index) : std::wstring());
    if (repaint && m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

// The path is rebuilt from the item text: "Music.nml" loses its last extension to give "Music",
// which becomes the user folder plus "Music.nml". The text appears once the controller calls
// OnLoaded on this listener.
void CProfileDeletingDlgHandler::ShowDescription(const std::wstring& itemText)
{
    if (itemText.empty()) {
        if (CxSkinCtrl* description = FindControl(kDescription)) description->SetText(L"");
        return;
    }
    const size_t dot = itemText.rfind(L'.');
    const std::wstring base = dot == std::wstring::npos ? itemText : itemText.substr(0, dot);
    CProfileControl* controller = CProfileControl::GetInstance();
    if (controller == nullptr) return;
    controller->SetListener(this);
    controller->Load(FormatString(L"%s%s.nml", UserProfileFolder(DefaultRenderEndpoint()).c_str(), base.c_str()));
}

// Copies the value of the root's Tooltip attribute into the description; if the attribute appears
// more than once, the last one wins. The root is released here once it has been read.
void CProfileDeletingDlgHandler::OnLoaded(IXmlObject* root)
{
    if (root == nullptr) return;
    if (CxSkinCtrl* description = FindControl(kDescription)) {
        for (int i = 0; i < root->GetAttributeCount(); ++i) {
            std::wstring name;
            std::wstring value;
            root->GetAttribute(name, value, i);
            if (name == L"Tooltip") description->SetText(value);
        }
    }
    root->Release();
}

// Remembers the index because DeleteSelected acts on this value and not on the box's current
// selection.
void CProfileDeletingDlgHandler::OnComboSelChanged(const std::wstring& name, int index)
{
    m_selectedIndex = index;
    ShowItemDescription(name, index, 1);
}

// Returns 1 when the button belongs to this dialog and 0 otherwise. Only a Yes in the confirmation
// deletes; No or Cancel leaves the dialog open.
int CProfileDeletingDlgHandler::OnButtonClicked(const std::wstring& name)
{
    if (name == L"DelProFileBtnYes") {
        if (ShowProfileMessage(HostWindowOf(m_pWindow), L"ml_PanelProfile_ProfileName_DeleteConfirm",
                               L"ml_DialogMsgBox_Confirm", kConfirmBox) == IDYES) {
            DeleteSelected();
        }
        return 1;
    }
    if (name == L"DelProFileBtnNo") {
        EndHostDialog(m_pWindow, IDNO);
        return 1;
    }
    return 0;
}

void CProfileDeletingDlgHandler::DeleteSelected()
{
    auto* box = dynamic_cast<IxSkinComboBox*>(FindControl(kProfileBox));
    // The index is checked against both the box and m_entryPaths, so a mismatch between the two
    // can never index past the vector.
    if (box == nullptr || box->GetCount() == 0 || m_selectedIndex < 0 || m_selectedIndex >= box->GetCount() ||
        m_selectedIndex >= static_cast<int>(m_entryPaths.size())) {
        return;
    }
    // Copied by value because the vector entry is erased below while the path is still needed.
    const std::wstring path = m_entryPaths[m_selectedIndex];
    // A profile whose files stay (locked, read-only) keeps its item and its button.
    if (!DeleteProfileFiles(path)) {
        ShowProfileMessage(HostWindowOf(m_pWindow), L"ml_PanelProfile_DeleteFailed", L"ml_DialogMsgBox_Error",
                           kErrorBox);
        return;
    }
    CProfileDialog* dialog = CProfileDialog::FromLayer(m_pWindow);
    // Each deletion is stored under its ordinal: the first path under "0", the second under "1",
    // and so on. DeletingFileCount then holds the total, so the host can read entries 0 to
    // count-1.
    if (dialog != nullptr) dialog->SetProperty(FormatString(L"%d", m_deletedCount), path);
    ++m_deletedCount;
    // The path and the item are removed at the same index, which keeps the two lists aligned.
    m_entryPaths.erase(m_entryPaths.begin() + m_selectedIndex);
    box->DeleteItem(m_selectedIndex);
    m_selectedIndex = 0;
    box->SetCurSel(0, TRUE);
    ShowItemDescription(kProfileBox, 0, 1);
    if (dialog != nullptr) dialog->SetProperty(L"DeletingFileCount", FormatString(L"%d", m_deletedCount));
    // Once the last profile is gone, the dialog closes the same way the No button closes it.
    if (box->GetCount() == 0) EndHostDialog(m_pWindow, IDNO);
}
