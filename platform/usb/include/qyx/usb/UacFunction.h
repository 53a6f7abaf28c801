// The audio function of a virtual USB Audio Class 1.0 or 2.0 device: answers the class requests
// of its entities (feature units, selectors, mixers, terminals, clock sources), the endpoint and
// interface requests, and the vendor terminal requests of the Class 1.0 family. Values persist in
// the function as in real hardware. It also sets the formats of the streaming endpoints when an
// alternate setting is selected.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "qyx/usb/UacDescriptors.h"
#include "qyx/usb/VirtualUsbDevice.h"

namespace qyx::usb {

class UacFunction : public ControlHandler, public std::enable_shared_from_this<UacFunction> {
public:
    // Parses the audio interfaces of the device's configuration and registers with the device.
    static std::shared_ptr<UacFunction> Attach(VirtualUsbDevice& device);

    uint8_t Version() const { return version_; }  // 1 or 2
    uint8_t ControlInterface() const { return acInterface_; }

    struct Entity {
        uint8_t subtype = 0;
        uint8_t id = 0;
        Bytes descriptor;
    };
    const Entity* FindEntity(uint8_t id) const;

    // Control values as the raw bytes on the wire.
    Bytes Value(uint8_t entity, uint8_t selector, uint8_t channel) const;
    int32_t SignedValue(uint8_t entity, uint8_t selector, uint8_t channel) const;
    void SetValue(uint8_t entity, uint8_t selector, uint8_t channel, Bytes value);
    void SetRange(uint8_t entity, uint8_t selector, int32_t min, int32_t max, int32_t res);

    // Extension block read through MEM: bitmaps per entry, master first (16-bit in 1.0, 32-bit in 2.0).
    void SetExtensionBlock(uint8_t unitId, const std::vector<uint32_t>& bitmaps);
    void SetExtensionBlockBytes(uint8_t unitId, Bytes block);

    // Terminals: jack descriptions {channel mapping, configuration word}, connection and types.
    struct Jack {
        uint32_t channelMapping;
        uint32_t configuration;
    };
    void SetJacks(uint8_t terminalId, std::vector<Jack> jacks, uint8_t nrChannels, uint32_t connectedMask);
    void SetConnected(uint8_t terminalId, uint32_t connectedMask);
    void SetTerminalTypes(uint8_t terminalId, std::vector<uint16_t> types, uint16_t current);
    uint16_t CurrentTerminalType(uint8_t terminalId) const;

    // Class 2.0 clock source: sub-ranges {min, max, res}; discrete rates have min = max, res = 0.
    void SetClockRates(uint8_t clockId, const std::vector<uint32_t>& rates);
    void SetClockRanges(uint8_t clockId, std::vector<std::array<uint32_t, 3>> ranges);
    uint32_t ClockRate(uint8_t clockId) const;
    void SetClockValid(uint8_t clockId, bool valid);
    // Class 2.0 valid alternate settings of a streaming interface (all are valid by default).
    void SetValidAltSettings(uint8_t interfaceNumber, std::vector<uint8_t> alternates);

    // Class 1.0 sampling frequency of an endpoint (last SET_CUR, else the first rate).
    uint32_t EndpointRate(uint8_t address) const;
    // Sets the rate as chip hardware does on its own (RAVX codec register), whatever the
    // descriptors offer.
    void ForceEndpointRate(uint8_t address, uint32_t rate);

    RequestOutcome Handle(const SetupPacket& setup, Bytes& data) override;

private:
    explicit UacFunction(VirtualUsbDevice& device);
    void Parse();
    void OnInterfaceSelected(uint8_t interfaceNumber, uint8_t alternate);
    void ApplyFormats();

    RequestOutcome Feature(const SetupPacket& s, const Entity& e, Bytes& data);
    RequestOutcome Selector(const SetupPacket& s, const Entity& e, Bytes& data);
    RequestOutcome Mixer(const SetupPacket& s, const Entity& e, Bytes& data);
    RequestOutcome Terminal(const SetupPacket& s, const Entity& e, Bytes& data);
    RequestOutcome Clock(const SetupPacket& s, const Entity& e, Bytes& data);
    RequestOutcome StreamingInterface(const SetupPacket& s, Bytes& data);
    RequestOutcome EndpointRequest(const SetupPacket& s, Bytes& data);
    RequestOutcome Memory(const SetupPacket& s, uint8_t unitId, Bytes& data);
    RequestOutcome Ranged(const SetupPacket& s, uint8_t entity, uint8_t selector, uint8_t channel, size_t size,
                          Bytes& data);

    bool FeatureHasControl(const Entity& e, uint8_t selector, uint8_t channel, bool write) const;
    size_t ValueSize(uint8_t selector) const;
    static uint32_t Key(uint8_t entity, uint8_t selector, uint8_t channel)
    {
        return (uint32_t(entity) << 16) | (uint32_t(selector) << 8) | channel;
    }

    struct Range {
        int32_t min, max, res;
    };
    struct TerminalState {
        std::vector<Jack> jacks;
        uint8_t nrChannels = 0;
        uint32_t connected = 0;
        bool hasJacks = false;
        std::vector<uint16_t> types;
        uint16_t currentType = 0;
    };
    struct ClockState {
        std::vector<std::array<uint32_t, 3>> ranges;
        uint32_t current = 48000;
        bool valid = true;
    };
    struct StreamAlt {
        uint8_t interfaceNumber = 0, alternate = 0;
        uint8_t terminalLink = 0;
        uint8_t channels = 0, subslot = 0, bits = 0;
        std::vector<uint32_t> rates;  // 1.0: discrete rates, or {lower, upper} when continuous
        bool continuous = false;
        std::vector<std::pair<uint8_t, uint8_t>> endpoints;  // address, bInterval
    };

    VirtualUsbDevice& device_;
    uint8_t version_ = 1;
    uint8_t acInterface_ = 0;
    std::map<uint8_t, Entity> entities_;
    std::map<uint32_t, Bytes> values_;
    std::map<uint32_t, Range> ranges_;
    std::map<uint8_t, Bytes> extensionBlocks_;
    std::map<uint8_t, TerminalState> terminals_;
    std::map<uint8_t, ClockState> clocks_;
    std::map<uint8_t, std::vector<uint8_t>> validAlternates_;
    std::map<uint8_t, uint32_t> endpointRates_;
    std::vector<StreamAlt> streamAlts_;
    std::vector<uint8_t> dsdInterfaces_;
};

}  // namespace qyx::usb
