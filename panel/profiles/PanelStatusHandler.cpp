/*
 * Shows the state of the default render and capture endpoints: their names, the channel count, the
 * sample rate, and whether each feature row is on. The driver is fetched on every call. InitUI
 * runs every refresh and then lays out the feature groups, while OnSettingChanged refreshes only
 * the items tied to the changed key. Rows come from FeatureKeyTable: capture rows run from
 * StatusFirstCaptureRow to StatusFirstRenderRow, render rows up to StatusRowCount, and the first
 * StatusEndpointRows keys are endpoint names. IsModified compares paired reads of the same keys to
 * report pending changes.
 */
#include "profiles/PanelStatusHandler.h"

#include <vector>

#include "base/Helpers.h"
#include "device/DriverInstance.h"
#include "device/SpeakerShifterBlock.h"
#include "profiles/StatusTables.h"
#include "shell/AppServices.h"
#include "ui/LayerWnd.h"
#include "ui/SkinCtrl.h"

namespace {

constexpr int kShortType = 1;
constexpr int kBytesType = 4;
// Used whenever the channel count cannot be read.
constexpr int kDefaultChannels = 2;
// Items fill columns three high, and each new column starts 25 to the right of the last.
constexpr int kItemsPerColumn = 3;
constexpr int kColumnPitch = 25;

// A feature item is on when its key reads non-zero.
int ReadRenderInt(IDriverInstance* driver, const wchar_t* key, int& value)
{
    // Callers treat a return of 0 as a successful read and anything else as a failure.
    return driver->GetDefaultRenderProperty(key, &value, kShortType, 0, nullptr, 0, 0, 1, 0);
}

int ReadChannelCount(IDriverInstance* driver)
{
    int channels = 0;
    // A failed read falls back to two channels rather than reporting 0.
    if (driver->GetDefaultRenderProperty(L"DevChannelNumControl", &channels, kShortType, 2, nullptr, 0, 0, 1, 0) != 0) {
        return kDefaultChannels;
    }
    return channels;
}

// Rows from StatusFirstRenderRow on belong to the render endpoint.
bool IsCaptureRow(int row) { return row >= StatusFirstCaptureRow && row < StatusFirstRenderRow; }

// An endpoint row's label in the user's language: its display text is the key of its language
// string, as every text of the page is when the language changes; the text itself without one.
std::wstring EndpointLabel(int row)
{
    const std::wstring translated = AppServices().GetLanguageString(EndpointDisplayNames[row]);
    // With no language string for the key, the key text itself is shown.
    return translated.empty() ? EndpointDisplayNames[row] : translated;
}

}  // namespace

