// The EQ page's user presets: the store in its file, the list, and save, load and delete.
#include <algorithm>

#include "base/Helpers.h"
#include "handlers/effects/EQHandler.h"
#include "handlers/effects/EQPresetFile.h"
#include "shell/AppServices.h"
#include "shell/AppSettings.h"
#include "ui/SkinComboBox.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinTextBox.h"

namespace {

const wchar_t kList[] = L"EQProfileList";
const wchar_t kNameBox[] = L"EQProfileName";
const wchar_t kNamePrompt[] = L"ml_SpeakerEQ_ProfileName_Prompt";
const wchar_t kErrorTitle[] = L"ml_DialogMsgBox_Error";
const wchar_t kWarningTitle[] = L"ml_DialogMsgBox_Warning";
const wchar_t kForbiddenNameCharacters[] = L"/\\:*?\"<>|";
// Tighter than the 0.05 used for preset matching. It is used to tell stored user curves apart.
constexpr float kSameCurveTolerance = 0.03f;
constexpr UINT kErrorBox = 16;
constexpr UINT kQuestionBox = 68;

// setting.ini lives in the data folder: that is where the settings object was made.
std::wstring DataFolder()
{
    const CAppSettings* settings = AppServices().GetSettings();
    if (settings == nullptr) return {};
    const std::wstring& path = settings->FilePath();
    // Keeps the path up to and including its last slash: dir\setting.ini gives dir\. A path with
    // no slash gives an empty string, because npos plus one wraps to 0.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

bool SameCurve(const EqGains& a, const EqGains& b)
{
    for (int band = 0; band < kEqBandCount; ++band) {
        if (!IsFloatNear(a[band], b[band], kSameCurveTolerance)) return false;
    }
    return true;
}

std::wstring TrimSpaces(const std::wstring& text)
{
    // Only the space character is trimmed. A name made only of spaces becomes empty and then fails
    // CheckPresetName.
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

int PositionOf(const EqUserPresetMap& presets, const std::wstring& name)
{
    // The index follows the map's sorted order, which matches the list because FillUserPresetList
    // adds items in that order. A name that is absent gives the map's size.
    return static_cast<int>(std::distance(presets.begin(), presets.find(name)));
}

}  // namespace

int& CEQHandler::SelectionSetting() const
{
    // Without settings, every handler shares this one static slot, so the selection still lasts
    // for the session.
    static int withoutSettings = 0;
    CAppSettings* settings = AppServices().GetSettings();
    if (settings == nullptr) return withoutSettings;
    // Quarter-index families use their own setting, and all other families share EQIndex.
    return FindEqPresetFamily(m_name).quarterIndex ? settings->QuarterEQIndex : settings->EQIndex;
}

void CEQHandler::StoreSelection() const { SelectionSetting() = m_selectedUserPreset; }

std::wstring CEQHandler::FamilyMessage(const wchar_t* situation) const
{
    // For example, the Speaker word with ProfileName_Invalid gives
    // ml_SpeakerEQ_ProfileName_Invalid, which is used as a language key.
    return FormatString(L"ml_%sEQ_%s", FindEqPresetFamily(m_name).messageWord, situation);
}

void CEQHandler::ShowError(const std::wstring& textKey) const
{
    ShowMessage(LanguageString(textKey), LanguageString(kErrorTitle), kErrorBox);
}

void CEQHandler::ReadUserPresetFile()
{
    // Without the application's folders there is no file to read or write.
    const std::wstring folder = DataFolder();
    if (!folder.empty()) {
        m_presetFilePath = FormatString(FindEqPresetFamily(m_name).fileFormat, folder.c_str());
        m_userPresets = ParseEqUserPresets(ReadEqPresetFileBytes(m_presetFilePath));
    }
    // The selection is taken from settings even when no folder was found.
    m_selectedUserPreset = SelectionSetting();
}

bool CEQHandler::WriteUserPresetFile()
{
    // An empty path counts as a failed write.
    const bool written = !m_presetFilePath.empty() && WriteEqPresetFile(m_presetFilePath, m_userPresets);
    // The selection is stored whether or not the write succeeded.
    StoreSelection();
    return written;
}

void CEQHandler::FillUserPresetList()
{
    IxSkinComboBox* list = Combo(kList);
    if (list == nullptr) return;
    // Items are added only to an empty list. Callers that change the map call ResetContent first,
    // so the next fill rebuilds the list.
    if (list->GetCount() == 0) {
        for (const auto& entry : m_userPresets) {
            const int index = list->AddItem(entry.first);
            if (index != -1) list->SetItemName(index, entry.first);
        }
    }
    const int count = list->GetCount();
    // The selection is clamped to the list: three items and a selection of 5 give 2.
    if (count == 0) {
        m_selectedUserPreset = 0;
    } else if (m_selectedUserPreset >= count) {
        m_selectedUserPreset = count - 1;
    }
    list->SetCurSel(m_selectedUserPreset, FALSE);
}

int CEQHandler::LoadUserPreset(int listIndex)
{
    IxSkinComboBox* list = Combo(kList);
    if (list == nullptr) return 0;
    if (list->GetCount() == 0) {
        ShowError(FamilyMessage(L"ProfileName_LoadError"));
        return 0;
    }
    // If the selected item's name is not in the map, the method returns without any change.
    const auto found = m_userPresets.find(list->GetItemName(listIndex));
    if (found == m_userPresets.end()) return 0;
    // If the curves already match, the writes and notifications are skipped.
    if (!SameCurve(m_bandGains, found->second)) {
        const EqGains stored = found->second;
        for (int band = 0; band < kEqBandCount; ++band) {
            SetBandGain(band, stored[band]);
            NotifyBand(band);
        }
        // Rereads the stored values, so the sliders show what was actually written.
        InitUI();
    }
    // Set after InitUI, so it replaces any built-in match that FindEqPreset found there.
    m_currentPreset = kEqUserDefined;
    return 0;
}

void CEQHandler::OnComboSelChanged(const std::wstring&, int index)
{
    m_selectedUserPreset = index;
    // Loading first and storing afterwards keeps the stored selection equal to the combo even when
    // the load changes nothing.
    LoadUserPreset(index);
    StoreSelection();
}

bool CEQHandler::CheckPresetName(const std::wstring& name) const
{
    // An empty name, the prompt text, a name longer than kEqPresetNameMax or one holding any
    // forbidden character all get the same message.
    if (name.empty() || name == LanguageString(kNamePrompt) || name.size() > kEqPresetNameMax ||
        name.find_first_of(kForbiddenNameCharacters) != std::wstring::npos) {
        ShowError(FamilyMessage(L"ProfileName_Invalid"));
        return false;
    }
    for (int preset = 0; preset < kEqBuiltInPresetCount; ++preset) {
        // The name is compared with each built-in button's visible text, so the check follows the
        // current language.
        const CxSkinCtrl* button = FindControl(EqPresetButtons[preset]);
        if (button != nullptr && name == button->GetText()) {
            ShowError(FamilyMessage(L"ProfileName_NameSameAsPreset"));
            return false;
        }
    }
    return true;
}

int CEQHandler::SaveUserPreset()
{
    // Only a curve that matches no built-in preset can be saved.
    if (m_currentPreset != kEqUserDefined) {
        ShowError(FamilyMessage(L"ProfileName_ContentSameAsPreset"));
        return 0;
    }
    IxSkinTextBox* box = TextBox(kNameBox);
    if (box == nullptr) return 1;
    const std::wstring name = TrimSpaces(box->GetText());
    if (!CheckPresetName(name)) return 0;

    // The box is cleared as soon as the name passes, even if a later check refuses the save.
    box->SetText(L"", FALSE);
    if (CxSkinCtrl* boxControl = FindControl(kNameBox)) boxControl->KillFocus();

    // A curve already stored under any name is refused, within kSameCurveTolerance.
    for (const auto& entry : m_userPresets) {
        if (SameCurve(m_bandGains, entry.second)) {
            ShowError(L"ml_PanelProfile_HasTheSameSettingInProfileList");
            return 0;
        }
    }
    // Kept so that a save the disk refuses leaves the presets as they were.
    const EqUserPresetMap before = m_userPresets;
    const int selectedBefore = m_selectedUserPreset;
    // An existing name is replaced only when the user answers yes. Any other answer leaves
    // everything unchanged.
    if (m_userPresets.count(name) != 0) {
        if (ShowMessage(LanguageString(FamilyMessage(L"HasTheSameUserDefineName")), LanguageString(kWarningTitle),
                        kQuestionBox) != IDYES) {
            return 0;
        }
        m_userPresets.erase(name);
    }
    if (!m_userPresets.emplace(name, m_bandGains).second) {
        ShowError(FamilyMessage(L"ProfileName_SaveError"));
        return 0;
    }
    IxSkinComboBox* list = Combo(kList);
    if (list != nullptr) {
        // The new entry's map position becomes the selection. ResetContent makes the next
        // UpdateControls refill the list.
        m_selectedUserPreset = PositionOf(m_userPresets, name);
        list->ResetContent();
    }
    // On a failed write, the map and selection are restored, the list is rebuilt from the old map,
    // and the error is shown.
    if (!WriteUserPresetFile()) {
        m_userPresets = before;
        m_selectedUserPreset = selectedBefore;
        StoreSelection();
        if (list != nullptr) list->ResetContent();
        UpdateControls(false, false, true);
        Repaint();
        ShowError(FamilyMessage(L"ProfileName_SaveError"));
        return 0;
    }
    UpdateControls(false, false, true);
    Repaint();
    return 1;
}

int CEQHandler::DeleteUserPreset(int listIndex)
{
    IxSkinComboBox* list = Combo(kList);
    if (list != nullptr) {
        const std::wstring name = list->GetItemName(listIndex);
        if (name.empty()) {
            ShowError(FamilyMessage(L"ProfileName_DeleteError"));
            return 0;
        }
        // The item is removed and then the whole list is emptied. UpdateControls later refills it
        // from the map.
        list->DeleteItem(listIndex);
        list->ResetContent();
        const auto found = m_userPresets.find(name);
        if (found == m_userPresets.end()) {
            ShowError(FamilyMessage(L"ProfileName_DeleteError"));
            return 0;
        }
        const auto removed = *found;
        m_userPresets.erase(found);
        if (!WriteUserPresetFile()) {
            // The file still holds it: so does the list.
            m_userPresets.insert(removed);
            UpdateControls(false, false, true);
            ShowError(FamilyMessage(L"ProfileName_SaveError"));
            return 0;
        }
    }
    UpdateControls(false, false, true);
    if (list != nullptr && list->GetCount() > 0) {
        if (m_selectedUserPreset >= list->GetCount()) m_selectedUserPreset = list->GetCount() - 1;
        // When the page is showing a user curve, the newly selected preset is loaded in its place.
        if (m_currentPreset == kEqUserDefined) {
            LoadUserPreset(m_selectedUserPreset);
            if (CxSkinCtrl* listControl = FindControl(kList)) listControl->Invalidate(FALSE);
        }
    }
    return 1;
}
