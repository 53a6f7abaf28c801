// The control panel's single road to the audio driver: binds the configuration library,
// keeps the list of the product's endpoints and their roles, routes every named property
// to the library, the local settings store or the value cache, answers feature support,
// applies feature defaults, and wraps listening, test tones, the ASIO panel and the
// DirectX version query.
#pragma once

#include "device/DeviceInfoSetting.h"

#include <Tarvex.h>
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One endpoint of the device list.
struct DeviceEntry {
    DeviceKey key = {};
    std::wstring deviceId;  // "GetDeviceID"
    UINT32 featureA = 0;    // "GetSupportFeature" pieces 0, 4 and 6
    UINT32 featureB = 0;
    UINT32 featureC = 0;
    int dtsInteractive = 0;
    int surround71 = 0;
    int hardwareEq = 0;
    int boost = 0;
    int agc = 0;
    std::wstring panelName;  // the panel last shown for this endpoint
    int maxChannels = 0;     // 0 until probed
};

class IDriverInstance {
public:
    virtual int IsDriverAvailable() = 0;
    virtual int IsDeviceJackEmpty() = 0;
    virtual void RefreshDeviceList() = 0;
    virtual int UpdateDefaultDevices() = 0;
    virtual int RegisterNotificationCallback(TvxEventCallback callback) = 0;
    virtual void ExtAttach(int value) = 0;
    virtual int ExtCommand(int command, int argument, int* result) = 0;
    virtual int ExtWriteReport(BYTE* buffer, int length) = 0;
    virtual int ExtReadReport(BYTE* buffer, int length) = 0;
    virtual void ExtDetach() = 0;
    virtual int ExtUpdateLayoutFlag(int flag, int check) = 0;
    // Writes: 0 success; 100 no target device; -1 no library; else the library's result.
    virtual int SetProperty(const wchar_t* name, const void* value, int valueKind, int valueSize, const void* param,
                            int paramKind, int paramSize) = 0;
    virtual int SetPropertyByType(int endpointType, const wchar_t* name, const void* value, int valueKind,
                                  int valueSize, const void* param, int paramKind, int paramSize) = 0;
    virtual int SetMainOutputProperty(const wchar_t* name, const void* value, int valueKind, int valueSize,
                                      const void* param, int paramKind, int paramSize) = 0;
    virtual std::vector<int>& AppendDefaultRenderType(std::vector<int>& types) = 0;
    // Reads into the caller's value (and parameter); both are untouched on failure.
    // GetProperty and GetPropertyByType give -1 without a target device, the others 100.
    virtual int GetProperty(const wchar_t* name, void* value, int valueKind, int valueSize, void* param, int paramKind,
                            int paramSize, int updateCache, int fromCache) = 0;
    virtual int GetPropertyByType(int endpointType, const wchar_t* name, void* value, int valueKind, int valueSize,
                                  void* param, int paramKind, int paramSize, int updateCache, int fromCache) = 0;
    virtual int GetMainOutputProperty(const wchar_t* name, void* value, int valueKind, int valueSize, void* param,
                                      int paramKind, int paramSize, int updateCache, int fromCache) = 0;
    virtual int GetDefaultRenderProperty(const wchar_t* name, void* value, int valueKind, int valueSize, void* param,
                                         int paramKind, int paramSize, int updateCache, int fromCache) = 0;
    virtual int GetDefaultCaptureProperty(const wchar_t* name, void* value, int valueKind, int valueSize, void* param,
                                          int paramKind, int paramSize, int updateCache, int fromCache) = 0;
    virtual int GetEndpointState(const std::wstring& endpointName) = 0;
    virtual int IsFeatureSupported(const std::wstring& featureName) = 0;
    virtual int IsAsioSupported() = 0;
    virtual int SetDefaultRenderEndpoint(const std::wstring& endpointName) = 0;
    virtual int SetDefaultCaptureEndpoint(const std::wstring& endpointName) = 0;
    virtual int SelectDeviceByPanel(const std::wstring& name) = 0;
    virtual int HasActiveMainOutput() = 0;
    virtual int HasActiveSpeaker() = 0;
    virtual int PlayTestSound(const std::wstring& wavePath, int channel) = 0;
    virtual int StopTestSound() = 0;
    virtual int CloseTestSound() = 0;
    virtual std::wstring GetDefaultRenderEndpointName() = 0;
    virtual std::wstring GetDefaultCaptureEndpointName() = 0;
    virtual std::wstring GetCurrentEndpointName() = 0;
    virtual std::wstring GetMainOutputEndpointName() = 0;
    virtual std::wstring GetSpeakerEndpointName() = 0;
    virtual int GetMaxChannelCount(int ofCurrentDevice) = 0;
    virtual std::wstring GetEndpointPanelName(const std::wstring& endpointName) = 0;
    virtual void ShowAsioPanel() = 0;
    virtual int RunListenToDevice(DeviceEntry* entry) = 0;
    virtual int StopListenToDevice(DeviceEntry* entry) = 0;
    virtual void RestoreListenToDevice() = 0;
    virtual void StopAllListenToDevice(int markAll) = 0;
    virtual int SetListenToDevice(int endpointType, int enable) = 0;
    virtual DeviceKey& GetDeviceKeyByType(DeviceKey& key, int endpointType) = 0;
    virtual int EndpointTypeFromName(const std::wstring& name) = 0;
    virtual int EndpointTypeFromPrefix(const std::wstring& name) = 0;
    virtual std::wstring EndpointNameFromType(int endpointType) = 0;
    virtual unsigned GetLastWriteTick() = 0;
    // 1 when the DirectX version worker started; the worker keeps no handle open.
    virtual int ApplyFeatureDefaults() = 0;
    virtual int CountSupportedDevices() = 0;
    virtual int GetDeviceCount() = 0;
    virtual int GetActiveDeviceCount() = 0;
    virtual void Release() = 0;
    virtual int GetSavedChannelCopy(const std::wstring& name) = 0;
    virtual void SetSavedChannelCopy(const std::wstring& name, int value) = 0;
    // Set while the device list is built when a headphone amplifier answers.
    virtual int HeadphoneAmplifierAvailable() = 0;

protected:
    virtual ~IDriverInstance() = default;
};

