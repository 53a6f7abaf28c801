/*
 * Tarvex.h - the configuration library's binary interface, shared by the library
 * (Tarvex.dll) and the control panel that loads it at run time.
 *
 * Both sides must be built from this one header: DeviceKey and GUID are passed by value,
 * which under the x64 calling convention means a hidden pointer to a caller-made copy, so a
 * disagreement on their layout would not show up until run time.
 *
 * The panel binds the exports by name (GetProcAddress); the PFN_* types below are the
 * types to bind them with. The TarvexTest* exports are for test harnesses only: the panel
 * never binds them.
 */
#ifndef TARVEX_H
#define TARVEX_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TVXAPI WINAPI

/* One audio endpoint as the library reports it and as every call takes it. */
typedef struct DeviceKey {
    INT32 DeviceNumber; /* the library's number of the endpoint */
    INT32 EndpointType; /* 1 Speaker, 2 MicIn, 3 LineIn, 4 SPDIFOut, 5 aux-in, 7 HeadPhone, ... */
    INT32 DataFlow;     /* 0 render, 1 capture */
    INT32 State;        /* 1 active; 2 disabled, 4 not present, 8 unplugged */
} DeviceKey;

#ifdef __cplusplus
static_assert(sizeof(DeviceKey) == 16, "DeviceKey is a 16-byte record");
#endif

/* Called on the library's own event thread. */
typedef void(CALLBACK* TvxEventCallback)(void* context, const DeviceKey* key, int eventType, unsigned int eventKind);

/* Results: 0 is success, every failure is non-zero. The codes stay clear of -1, 1 and 100,
 * which the panel uses for its own outcomes, so call logs tell the causes apart. */
enum {
    TVX_OK = 0,
    TVX_E_NOT_INITIALIZED = 201,  /* QuorlinInit(WithGUID) not called, or a wrong GUID */
    TVX_E_BAD_PARAMETER = 202,    /* null pointer, bad flow or index, buffer not cleared or padded */
    TVX_E_NO_SUCH_DEVICE = 203,   /* the key names no endpoint of the library */
    TVX_E_UNKNOWN_PROPERTY = 204, /* the name is not a property of the library */
    TVX_E_NOT_SUPPORTED = 205,    /* the endpoint does not have the feature behind the property */
    TVX_E_NOT_SET = 206,          /* a setting that was never written */
    TVX_E_READ_ONLY = 207,
    TVX_E_OUT_OF_RANGE = 208,
    TVX_E_NOT_ACTIVE = 209,     /* the endpoint is not in state 1 */
    TVX_E_NO_DEVICE_LIST = 210, /* GetDeviceCount/GetDeviceById before CreateDeviceList */
    TVX_E_FILE = 211,           /* missing or unreadable file (wave file, scenario) */
    TVX_E_WRONG_THREAD = 212,   /* called from the library's own event thread where that deadlocks */
    TVX_E_INJECTED = 213,       /* default result of a failure injected by a test */
    TVX_E_NO_SUCH_DRIVER = 214, /* ShowAsioPanel with a GUID that is not the device's ASIO driver */
    TVX_E_TIMEOUT = 215
};

/* Event types (third callback argument). Types 3 and above 14 carry their meaning in the kind. */
enum {
    TVX_EVENT_MASTER_VOLUME = 0,
    TVX_EVENT_CHANNEL_VOLUME = 1,
    TVX_EVENT_MUTE = 2,
    TVX_EVENT_DEVICE = 3,
    TVX_EVENT_BOOST = 5,
    TVX_EVENT_TEST_SOUND_DONE = 8,
    TVX_EVENT_PROPERTY = 12,
    TVX_EVENT_FORMAT = 13,
    TVX_EVENT_VOLUME_PANEL = 14
};

/* Event kinds (fourth callback argument) of TVX_EVENT_DEVICE: the new state bits, then the
 * list changes. */
enum {
    TVX_KIND_STATE_ACTIVE = 0x1,
    TVX_KIND_STATE_DISABLED = 0x2,
    TVX_KIND_STATE_NOTPRESENT = 0x4,
    TVX_KIND_STATE_UNPLUGGED = 0x8,
    TVX_KIND_ADDED = 0x10,
    TVX_KIND_REMOVED = 0x20,
    TVX_KIND_DEFAULT_CHANGED = 0x40,
    TVX_KIND_PROPERTY_CHANGED = 0x80
};

