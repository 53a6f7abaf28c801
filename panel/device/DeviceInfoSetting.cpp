/*
 * Keeps the local device settings stored in Profile.xml under the data folder: a set of property
 * lists, each used by one or more effect rows, from which a nested endpoint, effect and property
 * model is rebuilt whenever a value changes. Loading goes through the process-wide profile
 * controller, which hands the parsed tree back to OnProfileLoaded; values found there overwrite
 * matching records and the model is rebuilt. Saving turns the model into a fresh element tree and
 * hands it to the controller. AccessLocalProperty reads or writes one value by endpoint type and
 * UI name, and each write rebuilds the model and saves the file at once. The object makes itself
 * the controller's listener before each load or save, and stops being it on destruction if it
 * still is.
 */
#include "device/DeviceInfoSetting.h"

#include "base/Helpers.h"

#include <cstring>
#include <algorithm>
#include <cwchar>
#include <initializer_list>
#include <utility>

namespace {

// Maps an endpoint type code to the Name and DataFlow attributes of the Endpoint element written
// for it; the name SPDIF appears twice, told apart by its flow.
struct EndpointTypeRow {
    unsigned endpointType;
    const wchar_t* name;
    const wchar_t* dataFlow;
};

// The endpoints of Profile.xml, in file order. Type 11 has no row: its values are
// never written.
const EndpointTypeRow EndpointTypeTable[] = {
    {12, L"SpeakersQuarter", L"Out"},
    {1, L"Speakers", L"Out"},
    {4, L"SPDIF", L"Out"},
    {2, L"Mic", L"In"},
    {10, L"DesktopMic", L"In"},
    {3, L"Line", L"In"},
    {104, L"SPDIF", L"In"},
    {7, L"Headphone", L"Out"},
    {13, L"Headset", L"Out"},
    {8, L"StereoMix", L"In"},
    {5, L"Aux", L"Out"},
    {6, L"CDPlayer", L"Out"},
    {9, L"HDMI", L"Out"},
};

// UI names of the four balance switches that make up default list 0; each starts at "1".
const wchar_t* const BalanceNames[] = {L"__FrontBalance", L"__CWBalance", L"__RearBalance", L"__SideBalance"};
// UI names of the rotation switches used by lists 1, 3 and 8; each starts at "0".
const wchar_t* const RotationNames[] = {L"__WiseArround", L"__CounterClockwise", L"__Clockwise", L"__Manual"};

// A boolean record that carries only a UI name and a value; Name, Args and ArgsType stay empty and
// are written empty on save.
PropertyRecord Switch(const wchar_t* uiName, const wchar_t* value)
{
    return PropertyRecord{L"", value, uiName, L"System.Boolean", L"", L""};
}

// One switch per name, in array order and all with the same start value; BalanceNames with "1"
// gives four records valued "1".
template <size_t N>
std::vector<PropertyRecord> Switches(const wchar_t* const (&names)[N], const wchar_t* value)
{
    std::vector<PropertyRecord> list;
    for (const wchar_t* name : names) {
        list.push_back(Switch(name, value));
    }
    return list;
}

// Default property lists, indexed by the rows of EffectRows().
std::vector<std::vector<PropertyRecord>> DefaultLists()
{
    // Each list in the result is its own vector, so lists with equal content, such as 1, 3 and 8,
    // still change independently.
    const std::vector<PropertyRecord> balance = {Switch(L"__Balance", L"1")};
    const std::vector<PropertyRecord> balanceAA = {Switch(L"__Balance", L"1"), Switch(L"__AABalance", L"1")};
    return {
        Switches(BalanceNames, L"1"),   // 0: speaker balances, shared with SpeakerQuarter
        Switches(RotationNames, L"0"),  // 1: speaker rotation, shared with SpeakerQuarter
        balance,                        // 2: SPDIFOutVolume
        Switches(RotationNames, L"0"),  // 3: SPDIFOutVirtual
        balanceAA,                      // 4: MicInVolume
        balanceAA,                      // 5: LineInVolume
        balance,                        // 6: SPDIFInVolume
        balance,                        // 7: HeadphoneVolume
        Switches(RotationNames, L"0"),  // 8: HeadphoneVirtual
        balance,                        // 9: StereoMixVolume
        balance,                        // 10: HDMIVolume
        balanceAA,                      // 11: DesktopMicVolume
        balance,                        // 12: SPDIFInRCAVolume
        balance,                        // 13: HeadsetVolume
    };
}

}  // namespace

