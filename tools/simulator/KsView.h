// Prints what the audio engine sees of the driver: filters, pins, nodes, connections, formats.
#pragma once
#include <AudioEngineClient.h>

#include <functional>
#include <string>

std::string Narrow(const std::u16string& text);

// One entry of a pin's data-range list, as a walk over the list meets it: an audio range, the
// attribute list that follows a range announcing one, or another range.
struct PinRangeEntry {
    enum Kind { Audio, Attributes, Other } kind;
    KSDATARANGE range;        // the entry's first bytes as a range
    KSDATARANGE_AUDIO audio;  // Audio
    ULONG attributeCount;     // Attributes
};

// Walks the data ranges a pin offers, entry by entry; nothing when they cannot be read.
void ForEachPinRange(audioengine::Filter& filter, ULONG pin, const std::function<void(const PinRangeEntry&)>& visit);
void PrintKsView();