void CPanelStatusHandler::InitUI()
{
    RefreshEndpointNames();
    RefreshChannelItem();
    RefreshSampleRateItem();
    RefreshFeatureItems();
    LayoutFeatureGroups();
    if (m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

void CPanelStatusHandler::RefreshLanguage()
{
    TranslatePanelTexts(m_pWindow, 1);
    // The endpoint labels from their own keys: translated back and forth, a label whose text
    // another key shares could come back as that key's text.
    RefreshEndpointNames();
}

void CPanelStatusHandler::RefreshEndpointNames()
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return;
    const struct {
        const wchar_t* control;
        std::wstring endpoint;
    } labels[] = {{L"Render_Method", driver->GetDefaultRenderEndpointName()},
                  {L"Capture_Method", driver->GetDefaultCaptureEndpointName()}};
    for (const auto& label : labels) {
        CxSkinCtrl* control = FindControl(label.control);
        if (control == nullptr) continue;
        // Without that endpoint the label is emptied.
        if (label.endpoint.empty()) {
            control->SetText(L"");
            continue;
        }
        for (int row = 0; row < StatusEndpointRows; ++row) {
            // The endpoint name is matched against the first StatusEndpointRows keys. When nothing
            // matches, the label keeps its old text.
            if (label.endpoint == FeatureKeyTable[row].key) {
                control->SetText(EndpointLabel(row));
                break;
            }
        }
    }
}

CxSkinCtrl* CPanelStatusHandler::RefreshChannelItem()
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return nullptr;
    // Both counts become decimal text and are compared with each item's count text.
    const std::wstring current = FormatString(L"%d", ReadChannelCount(driver));
    const std::wstring maximum = FormatString(L"%d", driver->GetMaxChannelCount(0));
    CxSkinCtrl* last = nullptr;
    RECT first{};
    for (size_t i = 0; i < ChannelCountItems.size(); ++i) {
        CxSkinCtrl* label = FindControl(ChannelCountItems[i].control);
        if (label == nullptr) continue;
        // Only the label for the maximum count is shown, and it is enabled only when the current
        // count equals it. Example: maximum 8 and current 2 shows the "8" label, disabled.
        const bool isMaximum = maximum == ChannelCountItems[i].count;
        label->SetVisible(isMaximum, TRUE);
        label->EnableWindow(current == ChannelCountItems[i].count, FALSE);
        // The first slot's rect is taken only when item 0 is found. Otherwise a zero rect is used
        // for the move.
        if (i == 0) label->GetWindowRect(&first);
        // The one label shown stands where the first one does.
        if (isMaximum) label->MoveWindow(first, FALSE);
        last = label;
    }
    for (const wchar_t* separator : ChannelSeparatorItems) {
        // Empty separator names are skipped without a lookup.
        if (CxSkinCtrl* control = separator[0] != L'\0' ? FindControl(separator) : nullptr) {
            control->SetVisible(FALSE, TRUE);
        }
    }
    // The last label found is returned so that OnSettingChanged can repaint it.
    return last;
}

CxSkinCtrl* CPanelStatusHandler::RefreshSampleRateItem()
{
    IDriverInstance* driver = GetDriverInstance();
    CxSkinCtrl* value = FindControl(SampleRateValueControl);
    int rate = 0;
    // With no driver or a failed read, every unit label is hidden and the value text is cleared.
    if (driver == nullptr ||
        driver->GetDefaultRenderProperty(SampleRateKey, &rate, kShortType, 0, nullptr, 0, 0, 1, 0) != 0) {
        for (const CountLabel& unit : SampleRateUnitItems) {
            if (CxSkinCtrl* label = FindControl(unit.control)) label->SetVisible(FALSE, FALSE);
        }
        if (value != nullptr) value->SetText(L"");
        return value;
    }
    if (value == nullptr) return nullptr;
    // The rate is counted in hundreds. 44100 gives "441", shows the unit whose count is "441", and
    // sets the value to "44.1". 48000 gives "480" and a value of "48".
    const unsigned hundreds = static_cast<unsigned>(rate) / 100;
    const std::wstring text = FormatString(L"%ld", static_cast<long>(hundreds));
    CxSkinCtrl* shown = nullptr;
    for (const CountLabel& unit : SampleRateUnitItems) {
        CxSkinCtrl* label = FindControl(unit.control);
        if (label == nullptr) continue;
        if (text == unit.count) {
            label->SetVisible(TRUE, FALSE);
            shown = label;
        } else if (label != shown) {
            label->SetVisible(FALSE, FALSE);
        }
    }
    const long whole = static_cast<long>(hundreds / 10);
    const int tenth = static_cast<int>(hundreds % 10);
    value->SetText(tenth != 0 ? FormatString(L"%ld.%d", whole, tenth) : FormatString(L"%ld", whole));
    return value;
}

int CPanelStatusHandler::IsFeatureRowSupported(int row)
{
    IDriverInstance* driver = GetDriverInstance();
    // Rows outside the capture-to-last range are unsupported.
    if (driver == nullptr || row < StatusFirstCaptureRow || row >= StatusRowCount) return 0;
    const std::wstring endpoint =
        IsCaptureRow(row) ? driver->GetDefaultCaptureEndpointName() : driver->GetDefaultRenderEndpointName();
    if (endpoint.empty()) return 0;
    // The feature key is the endpoint name followed by the row's feature suffix.
    return driver->IsFeatureSupported(endpoint + FeatureKeyTable[row].feature);
}

