// An in-process stand-in for the configuration library's exports: endpoints with their
// identity and feature texts, property values as the library's text, a call log and
// refused writes. One instance at a time (the exports are plain functions).
#pragma once

#include "device/DriverInstance.h"

#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

struct FakeEndpoint {
    DeviceKey key;
    std::wstring id = L"usb\\vid_1a2b&pid_3c4d";
    std::wstring features = L"4294967295,0,0,0,4294967295,0,3";
};

// An endpoint of that number, endpoint type, data flow and state, with the default identity and
// feature text.
FakeEndpoint MakeEndpoint(int number, int type, int flow, int state);

// A driver-access host whose application and data folders are the test's folder.
DriverInstanceHost HostIn(const std::wstring& folder);

struct FakeCall {
    std::wstring name;
    int set;
    int device;
    std::vector<BYTE> param;  // the first 16 parameter bytes, when a parameter was passed
    std::vector<BYTE> value;  // the first 16 value bytes, when a value was passed
};

class FakeTarvex {
public:
    FakeTarvex();
    ~FakeTarvex();

    TarvexExports Exports() const;
    // A driver-access object on these exports with the host, its device list read.
    CDriverInstance* OpenDriver(const DriverInstanceHost& host) const;
    // The product most device tests start from: speakers and a microphone, both default,
    // headphones, an S/PDIF input, and an HDMI output whose feature text is too short to list.
    void UseFiveEndpointProduct();

    std::vector<FakeEndpoint> endpoints;
    int createListResult = 0;  // what "CreateDeviceList" answers
    TvxEventCallback registeredCallback = nullptr;
    int registerResult = 0;  // what "RegisterCallbackFunction" answers
    // (device number, property name) -> the text a read returns; a missing key fails.
    std::map<std::pair<int, std::wstring>, std::wstring> values;
    std::set<std::wstring> refusedWrites;
    // Channel counts supported as "IsSupportFormat" {channels, bits, rate}.
    std::set<std::tuple<int, int, int>> formats;
    std::vector<FakeCall> calls;
    std::vector<BYTE> effectParameterReply;  // left in the parameter buffer of a mapped read
    bool rawUnterminatedText = false;        // fill all 1024 bytes of a text read
    int listenStops = 0;
    int stopListenResult = 0;  // what a listen stop answers
    int listenRuns = 0;
    DWORD lastSpeakerMask = 0;
    int playResult = 0;  // what "PlayTestSound" answers
    std::vector<GUID> asioPanels;
    // The interface classes the library was initialised with; plain initialisations and
    // uninitialisations counted.
    std::vector<GUID> initGuids;
    int plainInits = 0;
    int unInits = 0;
    // Test sounds started, by path; stops and closes counted; a stop waits for the gate when set.
    std::vector<std::wstring> playedSounds;
    int soundStops = 0;
    int soundCloses = 0;
    HANDLE stopGate = nullptr;

    int Count(const std::wstring& name, int set) const;
};