// Asks whether the endpoint at hand supports a feature word ("EQ", "Karaoke", ...).
using FeatureSupportQuery = std::function<int(const wchar_t* feature)>;

// Which endpoints a feature-defaults row is for.
enum class FeatureFlow { Any, Render, Capture };

// One row of the feature-defaults table: for each endpoint of the row's flow that supports
// the feature (every one, when the feature is null: the row then asks itself), `apply` writes
// the feature's factory values. Rows run in table order.
struct FeatureDefaultsRow {
    const wchar_t* feature;
    FeatureFlow flow;
    void (*apply)(int endpointType, const FeatureSupportQuery& supported);
};

// What the driver-access object takes from the application.
struct DriverInstanceHost {
    std::wstring applicationFolder;  // ends with a backslash: the library and "ASIO.ini"
    std::wstring dataFolder;         // ends with a backslash: "Profile.xml"
    int isVistaOrLater = 1;
    int isWin10OrLater = 1;
    std::function<std::wstring()> lastApoName;                // "LastAPOName"
    std::function<void(const std::wstring&)> setAudioDevice;  // "AudioDevice", in memory
    std::function<int(const std::wstring&)> listenSetting;    // "MicInListenToDevice"...
    std::vector<FeatureDefaultsRow> featureDefaults;          // ApplyFeatureDefaults
};

// The configuration library's exports; unbound ones stay null.
struct TarvexExports {
    PFN_QuorlinInit QuorlinInit = nullptr;
    PFN_QuorlinInitWithGUID QuorlinInitWithGUID = nullptr;
    PFN_QuorlinUnInit QuorlinUnInit = nullptr;
    PFN_CreateDeviceList CreateDeviceList = nullptr;
    PFN_GetDeviceCount GetDeviceCount = nullptr;
    PFN_GetDeviceById GetDeviceById = nullptr;
    PFN_PropertyControl PropertyControl = nullptr;
    PFN_RegisterCallbackFunction RegisterCallbackFunction = nullptr;
    PFN_PlayTestSound PlayTestSound = nullptr;
    PFN_StopTestSound StopTestSound = nullptr;
    PFN_CloseTestSound CloseTestSound = nullptr;
    PFN_ShowAsioPanel ShowAsioPanel = nullptr;
    PFN_RunListen2Device RunListen2Device = nullptr;
    PFN_StopListen2Device StopListen2Device = nullptr;
};

class CPropertyValueCache;

class CDriverInstance : public IDriverInstance {
public:
    static constexpr int BufferBytes = 1024;

    // The process-wide object, constructed on first use from the host the call makes.
    static IDriverInstance* GetInstance(const std::function<DriverInstanceHost()>& makeHost);

    // Loads the library below host.applicationFolder and binds its exports.
    explicit CDriverInstance(const DriverInstanceHost& host);
    // Uses exports that are already bound (no library is loaded or freed).
    CDriverInstance(const DriverInstanceHost& host, const TarvexExports& exports);
    CDriverInstance(const CDriverInstance&) = delete;
    CDriverInstance& operator=(const CDriverInstance&) = delete;

