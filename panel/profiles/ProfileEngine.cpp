// The engine behind the profile page: loading profile files into records, applying one to
// the default render endpoint, matching the live settings and restoring the factory default.
#include <cstring>

#include "base/Helpers.h"
#include "base/PanelClock.h"
#include "base/WindowMessages.h"
#include "device/DriverInstance.h"
#include "device/EndpointTypes.h"
#include "device/SpeakerShifterBlock.h"
#include "profiles/ControlDescriptors.h"
#include "profiles/PanelProfileHandler.h"
#include "profiles/ProfileEndpoints.h"
#include "profiles/ProfileEnvironment.h"
#include "profiles/ProfilePaths.h"
#include "profiles/ProfileShifterText.h"
#include "shell/MainHandler.h"
#include "ui/LayerWnd.h"
#include "ui/SkinCheckbox.h"
#include "ui/SkinCtrl.h"
#include "ui/SkinHelpers.h"

namespace {

// The selection value used when no stored profile matches the live settings.
constexpr wchar_t kUserDefineSelection[] = L"P_UD";
constexpr wchar_t kEndpointElement[] = L"Endpoint";
constexpr wchar_t kPropertyElement[] = L"Property";
constexpr wchar_t kApoEffectElement[] = L"ApoEffect";
constexpr const wchar_t* kPropertyAttributeNames[] = {L"Name", L"Value", L"UIName", L"ValueType", L"Args", L"ArgsType"};
constexpr wchar_t kFactoryDefaultFile[] = L"FactoryDefault.xml";

// Floats within 0.03 of each other count as equal, both when deciding whether to write and when
// matching.
constexpr float kFloatTolerance = 0.03f;
// Value-type codes passed to the driver's property calls; kParamIntType describes the extra
// argument that some calls take.
constexpr int kIntType = 0;
constexpr int kShortType = 1;
constexpr int kFloatType = 2;
constexpr int kBytesType = 4;
constexpr int kParamIntType = 1;
// The driver needs this long after an output-terminal switch before the endpoints settle.
constexpr DWORD kTerminalSettleMs = 300;

// The three format keys, in the order of the pending format.
constexpr const wchar_t* kFormatKeys[] = {L"DevChannelNumControl", L"DevSampleRateControl", L"DevBitDepthControl"};
// Indices shared by kFormatKeys and m_pendingFormat.
enum FormatMember { kChannels = 0, kRate = 1, kBits = 2 };

bool IsShifter(const std::wstring& key) { return key == SpeakerShifterProperty; }

// Gives -1 for any key that is not one of the three format keys.
int FormatIndex(const std::wstring& key)
{
    for (int i = 0; i < 3; ++i) {
        if (key == kFormatKeys[i]) return i;
    }
    return -1;
}

// "Speakers.VolumeControl" gives "VolumeControl"; a text without a dot gives an empty string.
std::wstring AfterFirstDot(const std::wstring& text)
{
    const size_t dot = text.find(L'.');
    return dot == std::wstring::npos ? std::wstring() : text.substr(dot + 1);
}

// Only these attributes of a Property element are collected; any others are ignored.
bool IsPropertyAttribute(const std::wstring& name)
{
    for (const wchar_t* attribute : kPropertyAttributeNames) {
        if (name == attribute) return true;
    }
    return false;
}

// A missing attribute reads as an empty string.
std::wstring Attribute(const std::map<std::wstring, std::wstring>& attributes, const wchar_t* name)
{
    const auto it = attributes.find(name);
    return it != attributes.end() ? it->second : std::wstring();
}

// A value read from the driver for a comparison; a failed read leaves zeros.
struct Reading {
    // ok is 1 only when the driver call returned 0; the other fields stay zero when it did not.
    int ok = 0;
    int integer = 0;
    float real = 0.0f;
    SpeakerShifterBlock block{};
};

// Reads one property of an endpoint as its kind needs it.
Reading ReadLive(IDriverInstance* driver, int type, const std::wstring& property, int kind, int updateCache)
{
    Reading reading;
    if (driver == nullptr) return reading;
    if (kind == DescriptorKind::Float) {
        reading.ok = driver->GetPropertyByType(type, property.c_str(), &reading.real, kFloatType, 0, nullptr, 0, 0,
                                               updateCache, 0) == 0;
    } else if (kind == DescriptorKind::Bytes) {
        if (IsShifter(property)) {
            reading.ok = driver->GetPropertyByType(type, property.c_str(), &reading.block, kBytesType,
                                                   sizeof reading.block, nullptr, 0, 0, updateCache, 0) == 0;
        }
    } else {
        reading.ok = driver->GetPropertyByType(type, property.c_str(), &reading.integer, kIntType, 0, nullptr, 0, 0,
                                               updateCache, 0) == 0;
    }
    return reading;
}

// Whether the live reading equals the stored text by the rule of its kind. A stored text
// that is no number cannot be compared and does not count.
bool ReadingEquals(const Reading& live, const std::wstring& property, const ProfileValue& stored)
{
    // For example, a stored "0.50" against a live 0.52 is equal, since the gap is under the
    // tolerance.
    if (stored.kind == DescriptorKind::Float) {
        float expected = 0.0f;
        return !ParseProfileFloat(stored.text, expected) || IsFloatNear(live.real, expected, kFloatTolerance);
    }
    if (stored.kind == DescriptorKind::Bytes) {
        // A Bytes value other than the shifter always counts as equal.
        return !IsShifter(property) || ShifterBlocksMatch(live.block, ParseProfileShifterBlock(stored.text));
    }
    int expected = 0;
    return !ParseProfileInteger(stored.text, expected) || live.integer == expected;
}

}  // namespace