// Each row pairs an endpoint type with an effect name and the index of its list in m_Lists. Type
// 11 has a row, so loading and AccessLocalProperty reach list 12, but BuildSettingsModel never
// emits it because the endpoint table has no type 11.
const std::vector<CDeviceInfoSetting::EffectRow>& CDeviceInfoSetting::EffectRows()
{
    // Rows of type 12 use the lists of the type 1 rows: a change made for one endpoint
    // type is seen by the other.
    static const std::vector<EffectRow> rows = {
        {1, L"SpeakerVolume", 0},      {1, L"VirtualSpeaker", 1},        {4, L"SPDIFOutVolume", 2},
        {4, L"SPDIFOutVirtual", 3},    {2, L"MicInVolume", 4},           {3, L"LineInVolume", 5},
        {104, L"SPDIFInVolume", 6},    {7, L"HeadphoneVolume", 7},       {7, L"HeadphoneVirtual", 8},
        {8, L"StereoMixVolume", 9},    {9, L"HDMIVolume", 10},           {10, L"DesktopMicVolume", 11},
        {11, L"SPDIFInRCAVolume", 12}, {12, L"SpeakerQuarterVolume", 0}, {12, L"VirtualSpeakerQuarter", 1},
        {13, L"HeadsetVolume", 13},
    };
    return rows;
}

// The model is built from the default lists at once, so a save before any successful load writes
// the defaults.
CDeviceInfoSetting::CDeviceInfoSetting(const std::wstring& dataFolder)
    : m_Path(FormatString(L"%s%s", dataFolder.c_str(), L"Profile.xml")), m_Lists(DefaultLists())
{
    BuildSettingsModel();
}

CDeviceInfoSetting::~CDeviceInfoSetting()
{
    // The process-wide controller must not call a store that is gone.
    CProfileControl* control = CProfileControl::GetInstance();
    if (control != nullptr && control->GetListener() == this) {
        control->SetListener(nullptr);
    }
}

// Rebuilds the model: one endpoint per table row in table order, each with the effect rows of its
// type in EffectRows order, carrying the current content of their lists; type 12, for instance,
// gets SpeakerQuarterVolume and VirtualSpeakerQuarter with lists 0 and 1. Every path that changes
// m_Lists calls this afterwards so the next save carries the change.
void CDeviceInfoSetting::BuildSettingsModel()
{
    m_Model.name = L"Backup";
    // Without the clear, a second rebuild would append a second set of endpoints.
    m_Model.endpoints.clear();
    for (const EndpointTypeRow& endpoint : EndpointTypeTable) {
        EndpointRecord record{endpoint.name, endpoint.dataFlow, {}};
        for (const EffectRow& row : EffectRows()) {
            if (row.endpointType == endpoint.endpointType) {
                record.effects.push_back(ApoEffectRecord{row.name, m_Lists[row.list]});
            }
        }
        m_Model.endpoints.push_back(std::move(record));
    }
}

