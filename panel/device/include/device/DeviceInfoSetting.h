// The panel's own per-endpoint settings (the "__" properties: channel-balance switches
// and virtual-speaker rotation modes), kept in Profile.xml in the data folder.
#pragma once

#include "device/ProfileControl.h"

#include <windows.h>

#include <string>
#include <vector>

struct PropertyRecord {
    std::wstring Name;
    std::wstring Value;
    std::wstring UIName;
    std::wstring ValueType;
    std::wstring Args;
    std::wstring ArgsType;
};

struct ApoEffectRecord {
    std::wstring name;
    std::vector<PropertyRecord> properties;
};

struct EndpointRecord {
    std::wstring name;
    std::wstring dataFlow;
    std::vector<ApoEffectRecord> effects;
};

struct SettingsModel {
    std::wstring name;
    std::vector<EndpointRecord> endpoints;
};

class CDeviceInfoSetting : public IProfileControllerListener {
public:
    // Size of the caller's value buffer handed to AccessLocalProperty.
    static constexpr int ValueBufferBytes = 1024;

    // dataFolder ends with a backslash; the store keeps "Profile.xml" in it.
    explicit CDeviceInfoSetting(const std::wstring& dataFolder);
    ~CDeviceInfoSetting() override;

    // 1 when Profile.xml was parsed (its values are then in effect), 0 when it is
    // missing, unreadable or holds no element.
    int LoadDeviceSettings();
    // Writes the model to Profile.xml; 0 when it could not be written (the old file
    // then stays as it was).
    int SaveDeviceSettings();
    // Reads (set 0) or writes (set 1) a stored property of an endpoint type through the
    // caller's 1024-byte buffer (*value). 0 when the name is stored for that type, else -1.
    int AccessLocalProperty(unsigned endpointType, const wchar_t* name, void** value, int valueKind, int valueSize,
                            BYTE set);
    void OnProfileLoaded(IXmlObject* root);

    void OnLoaded(IXmlObject* root) override { OnProfileLoaded(root); }

    const SettingsModel& Model() const { return m_Model; }
    const std::wstring& FilePath() const { return m_Path; }

private:
    struct EffectRow {
        unsigned endpointType;
        const wchar_t* name;
        size_t list;  // index into m_Lists; two rows may share a list
    };

    void BuildSettingsModel();
    const EffectRow* FindEffectRow(const std::wstring& name) const;
    PropertyRecord* FindRecord(size_t list, const std::wstring& uiName);

    SettingsModel m_Model;
    std::wstring m_Path;
    // The stored values, one property list per effect row (see EffectRows()).
    std::vector<std::vector<PropertyRecord>> m_Lists;
    static const std::vector<EffectRow>& EffectRows();
};
