#pragma once
// One loaded profile: its parsed file and the values it would compare.
#include <cstdint>
#include <map>
#include <string>

#include "base/XmlObject.h"

struct ProfileValue {
    int kind = 0;       // the key's value kind; 0 for a key that no row has
    std::wstring text;  // the "Value" attribute as written in the file
    int relevant = 1;   // 0 when the profile turns the value's switch off
};

struct ProfileRecord {
    explicit ProfileRecord(IXmlObject* parsed) : tree(parsed) {}
    ~ProfileRecord()
    {
        if (tree != nullptr) tree->Release();
    }
    ProfileRecord(const ProfileRecord&) = delete;
    ProfileRecord& operator=(const ProfileRecord&) = delete;

    IXmlObject* tree;
    // "<endpoint name>.<property key>" -> value
    std::map<std::wstring, ProfileValue> values;
    int applicable = 1;
    uint32_t endpointMask = 0;  // endpoint bits of the profile's "Endpoint" elements
    int shown = 1;              // the button is shown for the current default render endpoint
};