// --- loading -------------------------------------------------------------------------------------

bool CPanelProfileHandler::IsUserDefineSelected() const { return m_selected == kUserDefineSelection; }

// The record name is worked out now and used when OnLoaded arrives, so a second load started
// before that overwrites the pending name. The result of the controller's Load is returned.
int CPanelProfileHandler::LoadProfileFile(const std::wstring& path, int mode)
{
    m_loadMode = mode;
    CProfileControl* controller = CProfileControl::GetInstance();
    if (controller == nullptr) return 0;
    controller->SetListener(this);
    m_pendingLoadName = GetProfileListName(path, mode);
    return controller->Load(path);
}

// Takes one of two paths. A factory-default load is applied at once, its root released and the
// flag cleared, and no record is kept. Any other load replaces the record under the pending name;
// that record is built from the root, which is not released here because ApplyProfile and
// IsProfileApplicable walk it later.
void CPanelProfileHandler::OnLoaded(IXmlObject* root)
{
    if (root == nullptr) return;
    if (m_factoryDefault) {
        WalkProfileTree(root, WalkMode::Apply, nullptr);
        root->Release();
        m_factoryDefault = 0;
        return;
    }
    m_records.erase(m_pendingLoadName);
    auto record = std::make_unique<ProfileRecord>(root);
    WalkProfileTree(root, WalkMode::Record, record.get());
    // Runs after the walk, so only switches the file did not mention get the implicit "0".
    FillMissingSwitches(*record);
    m_records[m_pendingLoadName] = std::move(record);
    m_pendingLoadName.clear();
}

// A depth-first walk that handles each child before its descendants. Endpoint attributes stay in
// place while the walk descends, so Property elements below an Endpoint see its Name and DataFlow.
// Each new Endpoint clears both maps. The result is always 1.
int CPanelProfileHandler::WalkProfileTree(IXmlObject* node, WalkMode mode, ProfileRecord* record)
{
    if (node == nullptr) return 1;
    for (int c = 0; c < node->GetChildCount(); ++c) {
        IXmlObject* child = node->GetChild(c);
        if (child == nullptr) continue;
        const std::wstring element = child->GetName();
        const bool isEndpoint = element == kEndpointElement;
        const bool isProperty = element == kPropertyElement;
        if (isEndpoint) {
            m_endpointAttributes.clear();
            m_propertyAttributes.clear();
        }
        const int count = child->GetAttributeCount();
        for (int a = 0; a < count; ++a) {
            std::wstring name;
            std::wstring value;
            child->GetAttribute(name, value, a);
            if (isEndpoint) {
                if (name == L"Name" || name == L"DataFlow") m_endpointAttributes[name] = value;
                if (mode == WalkMode::Record && record != nullptr && name == L"Name") {
                    // The endpoint bit comes from a substring of the name; a name that matches no
                    // table row adds nothing to the mask.
                    const int type = ProfileEndpointTypeInText(value);
                    if (type >= 0) record->endpointMask |= EndpointTypeToBit(type);
                }
            } else if (isProperty && IsPropertyAttribute(name)) {
                m_propertyAttributes[name] = value;
            }
        }
        // Only a Property element with at least one attribute is applied or recorded.
        if (isProperty && count > 0) {
            if (mode == WalkMode::Apply) {
                ApplyProperty();
            } else {
                RecordProperty(record);
            }
        }
        // Cleared after each child so that one Property's attributes never carry into the next
        // element.
        m_propertyAttributes.clear();
        WalkProfileTree(child, mode, record);
    }
    return 1;
}

