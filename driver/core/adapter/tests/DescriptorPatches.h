// Rewrites of a virtual device's descriptors for the cases the device tests build: fields of one
// alternate setting, of the class-specific descriptors, the type of a terminal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "qyx/usb/VirtualAudioDevice.h"

namespace harness {

// A change to one descriptor (its bytes from bLength on); it leaves the others as they are.
using DescriptorPatch = std::function<void(uint8_t*)>;

// Applies `patch` to the descriptors that follow one alternate setting's interface descriptor.
void PatchAlternate(qyx::usb::DescriptorSet& set, uint8_t number, uint8_t alternate, const DescriptorPatch& patch);

// Which endpoints a patch changes: OUT endpoints, or data endpoints (usage bits clear, which in
// Class 2.0 leaves out the explicit feedback endpoints).
bool IsOutEndpoint(const uint8_t* descriptor);
bool IsDataEndpoint(const uint8_t* descriptor);

// wMaxPacketSize of the endpoints `which` picks.
DescriptorPatch MaxPacketSize(uint16_t size, bool (*which)(const uint8_t* descriptor));

// One byte of the class-specific interface descriptors of a subtype.
DescriptorPatch Field(uint8_t subtype, size_t offset, uint8_t value);

// wTerminalType of the AudioControl terminal of this subtype and id.
void SetTerminalType(qyx::usb::DescriptorSet& set, uint8_t subtype, uint8_t id, uint16_t type);

}  // namespace harness
