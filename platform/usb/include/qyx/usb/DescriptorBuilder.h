// Builds descriptor sets for virtual USB devices: the device descriptor, one configuration
// (interfaces, endpoints, class-specific blocks) and string descriptors.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace qyx::usb {

using Bytes = std::vector<uint8_t>;

// What a device answers to GET_DESCRIPTOR: raw bytes, so sets of real products plug in unchanged.
struct DescriptorSet {
    Bytes device;         // 18 bytes
    Bytes configuration;  // wTotalLength bytes
    static uint32_t StringKey(uint8_t index, uint16_t languageId) { return (uint32_t(index) << 16) | languageId; }
    std::map<uint32_t, Bytes> strings;  // StringKey -> the string descriptor

    void SetString(uint8_t index, const std::u16string& text, uint16_t languageId = 0x0409);
    void SetStringBytes(uint8_t index, Bytes descriptor, uint16_t languageId = 0x0409);
    const Bytes* FindString(uint8_t index, uint16_t languageId) const;

    // Raw file: the device descriptor, the whole configuration (wTotalLength), then string
    // descriptors numbered from index 0 (the language list). Returns false on a malformed file.
    static bool Parse(const Bytes& raw, DescriptorSet& out, std::string* error = nullptr);
    static bool LoadFile(const std::string& path, DescriptorSet& out, std::string* error = nullptr);
};

// Little-endian byte helpers.
void PutU16(Bytes& b, uint16_t v);
void PutU24(Bytes& b, uint32_t v);
void PutU32(Bytes& b, uint32_t v);
uint16_t GetU16(const uint8_t* p);
uint32_t GetU24(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);
Bytes StringDescriptor(const std::u16string& text);

class DescriptorBuilder {
public:
    DescriptorBuilder& Device(uint16_t vendorId, uint16_t productId, uint16_t bcdUsb = 0x0200,
                              uint8_t iManufacturer = 1, uint8_t iProduct = 2, uint8_t iSerial = 0);
    DescriptorBuilder& Configuration(uint8_t bmAttributes = 0x80, uint8_t maxPower = 50);
    // bNumEndpoints is counted from the endpoints that follow.
    DescriptorBuilder& Interface(uint8_t number, uint8_t alternate, uint8_t cls, uint8_t subClass, uint8_t protocol,
                                 uint8_t iInterface = 0);
    DescriptorBuilder& Endpoint(uint8_t address, uint8_t attributes, uint16_t maxPacketSize, uint8_t interval);
    // Any descriptor given without its bLength (it is prepended).
    DescriptorBuilder& Raw(uint8_t type, std::initializer_list<uint8_t> body);
    DescriptorBuilder& Raw(uint8_t type, const Bytes& body);
    DescriptorBuilder& Append(const Bytes& wholeDescriptors);
    DescriptorBuilder& String(uint8_t index, const std::u16string& text);

    // Fixes wTotalLength, bNumInterfaces and the endpoint counts.
    DescriptorSet Build() const;
    size_t ConfigurationSize() const { return config_.size(); }

private:
    Bytes device_;
    Bytes config_;
    std::map<uint8_t, std::u16string> strings_;
};

}  // namespace qyx::usb