// Gives 0 when the current endpoint attributes match no table row.
int CPanelProfileHandler::EndpointOfProperty() const
{
    return ProfileEndpointType(Attribute(m_endpointAttributes, L"Name"), Attribute(m_endpointAttributes, L"DataFlow"));
}

// Uses UIName when the Name attribute is absent or empty.
std::wstring CPanelProfileHandler::KeyOfProperty() const
{
    const std::wstring name = Attribute(m_propertyAttributes, L"Name");
    return name.empty() ? Attribute(m_propertyAttributes, L"UIName") : name;
}

// Stores each compared property under "<endpoint name>.<key>". Relevance is decided by the values
// recorded so far, so a parent switch only takes effect when it appears earlier in the file than
// its child.
void CPanelProfileHandler::RecordProperty(ProfileRecord* record)
{
    if (record == nullptr) return;
    const std::wstring key = Attribute(m_propertyAttributes, L"Name");
    if (!IsPropertyCompared(key)) return;
    IDriverInstance* driver = Driver();
    if (driver == nullptr) return;
    const std::wstring endpoint = driver->EndpointNameFromType(EndpointOfProperty());
    const ControlDescriptor* row = FindControlDescriptorRow(key);
    ProfileValue value;
    value.kind = row != nullptr ? row->valueKind : 0;
    value.text = Attribute(m_propertyAttributes, L"Value");
    value.relevant = IsParentEnabled(*record, endpoint, key) ? 1 : 0;
    record->values[endpoint + L"." + key] = value;
}

// True when the key has no parent or the parent has not been recorded yet; only a parent text of
// exactly "0" makes it false.
bool CPanelProfileHandler::IsParentEnabled(const ProfileRecord& record, const std::wstring& endpoint,
                                           const std::wstring& key) const
{
    const ControlDescriptor* row = FindControlDescriptorRow(key);
    if (row == nullptr || row->parentKey[0] == L'\0') return true;
    const auto it = record.values.find(endpoint + L"." + row->parentKey);
    return it == record.values.end() || it->second.text != L"0";
}

// For each effect-switch row and each endpoint that both the profile and the row cover, an absent
// switch is added as a relevant "0". This makes matching expect that effect to be off. The kind
// comes from the first descriptor row with the same key.
void CPanelProfileHandler::FillMissingSwitches(ProfileRecord& record)
{
    IDriverInstance* driver = Driver();
    if (driver == nullptr) return;
    for (const ControlDescriptor& row : ControlDescriptorTable) {
        if (!(row.flags & DescriptorFlag::EffectSwitch)) continue;
        for (uint32_t bit : EndpointBitOrder) {
            if (!(bit & record.endpointMask & row.endpointMask)) continue;
            const std::wstring mapKey = driver->EndpointNameFromType(EndpointBitToType(bit)) + L"." + row.key;
            if (record.values.count(mapKey) == 0) {
                const ControlDescriptor* first = FindControlDescriptorRow(row.key);
                record.values[mapKey] = ProfileValue{first != nullptr ? first->valueKind : 0, L"0", 1};
            }
        }
    }
}

// --- applying ------------------------------------------------------------------------------------

int CPanelProfileHandler::ApplyProfile(const std::wstring& name)
{
    // Gives 0 when there are no records, for "UserDefine", or for an unknown name. Gives 1 without
    // reapplying when the profile is already selected.
    if (m_records.empty() || name == L"UserDefine" || m_records.count(name) == 0) return 0;
    if (name == m_selected) return 1;
    auto* main = dynamic_cast<CMainHandler*>(GetMainHandler());
    if (main != nullptr) main->StopActivePreviews();
    // The order is: stop previews, reset the effects of the current render endpoint, write the
    // properties, write the collected format as one step, then notify the main handler.
    const int type = CurrentRenderType();
    ResetEffectsForEndpoints(Driver(), EndpointTypeToBit(type));
    WalkProfileTree(m_records[name]->tree, WalkMode::Apply, nullptr);
    ApplyPendingFormat(type);
    m_selected = name;
    NotifyMainHandlerApplied();
    return 1;
}

void CPanelProfileHandler::NotifyMainHandlerApplied()
{
    auto* main = dynamic_cast<CMainHandler*>(GetMainHandler());
    if (main == nullptr) return;
    main->InitUI();
    main->RefreshSidePanel();
}

