// The configuration library's model: the endpoints of the simulated product, their property
// stores, the Windows defaults, listening and the test sound, behind the exports of
// Tarvex.h. Every export checks its arguments strictly, so a caller's mistake shows up as a
// distinct failure code and in the call log.
#pragma once

#include "Endpoint.h"
#include "EventDispatcher.h"
#include "PropertyCatalog.h"
#include "Scenario.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tarvex {

class CTarvexLibrary {
public:
    static CTarvexLibrary& Instance();
    void SetModule(HINSTANCE module) { m_module = module; }

    // The exports the panel binds. `interfaceClass` is null for QuorlinInit.
    int Init(const GUID* interfaceClass);
    int UnInit();
    int CreateDeviceList();
    int GetDeviceCount(int dataFlow, int* count);
    int GetDeviceById(int dataFlow, int index, DeviceKey* record);
    int PropertyControl(const DeviceKey& key, const wchar_t* name, void** value, void** param, int set);
    int RegisterCallback(TvxEventCallback callback, void* context);
    int PlayTestSound(const wchar_t* wavePath, DWORD speakerMask, const DeviceKey& key);
    int StopTestSound();
    int CloseTestSound();
    int ShowAsioPanel(const GUID& clsid);
    int RunListen(const DeviceKey& key);
    int StopListen(const DeviceKey& key);

    // Test control.
    int LoadScenario(const wchar_t* text, const wchar_t* valuesPath);
    void Reset();
    void InjectFailure(const FailureRule& rule);
    void ClearFailures();
    int GetCallCount();
    int GetCall(int index, TvxCallRecord* record);
    void ClearCallLog();
    int SetEndpointState(int deviceNumber, int state);
    int SetValueFromOutside(int deviceNumber, const wchar_t* name, int param, const wchar_t* valueText);
    int GetValueDirect(int deviceNumber, const wchar_t* name, int param, wchar_t* text, int textChars);
    int RaiseEvent(int deviceNumber, int type, unsigned int kind);
    int WaitIdle(DWORD timeoutMs);
    void SetTestSoundDuration(int milliseconds);
    int IsTestSoundPlaying();
    int IsListening(int deviceNumber);

private:
    CTarvexLibrary() = default;

    bool EnsureModel();
    bool LoadModel(const Scenario& scenario, const std::wstring& valuesPath);
    void LoadValues();
    void SaveValues() const;

    CEndpoint* FindEndpoint(int deviceNumber);
    CEndpoint* ResolveKey(const DeviceKey& key);
    int Injected(int function, const wchar_t* name, int deviceNumber, int set);
    // The endpoint rec.Key names when no failure is injected for the call and it has the flow
    // (and, if asked, is active); else null with rec.Result set.
    CEndpoint* TargetEndpoint(TvxCallRecord& rec, int flow, bool mustBeActive);
    void Log(const TvxCallRecord& record);

    int ControlProperty(const DeviceKey& key, const wchar_t* name, unsigned char* value, unsigned char* param,
                        bool set);
    void StopSoundLocked();
    int StopSoundCall(int function);
    // The call most exports are: logged under the model lock, refused before Init, failing
    // as injected, else action() runs.
    template <typename Action>
    int PlainCall(int function, Action action);
    // Starts (listen) or stops listening to the capture endpoint key names.
    int ListenCall(int function, const DeviceKey& key, bool listen);
    // What a device-list query answers before it looks at the list: refused before Init,
    // for no output or a flow other than 0 (render) and 1 (capture), and before the first
    // CreateDeviceList; else TVX_OK.
    int ListQueryResult(int dataFlow, const void* out) const;
    // The property and endpoint a test-control call names (an effect key becomes the record
    // of the virtual-surround effect it stands for); TVX_OK, or why there is none.
    struct TestTarget;
    int ResolveTestTarget(int deviceNumber, const wchar_t* name, int param, TestTarget& target);
    void RaiseForChange(const CEndpoint& endpoint, const PropertyInfo& propertySpec, int param);

    HINSTANCE m_module = nullptr;
    std::mutex m_lock;
    CEventDispatcher m_events;

    bool m_modelLoaded = false;
    bool m_initialized = false;
    Scenario m_scenario;
    std::vector<CEndpoint> m_endpoints;
    std::wstring m_valuesPath;
    DefaultRoles m_defaults;

    bool m_hasSnapshot = false;
    std::vector<DeviceKey> m_snapshot[2];

    std::set<int> m_listening;
    bool m_soundPlaying = false;
    DWORD m_soundEndTick = 0;
    int m_soundTag = 0;
    int m_soundDurationOverride = -1;

    std::vector<FailureRule> m_failures;
    std::vector<TvxCallRecord> m_log;
};

}  // namespace tarvex
