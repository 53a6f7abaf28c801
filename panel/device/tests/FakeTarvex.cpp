/*
 * Implements the library's exported functions as plain functions that act on the FakeTarvex object
 * currently alive, reached through g_fake, which its constructor sets and its destructor clears.
 * Exports hands these functions to CDriverInstance, so a test runs the real driver code without
 * loading the DLL. Each function records what it was asked (counters, GUID lists, FakeCall
 * entries) and answers from fields the test fills in beforehand: endpoints, values, formats,
 * refused writes and result codes. Every export dereferences g_fake, so a driver must not call in
 * once the FakeTarvex is gone. OpenDriver and UseFiveEndpointProduct give tests a refreshed driver
 * and a ready endpoint layout.
 */
#include "devicetest/FakeTarvex.h"

#include <cstring>

namespace {

// A second live FakeTarvex would overwrite this, and destroying either one sets it to null.
FakeTarvex* g_fake = nullptr;

// Keeps the order of endpoints, so device indexes count within one flow; the pointers stay valid
// only while endpoints is not resized.
std::vector<const FakeEndpoint*> OfFlow(int flow)
{
    std::vector<const FakeEndpoint*> list;
    for (const FakeEndpoint& e : g_fake->endpoints) {
        if (e.key.DataFlow == flow) {
            list.push_back(&e);
        }
    }
    return list;
}

int WINAPI FakeInit()
{
    ++g_fake->plainInits;
    return 0;
}
int WINAPI FakeInitWithGuid(GUID id)
{
    g_fake->initGuids.push_back(id);
    return 0;
}
int WINAPI FakeUnInit()
{
    ++g_fake->unInits;
    return 0;
}
int WINAPI FakeCreateDeviceList() { return g_fake->createListResult; }
int WINAPI FakeGetDeviceCount(int flow, int* count)
{
    *count = static_cast<int>(OfFlow(flow).size());
    return 0;
}
int WINAPI FakeGetDeviceById(int flow, int index, DeviceKey* key)
{
    const auto list = OfFlow(flow);
    // An index outside the flow's list gives 203, the same code as an unknown device. With
    // UseFiveEndpointProduct, flow 0 holds devices 0, 1 and 4, so index 2 gives device 4 and index
    // 3 gives 203.
    if (index < 0 || index >= static_cast<int>(list.size())) {
        return 203;
    }
    *key = list[static_cast<size_t>(index)]->key;
    return 0;
}

// Matches on DeviceNumber alone; type, flow and state are ignored and the first match wins.
const FakeEndpoint* Find(const DeviceKey& key)
{
    for (const FakeEndpoint& e : g_fake->endpoints) {
        if (e.key.DeviceNumber == key.DeviceNumber) {
            return &e;
        }
    }
    return nullptr;
}

void WriteText(void** value, const std::wstring& text)
{
    auto* buffer = static_cast<wchar_t*>(*value);
    // Fills 512 characters with no terminator, so tests can check that the driver bounds its
    // reading of reply text.
    if (g_fake->rawUnterminatedText) {
        for (int i = 0; i < 512; ++i) {
            buffer[i] = L'7';
        }
        return;
    }
    // Copies at most 511 characters and zero-pads shorter text, so the caller's buffer must hold
    // at least 512.
    wcsncpy(buffer, text.c_str(), 511);
}

int WINAPI FakePropertyControl(DeviceKey key, const wchar_t* name, void** value, void** param, int set)
{
    // The call is logged before any check, so calls for unknown devices or refused writes still
    // appear in calls. Up to 16 bytes of param, and of value on a set, are copied, so those
    // buffers must be at least that large.
    FakeCall call{name, set, key.DeviceNumber, {}, {}};
    if (param != nullptr) {
        call.param.assign(static_cast<BYTE*>(*param), static_cast<BYTE*>(*param) + 16);
    }
    if (value != nullptr && set) {
        call.value.assign(static_cast<BYTE*>(*value), static_cast<BYTE*>(*value) + 16);
    }
    g_fake->calls.push_back(call);
    const FakeEndpoint* endpoint = Find(key);
    if (endpoint == nullptr) {
        return 203;
    }
    const std::wstring property = name;
    if (set) {
        // A refused name returns 205 and stores nothing.
        if (g_fake->refusedWrites.count(property) != 0) {
            return 205;
        }
        // Only the first 4 bytes are kept, as a decimal int, so an int 1 is stored as "1".
        INT32 number = 0;
        if (value != nullptr) {
            memcpy(&number, *value, 4);
        }
        g_fake->values[{key.DeviceNumber, property}] = std::to_wstring(number);
        return 0;
    }
    // Device ID and feature text come from the endpoint itself, not from the values map.
    if (property == L"GetDeviceID") {
        WriteText(value, endpoint->id);
        return 0;
    }
    if (property == L"GetSupportFeature") {
        WriteText(value, endpoint->features);
        return 0;
    }
    if (property == L"IsSupportFormat") {
        UINT16 channels, bits;
        UINT32 rate;
        // The parameter is read as 2 bytes of channels, 2 of bits and 4 of rate; 2, 16, 48000
        // answers "1" only if {2, 16, 48000} is in formats.
        memcpy(&channels, *param, 2);
        memcpy(&bits, static_cast<BYTE*>(*param) + 2, 2);
        memcpy(&rate, static_cast<BYTE*>(*param) + 4, 4);
        WriteText(value, g_fake->formats.count({channels, bits, static_cast<int>(rate)}) ? L"1" : L"0");
        return 0;
    }
    // The parameter buffer is overwritten before the value lookup, so a read can fill it even when
    // it then returns 206.
    if (property == L"VirtualSurroundEffectControl" && !g_fake->effectParameterReply.empty()) {
        memcpy(*param, g_fake->effectParameterReply.data(), g_fake->effectParameterReply.size());
    }
    const auto found = g_fake->values.find({key.DeviceNumber, property});
    // A property never written gives 206.
    if (found == g_fake->values.end()) {
        return 206;
    }
    WriteText(value, found->second);
    return 0;
}

int WINAPI FakeRegister(TvxEventCallback callback, void*)
{
    g_fake->registeredCallback = callback;
    return g_fake->registerResult;
}
int WINAPI FakePlay(const wchar_t* path, DWORD mask, DeviceKey)
{
    g_fake->lastSpeakerMask = mask;
    // A null path is recorded as an empty string.
    g_fake->playedSounds.push_back(path != nullptr ? path : L"");
    return g_fake->playResult;
}
int WINAPI FakeStop()
{
    // A test can hold StopTestSound on this event until it signals it, to observe the driver while
    // a stop is still running.
    if (g_fake->stopGate != nullptr) WaitForSingleObject(g_fake->stopGate, INFINITE);
    ++g_fake->soundStops;
    return 0;
}
int WINAPI FakeClose()
{
    ++g_fake->soundCloses;
    return 0;
}
int WINAPI FakeShowAsio(GUID id)
{
    g_fake->asioPanels.push_back(id);
    return 0;
}
int WINAPI FakeRunListen(DeviceKey)
{
    ++g_fake->listenRuns;
    return 0;
}
int WINAPI FakeStopListen(DeviceKey)
{
    ++g_fake->listenStops;
    return g_fake->stopListenResult;
}

}  // namespace

