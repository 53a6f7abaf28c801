/*
 * Builds and reads USB descriptors as little-endian byte vectors. DescriptorSet holds an 18-byte
 * device descriptor, one configuration blob and string descriptors keyed by index and language.
 * Parse and LoadFile fill it from a flat image laid out as device, then configuration, then
 * strings in index order. DescriptorBuilder appends interface, endpoint and class-specific
 * descriptors to the configuration in call order. Build then fills in the totals and counts and
 * adds the language list. Configuration must be called before anything that appends, because it
 * resets the blob and Build expects the 9-byte header at offset 0.
 */
#include "qyx/usb/DescriptorBuilder.h"

#include <fstream>
#include <iterator>
#include <set>

#include <usb100.h>

namespace qyx::usb {

// Low byte first: 0x1234 appends 0x34, then 0x12.
void PutU16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Only the low three bytes are written; bits 24-31 of v are dropped.
void PutU24(Bytes& b, uint32_t v)
{
    PutU16(b, uint16_t(v));
    b.push_back(uint8_t(v >> 16));
}
void PutU32(Bytes& b, uint32_t v)
{
    PutU16(b, uint16_t(v));
    PutU16(b, uint16_t(v >> 16));
}
// The readers mirror the writers; the caller must make sure enough bytes follow p.
uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t GetU24(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }
uint32_t GetU32(const uint8_t* p) { return GetU24(p) | (uint32_t(p[3]) << 24); }

Bytes StringDescriptor(const std::u16string& text)
{
    // bLength is one byte: longer texts are cut so the descriptor stays well formed.
    const size_t units = std::min<size_t>(text.size(), 126);
    // With 126 units bLength is 2 + 252 = 254; 127 units would need 256, which wraps to 0 in a
    // byte. Code units are written low byte first with no terminator.
    Bytes d{uint8_t(2 + 2 * units), USB_STRING_DESCRIPTOR_TYPE};
    for (size_t i = 0; i < units; ++i)
        PutU16(d, text[i]);
    return d;
}

void DescriptorSet::SetString(uint8_t index, const std::u16string& text, uint16_t languageId)
{
    // A later call with the same index and language replaces the earlier descriptor.
    strings[StringKey(index, languageId)] = StringDescriptor(text);
}

void DescriptorSet::SetStringBytes(uint8_t index, Bytes descriptor, uint16_t languageId)
{
    // The bytes are stored as given, without checking bLength or the type byte.
    strings[StringKey(index, languageId)] = std::move(descriptor);
}

const Bytes* DescriptorSet::FindString(uint8_t index, uint16_t languageId) const
{
    // String 0 (the language list) is answered whatever language is asked.
    auto it = strings.find(StringKey(index, index == 0 ? 0 : languageId));
    // The pointer refers to the set's own storage, so it must not outlive the set.
    return it == strings.end() ? nullptr : &it->second;
}

bool DescriptorSet::Parse(const Bytes& raw, DescriptorSet& out, std::string* error)
{
    // The message is written only when the caller passed an error string.
    auto fail = [&](const char* what) {
        if (error) *error = what;
        return false;
    };
    // out is reset only after this check, so a missing device descriptor leaves it untouched,
    // while later failures leave it partly filled.
    if (raw.size() < 18 || raw[0] != 18 || raw[1] != USB_DEVICE_DESCRIPTOR_TYPE) return fail("no device descriptor");
    out = DescriptorSet{};
    out.device.assign(raw.begin(), raw.begin() + 18);
    size_t pos = 18;
    if (raw.size() < pos + 9 || raw[pos + 1] != USB_CONFIGURATION_DESCRIPTOR_TYPE) return fail("no configuration");
    const size_t total = GetU16(&raw[pos + 2]);
    // wTotalLength must cover at least the 9-byte header and fit inside raw; everything after it
    // is read as strings.
    if (total < 9 || raw.size() < pos + total) return fail("configuration shorter than wTotalLength");
    out.configuration.assign(raw.begin() + pos, raw.begin() + pos + total);
    pos += total;
    for (uint8_t index = 0; pos < raw.size(); ++index) {
        const uint8_t len = raw[pos];
        // Rejecting a bLength below 2 also stops a zero length from looping forever at the same
        // pos.
        if (len < 2 || pos + len > raw.size() || raw[pos + 1] != USB_STRING_DESCRIPTOR_TYPE)
            return fail("malformed string descriptor");
        // Each further descriptor takes the next index from 0 upwards. Index 0 is filed under
        // language 0 and the rest under 0x0409, which matches the lookup rule in FindString.
        out.strings[StringKey(index, index == 0 ? 0 : 0x0409)] = Bytes(raw.begin() + pos, raw.begin() + pos + len);
        pos += len;
    }
    return true;
}

bool DescriptorSet::LoadFile(const std::string& path, DescriptorSet& out, std::string* error)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    // The extra parentheses keep this a variable definition rather than a function declaration.
    Bytes raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return Parse(raw, out, error);
}