// Outside a factory-default load, only properties of the current render endpoint are written. Each
// value is read first and written only when the read fails or the value differs, with floats
// compared within the tolerance.
void CPanelProfileHandler::ApplyProperty()
{
    IDriverInstance* driver = Driver();
    if (driver == nullptr) return;
    const int type = EndpointOfProperty();
    if (!m_factoryDefault && type != CurrentRenderType()) return;
    const std::wstring key = KeyOfProperty();
    const auto descriptor = m_descriptors.find(key);
    const int kind = descriptor != m_descriptors.end() ? descriptor->second.valueKind : 0;
    const std::wstring text = Attribute(m_propertyAttributes, L"Value");

    if (kind == DescriptorKind::Float) {
        float value = 0.0f;
        if (!ParseProfileFloat(text, value)) return;
        float live = 0.0f;
        if (key == L"VolumeControl" || key == L"AAVolumeControl") {
            int channel = 0;
            // Args gives the channel for volume keys; text that is not a number falls back to
            // channel 0.
            if (!ParseProfileInteger(Attribute(m_propertyAttributes, L"Args"), channel)) channel = 0;
            const int read =
                driver->GetPropertyByType(type, key.c_str(), &live, kFloatType, 0, &channel, 0, sizeof channel, 0, 0);
            if (read != 0 || !IsFloatNear(live, value, kFloatTolerance)) {
                driver->SetPropertyByType(type, key.c_str(), &value, kFloatType, 0, &channel, 0, sizeof channel);
            }
            return;
        }
        const int read = driver->GetPropertyByType(type, key.c_str(), &live, kFloatType, 0, nullptr, 0, 0, 1, 0);
        if (read != 0 || !IsFloatNear(live, value, kFloatTolerance)) {
            driver->SetPropertyByType(type, key.c_str(), &value, kFloatType, 0, nullptr, 0, 0);
        }
        return;
    }
    if (kind == DescriptorKind::Bytes) {
        if (!IsShifter(key)) return;
        SpeakerShifterBlock block = ParseProfileShifterBlock(text);
        driver->SetPropertyByType(type, key.c_str(), &block, kBytesType, sizeof block, nullptr, 0, 0);
        return;
    }

    int value = 0;
    if (!ParseProfileInteger(text, value)) return;
    const bool capture = IsCaptureEndpointType(type);
    // Default-device requests for render endpoints are collected before the live comparison, so
    // RestoreFactoryDefault sees them even when nothing has to change.
    if (!capture && key == L"DefaultDeviceControl") m_defaultDeviceTypes.push_back(type);
    int live = 0;
    const int read = driver->GetPropertyByType(type, key.c_str(), &live, kIntType, 0, nullptr, 0, 0, 1, 0);
    const int format = FormatIndex(key);
    // An unchanged format member is marked carried but not set, so ApplyPendingFormat can use its
    // value without counting it as a change.
    if (read == 0 && live == value) {
        if (format >= 0) m_pendingFormat[format] = {0, value, 1};
        return;
    }
    // A capture endpoint is made default with role 0. For a render endpoint the default is written
    // with role 1 only when the terminal query returns non-zero; otherwise nothing is written.
    if (key == L"DefaultDeviceControl") {
        CWnd* host = HostWindowOf(m_pWindow);
        if (capture) {
            int role = 0;
            driver->SetPropertyByType(type, key.c_str(), &value, kIntType, 0, &role, kParamIntType, sizeof role);
            if (host != nullptr) host->PostMessage(UM_DEFAULT_DEVICE_CHANGED, 0, 0);
            return;
        }
        // On a device with an output-terminal switch the default device follows the terminal.
        int terminal = 0;
        int index = 0;
        if (driver->GetProperty(L"OutputTerminalTypeControl", &terminal, kIntType, 0, &index, 0, sizeof index, 1, 0) !=
            0) {
            int role = 1;
            driver->SetPropertyByType(type, key.c_str(), &value, kIntType, 0, &role, kParamIntType, sizeof role);
            if (host != nullptr) host->PostMessage(UM_DEFAULT_DEVICE_CHANGED, 0, 0);
        }
        return;
    }
    if (key == L"DeviceSpecificControl") {
        int parameter = 0;
        driver->SetPropertyByType(type, key.c_str(), &value, kIntType, 0, &parameter, kParamIntType, sizeof parameter);
        return;
    }
    // A changed format member is written on its own and also marked set for ApplyPendingFormat.
    if (format >= 0) {
        m_pendingFormat[format] = {1, value, 1};
        driver->SetPropertyByType(type, key.c_str(), &value, kIntType, sizeof value, nullptr, 0, 0);
        return;
    }
    driver->SetPropertyByType(type, key.c_str(), &value, kIntType, 0, nullptr, 0, 0);
}

