// The library's exports: thin wrappers onto the one CTarvexLibrary of the process.
#include "Tarvex.h"

#include "AsioPanelWindow.h"
#include "TarvexLibrary.h"

using tarvex::CTarvexLibrary;

namespace {
// Every export goes through this accessor, so all of them act on the single instance that Instance
// returns.
CTarvexLibrary& Library() { return CTarvexLibrary::Instance(); }
}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // Turns off the per-thread attach and detach calls to DllMain; only process attach does
        // work here.
        DisableThreadLibraryCalls(module);
        Library().SetModule(module);
    }
    return TRUE;
}

// Both init exports share Init. The plain one passes null for the interface class, and the other
// passes the address of its by-value GUID parameter, which lives only for the duration of the
// call.
int TVXAPI QuorlinInit(void) { return Library().Init(nullptr); }
int TVXAPI QuorlinInitWithGUID(GUID interfaceClass) { return Library().Init(&interfaceClass); }
int TVXAPI QuorlinUnInit(void) { return Library().UnInit(); }
int TVXAPI CreateDeviceList(void) { return Library().CreateDeviceList(); }
int TVXAPI GetDeviceCount(int dataFlow, int* count) { return Library().GetDeviceCount(dataFlow, count); }
int TVXAPI GetDeviceById(int dataFlow, int index, DeviceKey* record)
{
    return Library().GetDeviceById(dataFlow, index, record);
}
// The key is taken by value. The value and param pointer-to-pointer slots and the set flag are all
// passed to the library unchanged.
int TVXAPI PropertyControl(DeviceKey key, const wchar_t* name, void** value, void** param, int set)
{
    return Library().PropertyControl(key, name, value, param, set);
}
int TVXAPI RegisterCallbackFunction(TvxEventCallback callback, void* context)
{
    return Library().RegisterCallback(callback, context);
}
int TVXAPI PlayTestSound(const wchar_t* wavePath, DWORD speakerMask, DeviceKey key)
{
    return Library().PlayTestSound(wavePath, speakerMask, key);
}
int TVXAPI StopTestSound(void) { return Library().StopTestSound(); }
int TVXAPI CloseTestSound(void) { return Library().CloseTestSound(); }
int TVXAPI ShowAsioPanel(GUID asioClsid) { return Library().ShowAsioPanel(asioClsid); }
int TVXAPI RunListen2Device(DeviceKey captureKey) { return Library().RunListen(captureKey); }
int TVXAPI StopListen2Device(DeviceKey captureKey) { return Library().StopListen(captureKey); }

// The TarvexTest exports below drive the simulation from test code: loading a scenario, failure
// rules, the call log, endpoint state and values, raised events and timing.
int TVXAPI TarvexTestLoadScenario(const wchar_t* scenarioText, const wchar_t* valuesPath)
{
    return Library().LoadScenario(scenarioText, valuesPath);
}
void TVXAPI TarvexTestReset(void) { Library().Reset(); }
void TVXAPI TarvexTestInjectFailure(int function, const wchar_t* name, int deviceNumber, int set, int result, int count)
{
    // Copies the arguments into one failure rule, and count becomes the rule's remaining count.
    tarvex::FailureRule rule;
    rule.function = function;
    // A null name is stored as empty text rather than dereferenced.
    rule.name = name ? name : L"";
    rule.device = deviceNumber;
    rule.set = set;
    rule.result = result;
    rule.remaining = count;
    Library().InjectFailure(rule);
}
void TVXAPI TarvexTestClearFailures(void) { Library().ClearFailures(); }
int TVXAPI TarvexTestGetCallCount(void) { return Library().GetCallCount(); }
int TVXAPI TarvexTestGetCall(int index, TvxCallRecord* record) { return Library().GetCall(index, record); }
void TVXAPI TarvexTestClearCallLog(void) { Library().ClearCallLog(); }
int TVXAPI TarvexTestSetEndpointState(int deviceNumber, int state)
{
    return Library().SetEndpointState(deviceNumber, state);
}
int TVXAPI TarvexTestSetValue(int deviceNumber, const wchar_t* name, int param, const wchar_t* valueText)
{
    return Library().SetValueFromOutside(deviceNumber, name, param, valueText);
}
// text and textChars describe the caller's output buffer and are passed to the library as they
// are.
int TVXAPI TarvexTestGetValue(int deviceNumber, const wchar_t* name, int param, wchar_t* text, int textChars)
{
    return Library().GetValueDirect(deviceNumber, name, param, text, textChars);
}
int TVXAPI TarvexTestRaiseEvent(int deviceNumber, int eventType, unsigned int eventKind)
{
    return Library().RaiseEvent(deviceNumber, eventType, eventKind);
}
int TVXAPI TarvexTestWaitIdle(DWORD timeoutMs) { return Library().WaitIdle(timeoutMs); }
void TVXAPI TarvexTestSetTestSoundDuration(int milliseconds) { Library().SetTestSoundDuration(milliseconds); }
int TVXAPI TarvexTestIsTestSoundPlaying(void) { return Library().IsTestSoundPlaying(); }
int TVXAPI TarvexTestIsListening(int deviceNumber) { return Library().IsListening(deviceNumber); }
// Reads a count kept by the panel window class itself rather than by the library instance.
int TVXAPI TarvexTestGetAsioPanelCount(void) { return tarvex::CAsioPanelWindow::OpenCount(); }

}  // extern "C"