    int IsDriverAvailable() override;
    int IsDeviceJackEmpty() override { return m_bJackEmpty; }
    void RefreshDeviceList() override;
    int UpdateDefaultDevices() override;
    int RegisterNotificationCallback(TvxEventCallback callback) override;
    // No extension module is ever loaded: these keep the results of an absent one.
    void ExtAttach(int) override {}
    int ExtCommand(int, int, int*) override { return 0; }
    int ExtWriteReport(BYTE*, int) override { return 0; }
    int ExtReadReport(BYTE*, int) override { return 0; }
    void ExtDetach() override {}
    int ExtUpdateLayoutFlag(int, int) override { return 0; }
    int SetProperty(const wchar_t* name, const void* value, int valueKind, int valueSize, const void* param,
                    int paramKind, int paramSize) override;
    int SetPropertyByType(int endpointType, const wchar_t* name, const void* value, int valueKind, int valueSize,
                          const void* param, int paramKind, int paramSize) override;
    int SetMainOutputProperty(const wchar_t* name, const void* value, int valueKind, int valueSize, const void* param,
                              int paramKind, int paramSize) override;
    std::vector<int>& AppendDefaultRenderType(std::vector<int>& types) override;
    int GetProperty(const wchar_t* name, void* value, int valueKind, int valueSize, void* param, int paramKind,
                    int paramSize, int updateCache, int fromCache) override;
    int GetPropertyByType(int endpointType, const wchar_t* name, void* value, int valueKind, int valueSize, void* param,
                          int paramKind, int paramSize, int updateCache, int fromCache) override;
    int GetMainOutputProperty(const wchar_t* name, void* value, int valueKind, int valueSize, void* param,
                              int paramKind, int paramSize, int updateCache, int fromCache) override;
    int GetDefaultRenderProperty(const wchar_t* name, void* value, int valueKind, int valueSize, void* param,
                                 int paramKind, int paramSize, int updateCache, int fromCache) override;
    int GetDefaultCaptureProperty(const wchar_t* name, void* value, int valueKind, int valueSize, void* param,
                                  int paramKind, int paramSize, int updateCache, int fromCache) override;
    int GetEndpointState(const std::wstring& endpointName) override;
    int IsFeatureSupported(const std::wstring& featureName) override;
    int IsAsioSupported() override;
    int SetDefaultRenderEndpoint(const std::wstring& endpointName) override;
    int SetDefaultCaptureEndpoint(const std::wstring& endpointName) override;
    int SelectDeviceByPanel(const std::wstring& name) override;
    int HasActiveMainOutput() override;
    int HasActiveSpeaker() override;
    int PlayTestSound(const std::wstring& wavePath, int channel) override;
    int StopTestSound() override;
    int CloseTestSound() override;
    std::wstring GetDefaultRenderEndpointName() override;
    std::wstring GetDefaultCaptureEndpointName() override;
    std::wstring GetCurrentEndpointName() override;
    std::wstring GetMainOutputEndpointName() override;
    std::wstring GetSpeakerEndpointName() override;
    int GetMaxChannelCount(int ofCurrentDevice) override;
    std::wstring GetEndpointPanelName(const std::wstring& endpointName) override;
    void ShowAsioPanel() override;
    int RunListenToDevice(DeviceEntry* entry) override;
    int StopListenToDevice(DeviceEntry* entry) override;
    void RestoreListenToDevice() override;
    void StopAllListenToDevice(int markAll) override;
    int SetListenToDevice(int endpointType, int enable) override;
    DeviceKey& GetDeviceKeyByType(DeviceKey& key, int endpointType) override;
    int EndpointTypeFromName(const std::wstring& name) override;
    int EndpointTypeFromPrefix(const std::wstring& name) override;
    std::wstring EndpointNameFromType(int endpointType) override;
    unsigned GetLastWriteTick() override { return m_dwLastWriteTick; }
    int ApplyFeatureDefaults() override;
    // Waits until no DirectX version worker runs; FALSE when the time ran out first.
    BOOL WaitForDirectXVersionWorkers(DWORD timeoutMs);
    int CountSupportedDevices() override;
    int GetDeviceCount() override;
    int GetActiveDeviceCount() override;
    void Release() override;
    int GetSavedChannelCopy(const std::wstring& name) override;
    void SetSavedChannelCopy(const std::wstring& name, int value) override;
    int HeadphoneAmplifierAvailable() override { return m_bHeadphoneAmplifier; }

    // A copy of the DirectX version text; empty until the worker has read it.
    std::wstring GetDirectXVersionText();
    const std::wstring& GetAsioGuidText() const { return m_AsioGuid; }
    CDeviceInfoSetting& DeviceSettings() { return m_DeviceSettings; }