// When exactly one member is set, it is written alone. When two or more are set, members the
// profile did not carry are read from the device and one combined record is written in the order
// rate, bits, channels. For example, a set rate of 48000 and bits of 24, with 2 channels read
// live, give {48000, 24, 2}.
void CPanelProfileHandler::ApplyPendingFormat(int type)
{
    IDriverInstance* driver = Driver();
    // S/PDIF output always uses 2 channels and keeps the member's set flag.
    if (type == Endpoint::SpdifOut) m_pendingFormat[kChannels] = {m_pendingFormat[kChannels].set, 2, 1};
    int setCount = 0;
    for (const PendingFormat& member : m_pendingFormat)
        setCount += member.set ? 1 : 0;
    if (driver != nullptr && setCount > 0 && setCount < 2) {
        for (int i = 0; i < 3; ++i) {
            if (!m_pendingFormat[i].set) continue;
            int value = m_pendingFormat[i].value;
            driver->SetPropertyByType(type, kFormatKeys[i], &value, kIntType, sizeof value, nullptr, 0, 0);
        }
    } else if (driver != nullptr && setCount >= 2) {
        // A member the profile does not carry keeps the device's current value: a 0 there would
        // ask the driver for a format no device has.
        bool complete = true;
        for (int i = 0; i < 3; ++i) {
            if (m_pendingFormat[i].carried) continue;
            int current = 0;
            // The rate is read as an int and the other two as 2-byte shorts.
            const int size = i == kRate ? 0 : 2;
            if (driver->GetPropertyByType(type, kFormatKeys[i], &current, i == kRate ? kIntType : kShortType, size,
                                          nullptr, 0, 0, 1, 0) != 0) {
                complete = false;
                break;
            }
            m_pendingFormat[i].value = current;
        }
        // If any read failed, no combined record is written.
        if (complete) {
            const int32_t record[3] = {m_pendingFormat[kRate].value, m_pendingFormat[kBits].value,
                                       m_pendingFormat[kChannels].value};
            driver->SetPropertyByType(type, L"DevFormatControl", record, kBytesType, sizeof record, nullptr, 0, 0);
        }
    }
    // The pending state is reset every time, so the next apply starts empty.
    for (PendingFormat& member : m_pendingFormat)
        member = PendingFormat{};
}

// --- matching ------------------------------------------------------------------------------------

bool CPanelProfileHandler::ValueMatchesLive(const std::wstring& property, int type, const ProfileValue& value) const
{
    IDriverInstance* driver = Driver();
    if (value.kind == DescriptorKind::Bytes && !IsShifter(property)) return true;
    // The block is read refreshing, so the cache follows it; the others live.
    const Reading live = ReadLive(driver, type, property, value.kind, value.kind == DescriptorKind::Bytes ? 1 : 0);
    if (!live.ok) {
        if (value.kind == DescriptorKind::Float || value.kind == DescriptorKind::Bytes) return true;
        // Only a profile that wants an effect on which the endpoint cannot give fails here.
        const ControlDescriptor* row = FindControlDescriptorRow(property);
        int expected = 0;
        return !(row != nullptr && (row->flags & DescriptorFlag::EffectSwitch) &&
                 ParseProfileInteger(value.text, expected) && expected == 1);
    }
    return ReadingEquals(live, property, value);
}

// Has two modes. With ownType, it compares the entries whose key contains the filter, each on its
// own endpoint type. Without it, only entries of the current render type are compared. Irrelevant
// entries are skipped, and a record with nothing to compare matches.
bool CPanelProfileHandler::ValuesMatch(const ProfileRecord& record, const std::wstring& endpointFilter,
                                       bool ownType) const
{
    IDriverInstance* driver = Driver();
    if (driver == nullptr) return false;
    const int current = CurrentRenderType();
    for (const auto& [mapKey, value] : record.values) {
        if (!value.relevant) continue;
        const int type = driver->EndpointTypeFromPrefix(mapKey);
        if (ownType) {
            if (mapKey.find(endpointFilter) == std::wstring::npos) continue;
        } else if (type != current) {
            continue;
        }
        if (!ValueMatchesLive(AfterFirstDot(mapKey), ownType ? type : current, value)) return false;
    }
    return true;
}

// A hidden or inapplicable record never matches.
bool CPanelProfileHandler::DoesProfileMatch(const ProfileRecord& record) const
{
    if (!record.shown || !record.applicable) return false;
    return ValuesMatch(record, std::wstring(), false);
}

// Returns the first matching record in m_records' iteration order, or the user-defined selection
// when none matches.
std::wstring CPanelProfileHandler::FindMatchingProfileName() const
{
    for (const auto& [name, record] : m_records) {
        if (record != nullptr && DoesProfileMatch(*record)) return name;
    }
    return kUserDefineSelection;
}