FakeTarvex::FakeTarvex() { g_fake = this; }

FakeTarvex::~FakeTarvex() { g_fake = nullptr; }

TarvexExports FakeTarvex::Exports() const
{
    TarvexExports e;
    e.QuorlinInit = FakeInit;
    e.QuorlinInitWithGUID = FakeInitWithGuid;
    e.QuorlinUnInit = FakeUnInit;
    e.CreateDeviceList = FakeCreateDeviceList;
    e.GetDeviceCount = FakeGetDeviceCount;
    e.GetDeviceById = FakeGetDeviceById;
    e.PropertyControl = FakePropertyControl;
    e.RegisterCallbackFunction = FakeRegister;
    e.PlayTestSound = FakePlay;
    e.StopTestSound = FakeStop;
    e.CloseTestSound = FakeClose;
    e.ShowAsioPanel = FakeShowAsio;
    e.RunListen2Device = FakeRunListen;
    e.StopListen2Device = FakeStopListen;
    return e;
}

int FakeTarvex::Count(const std::wstring& name, int set) const
{
    int n = 0;
    for (const FakeCall& c : calls) {
        // The comparison gives 0 or 1, so each call matching both name and set flag adds one.
        n += c.name == name && c.set == set;
    }
    return n;
}

FakeEndpoint MakeEndpoint(int number, int type, int flow, int state)
{
    FakeEndpoint e;
    e.key = DeviceKey{number, type, flow, state};
    return e;
}

DriverInstanceHost HostIn(const std::wstring& folder)
{
    DriverInstanceHost host;
    host.applicationFolder = folder;
    host.dataFolder = folder;
    return host;
}

// Hands back a driver that has already listed its devices; the caller owns it and must Release it.
CDriverInstance* FakeTarvex::OpenDriver(const DriverInstanceHost& host) const
{
    auto* driver = new CDriverInstance(host, Exports());
    driver->RefreshDeviceList();
    return driver;
}

void FakeTarvex::UseFiveEndpointProduct()
{
    // Devices 0, 1 and 4 have flow 0, and devices 2 and 3 have flow 1; devices 0 and 3 carry
    // DefaultDeviceControl set to "1".
    endpoints = {MakeEndpoint(0, 1, 0, 1), MakeEndpoint(1, 7, 0, 1), MakeEndpoint(2, 4, 1, 1), MakeEndpoint(3, 2, 1, 1),
                 MakeEndpoint(4, 9, 0, 1)};
    endpoints[4].features = L"1,,2";  // fewer than 7 pieces: not listed
    values[{0, L"DefaultDeviceControl"}] = L"1";
    values[{3, L"DefaultDeviceControl"}] = L"1";
}