/* ---- The 14 exports the panel binds ---------------------------------------------------- */

int TVXAPI QuorlinInit(void);
int TVXAPI QuorlinInitWithGUID(GUID interfaceClass);
int TVXAPI QuorlinUnInit(void);
int TVXAPI CreateDeviceList(void);
int TVXAPI GetDeviceCount(int dataFlow, int* count);
int TVXAPI GetDeviceById(int dataFlow, int index, DeviceKey* record);
/* value and param are addresses of pointers to the caller's 1024-byte buffers. On a set the
 * value buffer holds the binary value padded with zeros; on a get both addresses are passed,
 * the value buffer arrives cleared and receives decimal text (kinds 0-2), terminated wide
 * text (kind 3) or raw bytes (kind 4), never more than 1024 bytes. */
int TVXAPI PropertyControl(DeviceKey key, const wchar_t* name, void** value, void** param, int set);
int TVXAPI RegisterCallbackFunction(TvxEventCallback callback, void* context);
int TVXAPI PlayTestSound(const wchar_t* wavePath, DWORD speakerMask, DeviceKey key);
int TVXAPI StopTestSound(void);
int TVXAPI CloseTestSound(void);
int TVXAPI ShowAsioPanel(GUID asioClsid);
int TVXAPI RunListen2Device(DeviceKey captureKey);
int TVXAPI StopListen2Device(DeviceKey captureKey);

typedef int(TVXAPI* PFN_QuorlinInit)(void);
typedef int(TVXAPI* PFN_QuorlinInitWithGUID)(GUID);
typedef int(TVXAPI* PFN_QuorlinUnInit)(void);
typedef int(TVXAPI* PFN_CreateDeviceList)(void);
typedef int(TVXAPI* PFN_GetDeviceCount)(int, int*);
typedef int(TVXAPI* PFN_GetDeviceById)(int, int, DeviceKey*);
typedef int(TVXAPI* PFN_PropertyControl)(DeviceKey, const wchar_t*, void**, void**, int);
typedef int(TVXAPI* PFN_RegisterCallbackFunction)(TvxEventCallback, void*);
typedef int(TVXAPI* PFN_PlayTestSound)(const wchar_t*, DWORD, DeviceKey);
typedef int(TVXAPI* PFN_StopTestSound)(void);
typedef int(TVXAPI* PFN_CloseTestSound)(void);
typedef int(TVXAPI* PFN_ShowAsioPanel)(GUID);
typedef int(TVXAPI* PFN_RunListen2Device)(DeviceKey);
typedef int(TVXAPI* PFN_StopListen2Device)(DeviceKey);

/* ---- Test control (harness only) ------------------------------------------------------- */

/* Which export a call-log record is about. */
enum {
    TVX_CALL_QUORLIN_INIT = 1,
    TVX_CALL_QUORLIN_INIT_WITH_GUID,
    TVX_CALL_QUORLIN_UNINIT,
    TVX_CALL_CREATE_DEVICE_LIST,
    TVX_CALL_GET_DEVICE_COUNT,
    TVX_CALL_GET_DEVICE_BY_ID,
    TVX_CALL_PROPERTY_CONTROL,
    TVX_CALL_REGISTER_CALLBACK,
    TVX_CALL_PLAY_TEST_SOUND,
    TVX_CALL_STOP_TEST_SOUND,
    TVX_CALL_CLOSE_TEST_SOUND,
    TVX_CALL_SHOW_ASIO_PANEL,
    TVX_CALL_RUN_LISTEN,
    TVX_CALL_STOP_LISTEN
};

#define TVX_LOG_NAME_CHARS 128
#define TVX_LOG_VALUE_BYTES 128
#define TVX_LOG_PARAM_BYTES 16