// Returns 0 as soon as a shown, applicable profile that covers the current render endpoint matches
// the default render endpoint's entries. Returns 1 when none does or there is no driver.
int CPanelProfileHandler::IsNoProfileMatching()
{
    IDriverInstance* driver = Driver();
    if (driver == nullptr) return 1;
    const std::wstring endpoint = driver->GetDefaultRenderEndpointName();
    const uint32_t bit = EndpointTypeToBit(CurrentRenderType());
    for (const auto& [name, record] : m_records) {
        if (record == nullptr || !record->shown || !record->applicable) continue;
        // A mask of 0 means the profile named no known endpoint, so it is tried for any endpoint.
        if (record->endpointMask != 0 && !(record->endpointMask & bit)) continue;
        if (ValuesMatch(*record, endpoint, true)) return 0;
    }
    return 1;
}

void CPanelProfileHandler::HighlightMatchingProfile(int nRepaint)
{
    // The user-defined button never takes the check by a click; only the matching gives it.
    if (auto* button = dynamic_cast<CxSkinCheckbox*>(FindControl(L"UserDefine$"))) button->m_nAutoToggle = 0;
    // The selection is worked out again when it is empty or when the selected record is hidden.
    if (m_selected.empty()) {
        RefreshApplicability();
        m_selected = FindMatchingProfileName();
    }
    const auto record = m_records.find(m_selected);
    if (record != m_records.end() && record->second != nullptr && !record->second->shown) {
        RefreshApplicability();
        m_selected = FindMatchingProfileName();
    }
    // The user-defined selection is shown on the "UserDefine$" entry; any other selection is shown
    // on the entry with the profile's name.
    const std::wstring target = IsUserDefineSelected() ? std::wstring(L"UserDefine$") : m_selected;
    const auto entry = m_entries.find(target);
    if (entry != m_entries.end()) {
        if (auto* radio = dynamic_cast<CxSkinRadioButton*>(entry->second)) radio->CheckInGroup(TRUE);
    }
    if (nRepaint && m_pWindow != nullptr) m_pWindow->Invalidate(FALSE);
}

// Runs only while the pending flag is set. It recomputes each record's applicability, enables or
// disables its entry to match, and then clears the flag so that later calls skip the driver
// queries.
void CPanelProfileHandler::RefreshApplicability()
{
    if (!m_applicabilityPending) return;
    for (auto& [name, record] : m_records) {
        if (record == nullptr) continue;
        record->applicable = IsProfileApplicable(record->tree) ? 1 : 0;
        const auto entry = m_entries.find(name);
        if (entry != m_entries.end() && entry->second != nullptr)
            entry->second->EnableWindow(record->applicable, FALSE);
    }
    m_applicabilityPending = 0;
}

// An Endpoint whose state is not 1 has its children skipped. Any ApoEffect attribute value the
// driver does not support makes the whole profile inapplicable.
bool CPanelProfileHandler::IsProfileApplicable(IXmlObject* node)
{
    IDriverInstance* driver = Driver();
    if (node == nullptr || driver == nullptr) return true;
    for (int c = 0; c < node->GetChildCount(); ++c) {
        IXmlObject* child = node->GetChild(c);
        if (child == nullptr) continue;
        const std::wstring element = child->GetName();
        bool examineChildren = true;
        if (element == kEndpointElement) {
            m_endpointAttributes.clear();
            for (int a = 0; a < child->GetAttributeCount(); ++a) {
                std::wstring name;
                std::wstring value;
                child->GetAttribute(name, value, a);
                if (name == L"Name" || name == L"DataFlow") m_endpointAttributes[name] = value;
                // The check runs once both Name and DataFlow have been seen; an unknown pair (type
                // 0) is passed on as -1.
                if (m_endpointAttributes.size() == 2) {
                    int type = EndpointOfProperty();
                    if (type == 0) type = -1;
                    if (driver->GetEndpointState(driver->EndpointNameFromType(type)) != 1) examineChildren = false;
                }
            }
        } else if (element == kApoEffectElement) {
            for (int a = 0; a < child->GetAttributeCount(); ++a) {
                std::wstring name;
                std::wstring value;
                child->GetAttribute(name, value, a);
                if (!driver->IsFeatureSupported(value)) return false;
            }
        }
        if (examineChildren && !IsProfileApplicable(child)) return false;
    }
    return true;
}

