/*
 * Prints the kernel-streaming view the audio engine has of the driver, for the topology, render
 * and capture categories in turn. For each subdevice it opens the filter and prints its
 * categories, then every pin with direction, communication, category and data ranges, then nodes
 * and connections. GUIDs are shown through a fixed name table. ForEachPinRange walks a pin's
 * data-range list, a KSMULTIPLE_ITEM header followed by 8-byte-aligned entries, and tells audio
 * ranges, attribute lists and other ranges apart. Narrow turns UTF-16 names into ASCII for
 * printing.
 */
#include "KsView.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "MiniportGuids.h"

namespace {

// Readable names for category and node-type GUIDs. Name searches the table in order and returns
// the first match.
const std::pair<const GUID*, const char*> kNames[] = {
    {&KSCATEGORY_AUDIO, "audio"},
    {&KSCATEGORY_TOPOLOGY, "topology"},
    {&KSCATEGORY_RENDER, "render"},
    {&KSCATEGORY_CAPTURE, "capture"},
    {&KSCATEGORY_REALTIME, "realtime"},
    {&KSNODETYPE_SPEAKER, "speaker"},
    {&KSNODETYPE_HEADPHONES, "headphones"},
    {&KSNODETYPE_HEADSET, "headset"},
    {&KSNODETYPE_MICROPHONE, "microphone"},
    {&KSNODETYPE_LINE_CONNECTOR, "line"},
    {&KSNODETYPE_SPDIF_INTERFACE, "S/PDIF"},
    {&KSNODETYPE_ANALOG_CONNECTOR, "analog connector"},
    {&KSNODETYPE_DAC, "DAC"},
    {&KSNODETYPE_ADC, "ADC"},
    {&KSNODETYPE_MUX, "mux"},
    {&KSNODETYPE_SUM, "sum"},
    {&KSNODETYPE_MUTE, "mute"},
    {&KSNODETYPE_VOLUME, "volume"},
    {&KSNODETYPE_TONE, "tone"},
    {&KSNODETYPE_AGC, "AGC"},
    {&KSNODETYPE_LOUDNESS, "loudness"},
    {&KSNODETYPE_DEV_SPECIFIC, "device-specific"},
};

std::string Name(const GUID& guid)
{
    for (const auto& entry : kNames) {
        if (*entry.first == guid) {
            return entry.second;
        }
    }
    char text[40];
    // An unknown GUID shows only its first three fields. An all-zero GUID, such as a pin category
    // that could not be read, prints as {00000000-0000-0000-...}.
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-...}", unsigned(guid.Data1), guid.Data2, guid.Data3);
    return text;
}

// KSFILTER_NODE as a connection end means a pin of the filter itself rather than of a node.
std::string Node(ULONG node) { return node == KSFILTER_NODE ? "filter" : "node " + std::to_string(node); }

void PrintRanges(audioengine::Filter& filter, ULONG pin)
{
    ForEachPinRange(filter, pin, [](const PinRangeEntry& entry) {
        switch (entry.kind) {
            case PinRangeEntry::Attributes:
                // An attribute list belongs to the range printed just before it, hence the deeper
                // indent.
                std::printf("        + %u attribute(s): signal-processing mode\n", unsigned(entry.attributeCount));
                break;
            case PinRangeEntry::Audio:
                std::printf("      range: up to %u channels, %u-%u bits, %u-%u Hz\n",
                            unsigned(entry.audio.MaximumChannels), unsigned(entry.audio.MinimumBitsPerSample),
                            unsigned(entry.audio.MaximumBitsPerSample), unsigned(entry.audio.MinimumSampleFrequency),
                            unsigned(entry.audio.MaximumSampleFrequency));
                break;
            case PinRangeEntry::Other:
                std::printf("      range: %s\n",
                            IsEqualGUID(entry.range.SubFormat, KSDATAFORMAT_SUBTYPE_ANALOG) ? "analog" : "other");
                break;
        }
    });
}