/* One call of an export as the library saw it. */
typedef struct TvxCallRecord {
    int Function; /* TVX_CALL_* */
    int Result;
    DeviceKey Key;                    /* PropertyControl, PlayTestSound, listen calls */
    int Set;                          /* PropertyControl: the set flag */
    int ValuePassed;                  /* PropertyControl: a value buffer was passed */
    int ParamPassed;                  /* PropertyControl: a parameter buffer was passed */
    int Arg1;                         /* data flow (GetDeviceCount/ById), speaker mask (PlayTestSound) */
    int Arg2;                         /* index (GetDeviceById), count returned (GetDeviceCount) */
    GUID Guid;                        /* QuorlinInitWithGUID, ShowAsioPanel */
    wchar_t Name[TVX_LOG_NAME_CHARS]; /* property name or wave path, cut and terminated */
    /* PropertyControl: set - the value bytes received; get - the bytes written back. */
    unsigned char Value[TVX_LOG_VALUE_BYTES];
    /* PropertyControl: the parameter bytes received (a get may hand over stale bytes). */
    unsigned char Param[TVX_LOG_PARAM_BYTES];
} TvxCallRecord;

/* Replaces the model by a scenario given as text (NULL: the built-in default). Written values
 * persist in valuesPath when it is not NULL (and are read back from it first). Clears the call
 * log and the injected failures. 0, or the 1-based number of the first bad line. */
int TVXAPI TarvexTestLoadScenario(const wchar_t* scenarioText, const wchar_t* valuesPath);
/* Forgets the model: the next QuorlinInit loads the scenario file or the default again. */
void TVXAPI TarvexTestReset(void);

/* Calls of `function` (a TVX_CALL_*) on property `name` (NULL: any) of endpoint `deviceNumber`
 * (-1: any) return `result`, `count` times (-1: until cleared). Gets and sets alike unless
 * `set` is 0 (gets) or 1 (sets); -1 matches both. */
void TVXAPI TarvexTestInjectFailure(int function, const wchar_t* name, int deviceNumber, int set, int result,
                                    int count);
void TVXAPI TarvexTestClearFailures(void);

int TVXAPI TarvexTestGetCallCount(void);
int TVXAPI TarvexTestGetCall(int index, TvxCallRecord* record); /* 0 or TVX_E_BAD_PARAMETER */
void TVXAPI TarvexTestClearCallLog(void);

/* Plugs or unplugs an endpoint (new state 1, 2, 4 or 8) and raises the device event with
 * the state as kind. */
int TVXAPI TarvexTestSetEndpointState(int deviceNumber, int state);
/* Changes a value "from outside" (another program, the hardware) and raises the event a
 * change of that property brings. valueText: decimal text, or comma-separated integers for
 * records. param: channel or role for properties that take one, else ignored. */
int TVXAPI TarvexTestSetValue(int deviceNumber, const wchar_t* name, int param, const wchar_t* valueText);
/* Reads a value without going through (or logging) PropertyControl: the text a get returns,
 * records as comma-separated integers. The four virtual-surround effect keys the panel maps
 * ("EnableVirtualSurroundEffect", ...) may be named directly here and in TarvexTestSetValue. */
int TVXAPI TarvexTestGetValue(int deviceNumber, const wchar_t* name, int param, wchar_t* text, int textChars);
/* Raises any event on the library thread; deviceNumber -1 passes a zeroed key. */
int TVXAPI TarvexTestRaiseEvent(int deviceNumber, int eventType, unsigned int eventKind);
/* Waits until every queued event (timers included) has been delivered. */
int TVXAPI TarvexTestWaitIdle(DWORD timeoutMs);

/* Test-sound length: milliseconds, or -1 to take it from the wave file. */
void TVXAPI TarvexTestSetTestSoundDuration(int milliseconds);
int TVXAPI TarvexTestIsTestSoundPlaying(void);
int TVXAPI TarvexTestIsListening(int deviceNumber);
/* Windows of ASIO panels currently open. */
int TVXAPI TarvexTestGetAsioPanelCount(void);

#ifdef __cplusplus
}

/* Binds an export by name to its PFN_* type; nullptr when the module lacks it. (FARPROC
 * goes through void* so the conversion does not trip -Wcast-function-type.) */
template <typename Function>
inline Function TarvexBind(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
#endif

#endif /* TARVEX_H */