// The key has the form "<endpoint>.<property>", and only changes on the current render endpoint
// count. A selected profile keeps the selection when it lacks the key or when its relevant value
// still equals the live one. Otherwise the first other profile whose value equals the live one and
// which fully matches becomes the selection. Returns TRUE when the selection changed.
BOOL CPanelProfileHandler::OnSettingChanged(const std::wstring& key)
{
    IDriverInstance* driver = Driver();
    const size_t dot = key.find(L'.');
    // Rejects keys with no dot or with a dot in first place, since the endpoint prefix would be
    // missing.
    if (driver == nullptr || key.empty() || dot == std::wstring::npos || dot == 0) return FALSE;
    const std::wstring property = key.substr(dot + 1);
    const int type = driver->EndpointTypeFromPrefix(key);
    if (type != CurrentRenderType()) return FALSE;
    const auto descriptor = m_descriptors.find(property);
    const int kind = descriptor != m_descriptors.end() ? descriptor->second.valueKind : 0;
    const Reading live = ReadLive(driver, type, property, kind, 0);
    const std::wstring old = m_selected;

    if (!IsUserDefineSelected()) {
        const auto selected = m_records.find(m_selected);
        if (selected != m_records.end() && selected->second != nullptr) {
            const auto value = selected->second->values.find(key);
            // A key that the selected profile does not record cannot move the selection.
            if (value == selected->second->values.end()) return FALSE;
            if (!value->second.relevant || ReadingEquals(live, property, value->second)) return FALSE;
        }
    }
    std::wstring found;
    for (const auto& [name, record] : m_records) {
        if (name == m_selected || record == nullptr) continue;
        const auto value = record->values.find(key);
        if (value == record->values.end() || !value->second.relevant) continue;
        if (!ReadingEquals(live, property, value->second) || !DoesProfileMatch(*record)) continue;
        found = name;
        break;
    }
    // Refreshes the cache so that the periodic check sees the change only once.
    Reading refreshed;
    if (kind == DescriptorKind::Float) {
        driver->GetPropertyByType(type, property.c_str(), &refreshed.real, kFloatType, 0, nullptr, 0, 0, 1, 0);
    } else if (kind == DescriptorKind::Bytes && IsShifter(property)) {
        driver->GetPropertyByType(type, property.c_str(), &refreshed.block, kBytesType, sizeof refreshed.block, nullptr,
                                  0, 0, 1, 0);
    } else {
        // The integer refresh is read as a short.
        driver->GetPropertyByType(type, property.c_str(), &refreshed.integer, kShortType, 0, nullptr, 0, 0, 1, 0);
    }
    if (!found.empty()) {
        m_selected = found;
        return TRUE;
    }
    m_selected = kUserDefineSelection;
    return m_selected != old;
}

// For each compared row and each endpoint that supports the row's group, reads the value twice,
// with calls that differ only in their last argument. The first difference found is reported as
// "<endpoint>.<key>", which is the key OnSettingChanged expects. Bytes rows other than the shifter
// are skipped.
BOOL CPanelProfileHandler::FindChangedSetting(std::wstring& key)
{
    IDriverInstance* driver = Driver();
    if (driver == nullptr) return FALSE;
    for (const ControlDescriptor& row : ControlDescriptorTable) {
        if (!(row.flags & DescriptorFlag::Compared)) continue;
        if (row.valueKind == DescriptorKind::Bytes && !IsShifter(row.key)) continue;
        for (uint32_t bit : EndpointBitOrder) {
            if (!(bit & row.endpointMask)) continue;
            const int type = EndpointBitToType(bit);
            const std::wstring endpoint = driver->EndpointNameFromType(type);
            if (!driver->IsFeatureSupported(endpoint + row.group)) continue;
            bool differs = false;
            if (row.valueKind == DescriptorKind::Small) {
                int live = 0;
                int cached = 0;
                driver->GetPropertyByType(type, row.key, &live, kShortType, 2, nullptr, 0, 0, 0, 0);
                driver->GetPropertyByType(type, row.key, &cached, kShortType, 2, nullptr, 0, 0, 0, 1);
                differs = live != cached;
            } else if (row.valueKind == DescriptorKind::Float) {
                float live = 0.0f;
                float cached = 0.0f;
                driver->GetPropertyByType(type, row.key, &live, kFloatType, 0, nullptr, 0, 0, 0, 0);
                driver->GetPropertyByType(type, row.key, &cached, kFloatType, 0, nullptr, 0, 0, 0, 1);
                differs = !IsFloatNear(live, cached, kFloatTolerance);
            } else if (row.valueKind == DescriptorKind::Bytes) {
                SpeakerShifterBlock live{};
                SpeakerShifterBlock cached{};
                driver->GetPropertyByType(type, row.key, &live, kBytesType, sizeof live, nullptr, 0, 0, 0, 0);
                driver->GetPropertyByType(type, row.key, &cached, kBytesType, sizeof cached, nullptr, 0, 0, 0, 1);
                differs = std::memcmp(&live, &cached, sizeof live) != 0;
            } else {
                int live = 0;
                int cached = 0;
                driver->GetPropertyByType(type, row.key, &live, kIntType, 0, nullptr, 0, 0, 0, 0);
                driver->GetPropertyByType(type, row.key, &cached, kIntType, 0, nullptr, 0, 0, 0, 1);
                differs = live != cached;
            }
            if (differs) {
                key = endpoint + L"." + row.key;
                return TRUE;
            }
        }
    }
    return FALSE;
}