    int WriteProperty(DeviceEntry* entry, const wchar_t* name, const void* value, int valueKind, int valueSize,
                      const void* param, int paramKind, int paramSize);
    int ReadProperty(DeviceEntry* entry, const wchar_t* name, void* value, int valueKind, int valueSize, void* param,
                     int paramKind, int paramSize, int updateCache, int fromCache);
    bool ProbeDevice(DeviceEntry& entry, bool inactiveAllowed);
    void ClearDeviceList();
    int SelectDefaultAsCurrent();
    int SelectDeviceByType(int endpointType);
    int SetDefaultRenderByType(int endpointType);
    int SetDefaultCaptureByType(int endpointType);
    int ProbeMaxChannels(DeviceEntry* entry);
    void LoadAsioGuid();

    // Role pointers into the device list (null when there is none).
    DeviceEntry* CurrentDevice() const { return m_pCurrent; }
    DeviceEntry* DefaultRenderDevice() const { return m_pDefaultRender; }
    DeviceEntry* DefaultCaptureDevice() const { return m_pDefaultCapture; }
    const std::vector<DeviceEntry*>& Devices() const { return m_Devices; }

protected:
    ~CDriverInstance() override;

private:
    // Holds the device-list lock for a scope. Every reader of the list or of its role pointers
    // takes it: handlers also run on the library's callback thread, and the UI thread may be
    // rebuilding the list meanwhile (the lock is re-entrant, so callers may already hold it).
    class CDeviceListGuard {
    public:
        explicit CDeviceListGuard(const CDriverInstance* owner);
        ~CDeviceListGuard();
        CDeviceListGuard(const CDeviceListGuard&) = delete;
        CDeviceListGuard& operator=(const CDeviceListGuard&) = delete;

    private:
        CRITICAL_SECTION* m_pLock;
    };

    void Initialise();
    void BindLibrary();
    DeviceEntry* FirstOfType(int endpointType, bool activeOnly, bool presentOnly = false) const;
    int SupportsFeature(DeviceEntry* entry, const std::wstring& word);
    bool ReadInt(DeviceEntry* entry, const wchar_t* name, int& value, int param, int paramKind, int updateCache);
    bool ReadText(DeviceEntry* entry, const wchar_t* name, std::wstring& text);
    int StartDirectXVersionWorker();
    static DWORD WINAPI DirectXVersionWorker(void* context);

    // The running DirectX version workers. Each worker holds the block until its very end, so
    // that the object may go as soon as the count is 0 while a worker still returns.
    struct WorkerCount {
        std::mutex lock;
        std::condition_variable idle;
        int running = 0;
    };
    void StartLibrary();
    int WriteDefaultRole(DeviceEntry* entry, DeviceEntry*& role);

    static CDriverInstance* s_pInstance;

    DriverInstanceHost m_Host;
    HMODULE m_hLibrary = nullptr;
    bool m_bLibraryPresent = false;
    TarvexExports m_Exports;
    std::vector<DeviceEntry*> m_Devices;
    DeviceEntry* m_pCurrent = nullptr;
    DeviceEntry* m_pDefaultRender = nullptr;
    DeviceEntry* m_pDefaultCapture = nullptr;
    DeviceEntry* m_pMainOutput = nullptr;
    DeviceEntry* m_pSpeaker = nullptr;
    DeviceEntry* m_pMicListen = nullptr;
    DeviceEntry* m_pLineListen = nullptr;
    DeviceEntry* m_pAuxListen = nullptr;
    // 1024-byte buffers with zeroed guard bytes behind them, so that text the library
    // left unterminated still ends inside the allocation.
    BYTE* m_pReadValue = nullptr;
    BYTE* m_pReadParam = nullptr;
    BYTE* m_pWriteValue = nullptr;
    BYTE* m_pWriteParam = nullptr;
    mutable CRITICAL_SECTION m_DeviceListLock;
    CRITICAL_SECTION m_ReadLock;
    CRITICAL_SECTION m_WriteLock;
    CRITICAL_SECTION m_TextLock;  // the DirectX version text
    CDeviceInfoSetting m_DeviceSettings;
    DWORD m_dwLastWriteTick = 0;
    std::wstring m_DirectXVersion;
    std::shared_ptr<WorkerCount> m_pWorkers = std::make_shared<WorkerCount>();
    std::wstring m_AsioGuid;
    int m_bHeadphoneAmplifier = 0;
    int m_bJackEmpty = 0;
    int m_bMicListenOff = 1;
    int m_bLineListenOff = 1;
    int m_bAuxListenOff = 1;
    int m_nSavedChannelCopy = 0;
    std::map<std::wstring, INT32*> m_EffectParameters;  // 12-byte records {group, index, 0}
};