DescriptorBuilder& DescriptorBuilder::Device(uint16_t vendorId, uint16_t productId, uint16_t bcdUsb,
                                             uint8_t iManufacturer, uint8_t iProduct, uint8_t iSerial)
{
    // Bytes follow the standard device descriptor order: bLength, type, bcdUSB, class, subclass,
    // protocol, EP0 size, IDs, bcdDevice, string indices, bNumConfigurations.
    device_ = {18, USB_DEVICE_DESCRIPTOR_TYPE};
    PutU16(device_, bcdUsb);
    device_.insert(device_.end(), {0xEF, 0x02, 0x01, 64});  // composite device with IADs, EP0 64 bytes
    PutU16(device_, vendorId);
    PutU16(device_, productId);
    // bcdDevice is always 0x0100.
    PutU16(device_, 0x0100);
    // The last byte sets one configuration.
    device_.insert(device_.end(), {iManufacturer, iProduct, iSerial, 1});
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Configuration(uint8_t bmAttributes, uint8_t maxPower)
{
    // wTotalLength (bytes 2-3) and bNumInterfaces (byte 4) stay 0 here; Build fills them.
    // Configuration value is 1 and no string is given.
    config_ = {9, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, 0, 1, 0, bmAttributes, maxPower};
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Interface(uint8_t number, uint8_t alternate, uint8_t cls, uint8_t subClass,
                                                uint8_t protocol, uint8_t iInterface)
{
    // bNumEndpoints (byte 4) stays 0; Build counts the endpoints that follow this interface.
    config_.insert(config_.end(),
                   {9, USB_INTERFACE_DESCRIPTOR_TYPE, number, alternate, 0, cls, subClass, protocol, iInterface});
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Endpoint(uint8_t address, uint8_t attributes, uint16_t maxPacketSize,
                                               uint8_t interval)
{
    config_.insert(config_.end(), {7, USB_ENDPOINT_DESCRIPTOR_TYPE, address, attributes});
    PutU16(config_, maxPacketSize);
    config_.push_back(interval);
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Raw(uint8_t type, std::initializer_list<uint8_t> body)
{
    return Raw(type, Bytes(body));
}

DescriptorBuilder& DescriptorBuilder::Raw(uint8_t type, const Bytes& body)
{
    // bLength is the body plus 2, so the body must be at most 253 bytes to fit.
    config_.push_back(uint8_t(body.size() + 2));
    config_.push_back(type);
    config_.insert(config_.end(), body.begin(), body.end());
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Append(const Bytes& wholeDescriptors)
{
    // Each appended descriptor must carry a correct bLength, because Build walks the blob by those
    // lengths.
    config_.insert(config_.end(), wholeDescriptors.begin(), wholeDescriptors.end());
    return *this;
}

DescriptorBuilder& DescriptorBuilder::String(uint8_t index, const std::u16string& text)
{
    // Only the text is kept; Build encodes it, and a later call with the same index replaces it.
    strings_[index] = text;
    return *this;
}

DescriptorSet DescriptorBuilder::Build() const
{
    DescriptorSet set;
    set.device = device_;
    set.configuration = config_;
    Bytes& c = set.configuration;
    // Without a configuration header, the blob is copied without any patching.
    if (c.size() >= 9) {
        c[2] = uint8_t(c.size());
        c[3] = uint8_t(c.size() >> 8);
        std::set<uint8_t> interfaces;
        size_t lastInterface = 0;
        // The walk starts past the header and stops at a bLength below 2, which would otherwise
        // never advance pos.
        for (size_t pos = 9; pos + 1 < c.size() && c[pos] >= 2; pos += c[pos]) {
            if (c[pos + 1] == USB_INTERFACE_DESCRIPTOR_TYPE) {
                // Interface numbers go into a set, so interface 1 with alternates 0 and 1 counts
                // once toward bNumInterfaces.
                interfaces.insert(c[pos + 2]);
                lastInterface = pos;
            } else if (c[pos + 1] == USB_ENDPOINT_DESCRIPTOR_TYPE && lastInterface) {
                // Endpoints count toward the nearest preceding interface descriptor, whether they
                // were added by Endpoint or by Append. lastInterface is never 0 once an interface
                // is seen, because the walk starts at 9.
                ++c[lastInterface + 4];
            }
        }
        c[4] = uint8_t(interfaces.size());
    }
    // String 0 is always present and lists the single language 0x0409.
    set.strings[DescriptorSet::StringKey(0, 0)] = Bytes{4, USB_STRING_DESCRIPTOR_TYPE, 0x09, 0x04};
    for (const auto& [index, text] : strings_)
        set.SetString(index, text);
    return set;
}

}  // namespace qyx::usb