// Any selection other than "HiFi*" switches to "HiFi*". When the target record is missing,
// ApplyProfile does nothing.
void CPanelProfileHandler::ToggleGamingHiFi()
{
    if (m_selected == L"HiFi*") {
        ApplyProfile(L"Gaming*");
    } else {
        ApplyProfile(L"HiFi*");
    }
}

// --- factory default -----------------------------------------------------------------------------

BOOL CPanelProfileHandler::RestoreFactoryDefault()
{
    // With no terminal value to read, the file is loaded once with the factory-default flag, so
    // OnLoaded applies it without the current-endpoint filter. Otherwise each terminal present in
    // the mask is switched on in turn, given its defaults and a default device, and the file is
    // loaded. The terminal is then restored from the collected default-device requests.
    const std::wstring path = Profiles().moduleFolder + kFactoryDefaultFile;
    CProfileControl* controller = CProfileControl::GetInstance();
    IDriverInstance* driver = Driver();
    if (controller == nullptr || driver == nullptr) return 0;
    controller->SetListener(this);
    // The driver needs time after an output-terminal switch.
    const auto wait = [] { PanelClock().Sleep(kTerminalSettleMs); };
    const auto setTerminal = [driver](int terminal) {
        int index = 0;
        return driver->SetMainOutputProperty(L"OutputTerminalTypeControl", &terminal, kIntType, 0, &index, 0,
                                             sizeof index);
    };
    int result = 0;
    int original = 0;
    int index = 0;
    if (driver->GetMainOutputProperty(L"OutputTerminalTypeControl", &original, kIntType, 0, &index, 0, sizeof index, 1,
                                      0) != 0) {
        m_factoryDefault = 1;
        result = controller->Load(path);
        m_factoryDefault = 0;
        return result;
    }
    // Cleared so that only the requests made by this restore pick the final terminal.
    m_defaultDeviceTypes.clear();
    int mask = 0;
    int maskIndex = 2;
    driver->GetMainOutputProperty(L"OutputTerminalTypeControl", &mask, kIntType, 0, &maskIndex, 0, sizeof maskIndex, 1,
                                  0);
    // Terminals 1 and 2 are tested as bits of the mask read with index 2.
    for (int terminal : {1, 2}) {
        if (!(mask & terminal)) continue;
        setTerminal(terminal);
        wait();
        driver->RefreshDeviceList();
        driver->ApplyFeatureDefaults();
        int on = 1;
        int zero = 0;
        driver->SetMainOutputProperty(L"DefaultDeviceControl", &on, kIntType, 0, &zero, 0, sizeof zero);
        m_factoryDefault = 1;
        result = controller->Load(path);
    }
    if (m_defaultDeviceTypes.empty()) {
        setTerminal(original);
        wait();
    } else {
        int terminal = 1;
        bool done = false;
        while (!m_defaultDeviceTypes.empty() && !done) {
            const int type = m_defaultDeviceTypes.back();
            m_defaultDeviceTypes.pop_back();
            // Types not listed keep the previously chosen terminal value.
            if (type == Endpoint::Speaker || type == Endpoint::SpeakerQuarter) {
                terminal = 1;
            } else if (type == Endpoint::HeadPhone) {
                terminal = 2;
            } else if (type == Endpoint::SpdifOut) {
                terminal = 3;
            }
            // A return of 0 counts as success. After a failure the device list is refreshed and
            // the switch is tried once more before the next request is taken.
            if (setTerminal(terminal) == 0) {
                done = true;
            } else {
                driver->RefreshDeviceList();
                done = setTerminal(terminal) == 0;
            }
        }
        // When every request failed, terminal 1 is used.
        if (!done) setTerminal(1);
        wait();
    }
    wait();
    driver->RefreshDeviceList();
    // Tells the host window that the default device may have changed.
    if (CWnd* host = HostWindowOf(m_pWindow)) host->PostMessage(UM_DEFAULT_DEVICE_CHANGED, 0, 0);
    m_factoryDefault = 0;
    return result;
}