int CPanelStatusHandler::GetFeatureRowState(int row)
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr || row < StatusFirstCaptureRow || row >= StatusRowCount) return 0;
    const std::wstring key = FeatureKeyTable[row].key;
    if (IsCaptureRow(row)) {
        int value = 0;
        // For a capture row, a non-zero read is returned as the state.
        if (driver->GetDefaultCaptureProperty(key.c_str(), &value, kShortType, 0, nullptr, 0, 0, 1, 0) == 0 &&
            value != 0) {
            return value;
        }
        // The echo item stands for the voice changer too.
        if (key != L"Enable_MICECHO") return 0;
        value = 0;
        // A failed read of the voice changer counts as off.
        if (driver->GetDefaultCaptureProperty(L"Enable_ORLINDE", &value, kShortType, 0, nullptr, 0, 0, 1, 0) != 0) {
            return 0;
        }
        return value;
    }
    int value = 0;
    if (key == SpeakerShifterProperty) {
        SpeakerShifterBlock block{};
        if (driver->GetDefaultRenderProperty(key.c_str(), &block, kBytesType, sizeof block, nullptr, 0, 0, 1, 0) != 0) {
            return 0;
        }
        // The shifter's state is its block's enable field.
        value = block.enable;
    } else if (ReadRenderInt(driver, key.c_str(), value) != 0) {
        return 0;
    }
    if (value == 0) return 0;
    const int channels = ReadChannelCount(driver);
    // Two rows can share this key. The value shows only at two channels, on the headphone row when
    // the use-headphone flag reads 1 and on the other row otherwise.
    if (key == L"Enable_VESKOR_HPSPK_LFX") {
        int useHeadphone = 0;
        if (channels != 2 || ReadRenderInt(driver, L"VESKOR_HPSPK_USEHP", useHeadphone) != 0) return 0;
        const bool headphoneRow = std::wstring(FeatureKeyTable[row].feature) == L"QeltSurroundHeadPhone";
        return (useHeadphone == 1) == headphoneRow ? value : 0;
    }
    // These two keys split by channel count: one shows up to two channels, the other above two.
    if (key == L"Enable_SURRSENS_LFX") return channels <= 2 ? value : 0;
    if (key == L"Enable_NEOPC_LFX") return channels > 2 ? value : 0;
    return value;
}

void CPanelStatusHandler::RefreshFeatureItems()
{
    for (int row = StatusFirstCaptureRow; row < StatusRowCount; ++row) {
        CxSkinCtrl* item = FindControl(FeatureKeyTable[row].control);
        if (item == nullptr) continue;
        const int supported = IsFeatureRowSupported(row);
        // Unsupported rows are hidden. A supported row's enabled state shows whether it is on.
        item->SetVisible(supported != 0, TRUE);
        if (supported) item->EnableWindow(GetFeatureRowState(row) != 0, FALSE);
    }
}

void CPanelStatusHandler::LayoutFeatureGroups()
{
    for (const FeatureGroupRow& group : FeatureGroupTable) {
        std::vector<std::wstring> items;
        SplitString(items, group.items, L"|");
        int rowHeight = 0;
        if (CxSkinCtrl* wrap = FindControl(group.wrap)) {
            RECT rect{};
            wrap->GetWindowRect(&rect);
            // The row height is a third of the wrap's height. A wrap 90 tall gives 30, and the
            // fourth visible item lands at (25, 0). Without a wrap every item sits at y 0.
            rowHeight = (rect.bottom - rect.top) / kItemsPerColumn;
        }
        int k = 0;
        int x = 0;
        bool any = false;
        for (const std::wstring& name : items) {
            CxSkinCtrl* item = FindControl(name);
            // The echo item is placed when the voice changer's item shows as well.
            CxSkinCtrl* partner = name == L"CV" ? FindControl(L"OL") : nullptr;
            // Invisible items take no slot, so visible ones close up.
            const bool visible = (item != nullptr && item->IsVisible()) || (partner != nullptr && partner->IsVisible());
            if (!visible) continue;
            if (item != nullptr) item->SetPosition(x, rowHeight * k);
            if (++k == kItemsPerColumn) {
                k = 0;
                x += kColumnPitch;
            }
            any = true;
        }
        // A group's label is hidden when no item in it is placed.
        if (CxSkinCtrl* label = FindControl(group.label)) label->SetVisible(any, TRUE);
    }
}