void PrintFilter(const pcmodel::SubdeviceInfo& info)
{
    std::unique_ptr<audioengine::Filter> filter;
    // A filter that fails to open is still listed, so every subdevice of the group appears.
    if (!NT_SUCCESS(audioengine::Filter::Open(info, &filter))) {
        std::printf("  %s: cannot open\n", Narrow(info.name).c_str());
        return;
    }
    std::vector<GUID> categories;
    filter->Categories(&categories);
    std::string list;
    for (const GUID& c : categories) {
        list += (list.empty() ? "" : ", ") + Name(c);
    }
    std::printf("  filter %s [%s]\n", Narrow(info.name).c_str(), list.c_str());
    ULONG pins = 0;
    filter->PinCount(&pins);
    for (ULONG p = 0; p < pins; ++p) {
        // The query results are not checked, so these defaults are what gets printed for any pin
        // whose query fails.
        KSPIN_DATAFLOW flow = KSPIN_DATAFLOW_IN;
        KSPIN_COMMUNICATION communication = KSPIN_COMMUNICATION_NONE;
        GUID category = {};
        filter->PinDataFlow(p, &flow);
        filter->PinCommunication(p, &communication);
        filter->PinCategory(p, &category);
        std::printf("    pin %u: %s, %s, %s\n", unsigned(p), flow == KSPIN_DATAFLOW_IN ? "in" : "out",
                    communication == KSPIN_COMMUNICATION_SINK ? "streaming" : "bridge", Name(category).c_str());
        PrintRanges(*filter, p);
    }
    std::vector<GUID> nodes;
    filter->Nodes(&nodes);
    for (size_t n = 0; n < nodes.size(); ++n) {
        std::printf("    node %zu: %s\n", n, Name(nodes[n]).c_str());
    }
    std::vector<KSTOPOLOGY_CONNECTION> connections;
    filter->Connections(&connections);
    for (const auto& c : connections) {
        std::printf("    connection: %s pin %u -> %s pin %u\n", Node(c.FromNode).c_str(), unsigned(c.FromNodePin),
                    Node(c.ToNode).c_str(), unsigned(c.ToNodePin));
    }
}

}  // namespace

void ForEachPinRange(audioengine::Filter& filter, ULONG pin, const std::function<void(const PinRangeEntry&)>& visit)
{
    std::vector<UCHAR> ranges;
    // A list shorter than its own header, or one that cannot be read, yields no entries at all.
    if (!NT_SUCCESS(filter.PinDataRanges(pin, &ranges)) || ranges.size() < sizeof(KSMULTIPLE_ITEM)) {
        return;
    }
    KSMULTIPLE_ITEM header;
    // Copying out with memcpy avoids reading the structures through unaligned pointers into the
    // byte vector.
    std::memcpy(&header, ranges.data(), sizeof(header));
    size_t at = sizeof(header);
    bool attributes = false;
    // The walk stops at the header's count or when a whole KSDATARANGE no longer fits, whichever
    // comes first.
    for (ULONG i = 0; i < header.Count && at + sizeof(KSDATARANGE) <= ranges.size(); ++i) {
        PinRangeEntry entry = {};
        std::memcpy(&entry.range, ranges.data() + at, sizeof(entry.range));
        ULONG size = entry.range.FormatSize;
        // A range with KSDATARANGE_ATTRIBUTES is followed by a KSMULTIPLE_ITEM attribute list. Its
        // Size, not FormatSize, gives the step to the next entry.
        if (attributes) {
            KSMULTIPLE_ITEM list;
            std::memcpy(&list, ranges.data() + at, sizeof(list));
            entry.kind = PinRangeEntry::Attributes;
            entry.attributeCount = list.Count;
            size = list.Size;
            attributes = false;
        } else if (size >= sizeof(KSDATARANGE_AUDIO) && at + sizeof(KSDATARANGE_AUDIO) <= ranges.size()) {
            entry.kind = PinRangeEntry::Audio;
            std::memcpy(&entry.audio, ranges.data() + at, sizeof(entry.audio));
            attributes = (entry.range.Flags & KSDATARANGE_ATTRIBUTES) != 0;
        } else {
            entry.kind = PinRangeEntry::Other;
        }
        visit(entry);
        // A zero size would hold the walk on one entry.
        if (size == 0) {
            break;
        }
        // Entries start on 8-byte boundaries, so the step rounds up: a size of 20 advances 24, a
        // size of 64 advances 64.
        at += (size_t{size} + 7) & ~size_t{7};
    }
}

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        // Non-ASCII UTF-16 units, surrogate halves included, each become one '?'.
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

void PrintKsView()
{
    // Only these three categories are listed; a filter registered in more than one of them is
    // printed under each.
    const std::pair<const GUID*, const char*> groups[] = {
        {&KSCATEGORY_TOPOLOGY, "topology"}, {&KSCATEGORY_RENDER, "render"}, {&KSCATEGORY_CAPTURE, "capture"}};
    for (const auto& group : groups) {
        std::printf("%s filters:\n", group.second);
        for (const auto& info : audioengine::Subdevices(*group.first)) {
            PrintFilter(info);
        }
    }
}