// The effect names in EffectRows are unique, so each name leads to one list; the pointer refers
// into the static vector and stays valid.
const CDeviceInfoSetting::EffectRow* CDeviceInfoSetting::FindEffectRow(const std::wstring& name) const
{
    for (const EffectRow& row : EffectRows()) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

// Unknown UI names give nullptr, so properties in the file that the lists do not hold are ignored.
PropertyRecord* CDeviceInfoSetting::FindRecord(size_t list, const std::wstring& uiName)
{
    for (PropertyRecord& record : m_Lists[list]) {
        if (record.UIName == uiName) {
            return &record;
        }
    }
    return nullptr;
}

// The listener must be set before Load so the controller can deliver the tree to OnProfileLoaded;
// without a controller the result is 0, which StartLibrary answers with a save.
int CDeviceInfoSetting::LoadDeviceSettings()
{
    CProfileControl* control = CProfileControl::GetInstance();
    if (control == nullptr) {
        return 0;
    }
    control->SetListener(this);
    return control->Load(m_Path);
}

// Lookup goes by effect name alone, and lists are shared, so a value read under SpeakerVolume also
// appears under SpeakerQuarterVolume, both being list 0. A property with a UIName but no Value
// leaves its record unchanged.
void CDeviceInfoSetting::OnProfileLoaded(IXmlObject* root)
{
    if (root == nullptr) {
        return;
    }
    // Only the ApoEffect names, Property UINames and Values are read; the endpoint
    // elements merely group them.
    std::wstring text;
    for (int e = 0; e < root->GetChildCount(); ++e) {
        IXmlObject* endpoint = root->GetChild(e);
        for (int a = 0; a < endpoint->GetChildCount(); ++a) {
            IXmlObject* effect = endpoint->GetChild(a);
            const EffectRow* row = effect->GetAttributeValue(L"Name", text) ? FindEffectRow(text) : nullptr;
            if (row == nullptr) {
                continue;
            }
            for (int p = 0; p < effect->GetChildCount(); ++p) {
                IXmlObject* property = effect->GetChild(p);
                PropertyRecord* record =
                    property->GetAttributeValue(L"UIName", text) ? FindRecord(row->list, text) : nullptr;
                if (record != nullptr && property->GetAttributeValue(L"Value", text)) {
                    record->Value = text;
                }
            }
        }
    }
    // This method releases the root it is given, so the caller must not use the tree afterwards.
    root->Release();
    // Rebuilt so the model, and with it the next save, carries the loaded values.
    BuildSettingsModel();
}

// Writes the whole model as a new tree: Profile, then an Endpoint per model endpoint, an ApoEffect
// per effect and a Property per record with all six attributes. Returns 0 without a controller or
// when the root cannot be made, otherwise the controller's Save result.
int CDeviceInfoSetting::SaveDeviceSettings()
{
    CProfileControl* control = CProfileControl::GetInstance();
    if (control == nullptr) {
        return 0;
    }
    control->SetListener(this);
    // A named element with its attributes, added to its parent (the root has none); nullptr
    // when the element cannot be made, and its part of the file is left out.
    auto add = [control](const wchar_t* tag, IXmlObject* parent,
                         std::initializer_list<std::pair<const wchar_t*, const std::wstring&>> attributes) {
        IXmlObject* node = control->CreateObject(tag);
        if (node == nullptr) {
            return node;
        }
        node->SetName(tag, parent);
        for (const auto& [name, value] : attributes) {
            node->SetAttribute(name, value.c_str());
        }
        if (parent != nullptr) {
            parent->AddChild(node);
        }
        return node;
    };
    IXmlObject* root = add(L"Profile", nullptr, {{L"Name", m_Model.name}});
    if (root == nullptr) {
        return 0;
    }
    for (const EndpointRecord& endpointRecord : m_Model.endpoints) {
        IXmlObject* endpoint =
            add(L"Endpoint", root, {{L"Name", endpointRecord.name}, {L"DataFlow", endpointRecord.dataFlow}});
        if (endpoint == nullptr) {
            continue;
        }
        for (const ApoEffectRecord& effectRecord : endpointRecord.effects) {
            IXmlObject* effect = add(L"ApoEffect", endpoint, {{L"Name", effectRecord.name}});
            if (effect == nullptr) {
                continue;
            }
            for (const PropertyRecord& r : effectRecord.properties) {
                add(L"Property", effect,
                    {{L"Name", r.Name},
                     {L"Value", r.Value},
                     {L"UIName", r.UIName},
                     {L"ValueType", r.ValueType},
                     {L"Args", r.Args},
                     {L"ArgsType", r.ArgsType}});
            }
        }
    }
    const int result = control->Save(m_Path, root);
    // The root is released after Save whatever Save returned.
    root->Release();
    return result;
}

// Finds the record by the first effect row of the endpoint type whose list holds the UI name, then
// moves the value through the byte buffer at *value: kinds 0 and 1 are a 32-bit int, 2 a float,
// any other kind wide text. A write stores the text form (the float 0.5 becomes "0.500000"),
// rebuilds the model and saves; the result is 0, or -1 for null arguments or an unknown name.
int CDeviceInfoSetting::AccessLocalProperty(unsigned endpointType, const wchar_t* name, void** value, int valueKind,
                                            int valueSize, BYTE set)
{
    (void)valueSize;  // the buffer is always ValueBufferBytes long
    if (name == nullptr || value == nullptr || *value == nullptr) {
        return -1;
    }
    PropertyRecord* record = nullptr;
    // Rows are tried in EffectRows order, so for type 1 the balance list 0 is searched before the
    // rotation list 1.
    for (const EffectRow& row : EffectRows()) {
        if (row.endpointType == endpointType && (record = FindRecord(row.list, name)) != nullptr) {
            break;
        }
    }
    if (record == nullptr) {
        return -1;
    }
    BYTE* buffer = static_cast<BYTE*>(*value);
    if (set) {
        if (valueKind == 0 || valueKind == 1) {
            int32_t number;
            memcpy(&number, buffer, sizeof(number));
            record->Value = FormatString(L"%d", number);
        } else if (valueKind == 2) {
            float number;
            memcpy(&number, buffer, sizeof(number));
            record->Value = FormatString(L"%f", static_cast<double>(number));
        } else {
            const wchar_t* text = reinterpret_cast<const wchar_t*>(buffer);
            // Text is cut at 255 characters, whether or not the buffer holds a terminator before
            // that.
            record->Value.assign(text, wcsnlen(text, 255));
        }
        BuildSettingsModel();
        // The write reports 0 whatever the save returns.
        SaveDeviceSettings();
        return 0;
    }
    // The caller zero-filled the buffer: 511 characters leave room for its terminator.
    const size_t length = std::min<size_t>(record->Value.size(), ValueBufferBytes / sizeof(wchar_t) - 1);
    // The stored text is returned whatever valueKind says; a switch reads back as the characters
    // "1" or "0", not as a number.
    memcpy(buffer, record->Value.data(), length * sizeof(wchar_t));
    return 0;
}