void CPanelStatusHandler::OnSettingChanged(const std::wstring&, const std::wstring& key)
{
    CxSkinCtrl* last = nullptr;
    // An empty key refreshes everything.
    if (key.empty()) {
        InitUI();
        return;
    }
    if (key == L"DevChannelNumControl") {
        last = RefreshChannelItem();
        // Feature rows are re-read after a channel change, since some rows depend on the count.
        RefreshFeatureItems();
    } else if (key == SampleRateKey) {
        last = RefreshSampleRateItem();
    } else {
        // Every row with the key is updated, but only the last match's control is repainted.
        for (int row = StatusFirstCaptureRow; row < StatusRowCount; ++row) {
            if (key != FeatureKeyTable[row].key) continue;
            last = FindControl(FeatureKeyTable[row].control);
            if (last != nullptr) last->EnableWindow(GetFeatureRowState(row) != 0, FALSE);
        }
    }
    if (last != nullptr) last->Invalidate(TRUE);
}

BOOL CPanelStatusHandler::IsModified()
{
    IDriverInstance* driver = GetDriverInstance();
    if (driver == nullptr) return FALSE;
    // Two reads of the same key, differing only in the last argument, are compared as ints. Type 0
    // takes the default-render call, and any other type reads that endpoint by type. Read status
    // is ignored, and both buffers start at 0.
    const auto differs = [driver](int type, const wchar_t* key, int kind, int size) {
        int live = 0;
        int cached = 0;
        if (type == 0) {
            driver->GetDefaultRenderProperty(key, &live, kind, size, nullptr, 0, 0, 0, 0);
            driver->GetDefaultRenderProperty(key, &cached, kind, size, nullptr, 0, 0, 0, 1);
        } else {
            driver->GetPropertyByType(type, key, &live, kind, size, nullptr, 0, 0, 0, 0);
            driver->GetPropertyByType(type, key, &cached, kind, size, nullptr, 0, 0, 0, 1);
        }
        return live != cached;
    };
    if (differs(0, L"DevChannelNumControl", kShortType, 2)) return TRUE;
    if (differs(0, SampleRateKey, kShortType, 4)) return TRUE;
    const int renderType = driver->EndpointTypeFromPrefix(driver->GetDefaultRenderEndpointName());
    const int captureType = driver->EndpointTypeFromPrefix(driver->GetDefaultCaptureEndpointName());
    for (int row = StatusFirstCaptureRow; row < StatusRowCount; ++row) {
        // Only rows that have a control and are supported are compared.
        if (FindControl(FeatureKeyTable[row].control) == nullptr || !IsFeatureRowSupported(row)) continue;
        const int type = IsCaptureRow(row) ? captureType : renderType;
        const std::wstring key = FeatureKeyTable[row].key;
        if (differs(type, key.c_str(), kShortType, 0)) return TRUE;
        // These extra keys are read by GetFeatureRowState, so a change in them also counts as a
        // change.
        if (key == L"Enable_MICECHO" && differs(type, L"Enable_ORLINDE", kShortType, 0)) return TRUE;
        if (key == L"Enable_VESKOR_HPSPK_LFX" && differs(type, L"VESKOR_HPSPK_USEHP", kShortType, 0)) return TRUE;
    }
    return FALSE;
}
