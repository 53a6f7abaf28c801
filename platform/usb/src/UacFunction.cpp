/*
 * Emulates the audio function of a VirtualUsbDevice. It reads the device's configuration
 * descriptor once, answers class and vendor control requests from per-entity state, and pushes
 * sample formats to the streaming endpoints. Parse fills entities_, terminals_, clocks_ and
 * streamAlts_, and sets version_ to 1 or 2; version_ then selects the request encoding in every
 * handler. Handle routes each setup packet by recipient, interface and entity subtype, and written
 * controls land in values_ keyed by entity, selector and channel. Rate, clock and alternate
 * changes end in ApplyFormats. Public entry points take the device's StateMutex, and the handlers
 * and ApplyFormats run with it held.
 */
#include "qyx/usb/UacFunction.h"

#include <algorithm>

#include <usb100.h>

namespace qyx::usb {
namespace {
// Bit 7 of a feature-unit selector marks a vendor control. The low seven bits number that control
// from 1 in the extension block bitmaps.
constexpr uint8_t kVendorSelector = 0x80;

// Keeps the low size bytes of v's two's-complement form. For example, -15360 with size 2 gives 00
// C4.
Bytes LittleEndian(int64_t v, size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(uint64_t(v) >> (8 * i));
    return b;
}

// Sign-extends from the highest byte read. For example, {00, C4} gives 0xC400; shifting left 16
// and arithmetically back gives -15360. Four bytes give shift 0 and a plain cast. An empty input
// returns early, so the shift never reaches 32.
int32_t SignExtend(const Bytes& b)
{
    if (b.empty()) return 0;
    uint32_t v = 0;
    const size_t n = std::min<size_t>(b.size(), 4);
    for (size_t i = 0; i < n; ++i)
        v |= uint32_t(b[i]) << (8 * i);
    const unsigned shift = unsigned(32 - 8 * n);
    return shift ? int32_t(v << shift) >> shift : int32_t(v);
}
}  // namespace

std::shared_ptr<UacFunction> UacFunction::Attach(VirtualUsbDevice& device)
{
    // Parse runs before AddHandler, so the tables are filled before the device can route requests
    // here.
    std::shared_ptr<UacFunction> f(new UacFunction(device));
    f->Parse();
    device.AddHandler(f);
    std::weak_ptr<UacFunction> weak = f;
    // The callback captures the function weakly, so the device does not keep it alive; once the
    // function is gone, the callback does nothing.
    device.OnInterfaceSelected([weak](uint8_t iface, uint8_t alt) {
        if (auto self = weak.lock()) self->OnInterfaceSelected(iface, alt);
    });
    return f;
}

UacFunction::UacFunction(VirtualUsbDevice& device) : device_(device) {}

void UacFunction::Parse()
{
    const Bytes& c = device_.Descriptors().configuration;
    // A buffer shorter than the 9-byte configuration header leaves every table empty.
    if (c.size() < 9) return;
    // wTotalLength is capped at the buffer size, so a larger stated length cannot read past the
    // end.
    const size_t total = std::min<size_t>(c.size(), GetU16(&c[2]));
    enum class Where { None, Control, Streaming } where = Where::None;
    bool haveControl = false;
    StreamAlt* alt = nullptr;
    // The walk stops at a length below 2, which would never advance, or at a descriptor that runs
    // past total.
    for (size_t pos = 0; pos + 2 <= total && c[pos] >= 2 && pos + c[pos] <= total; pos += c[pos]) {
        const uint8_t* d = &c[pos];
        const uint8_t len = d[0], type = d[1];
        if (type == USB_INTERFACE_DESCRIPTOR_TYPE && len >= 9) {
            where = Where::None;
            alt = nullptr;
            // Only the first audio control interface is taken. Any protocol other than the 2.0 one
            // is treated as 1.0.
            if (d[5] == USB_DEVICE_CLASS_AUDIO && d[6] == AUDIO_SUBCLASS_CONTROL && !haveControl) {
                haveControl = true;
                acInterface_ = d[2];
                version_ = d[7] == AUDIO_PROTOCOL_UAC2 ? 2 : 1;
                where = Where::Control;
            } else if (d[5] == USB_DEVICE_CLASS_AUDIO && d[6] == AUDIO_SUBCLASS_STREAMING) {
                where = Where::Streaming;
                // Every streaming interface descriptor, alternate 0 included, starts a StreamAlt.
                // The class-specific and endpoint descriptors that follow fill it until the next
                // interface descriptor.
                alt = &streamAlts_.emplace_back();
                alt->interfaceNumber = d[2];
                alt->alternate = d[3];
            }
            continue;
        }
        // Each unit or terminal is kept whole under its id, so a repeated id replaces the earlier
        // one. A terminal's type is read from bytes 4-5.
        if (where == Where::Control && type == CS_INTERFACE && len >= 4 && d[2] != AC_HEADER) {
            Entity e{d[2], d[3], Bytes(d, d + len)};
            entities_[e.id] = e;
            if (e.subtype == AC_INPUT_TERMINAL || e.subtype == AC_OUTPUT_TERMINAL)
                if (len >= 6) terminals_[e.id].currentType = GetU16(d + 4);
            // 2.0 clocks start with three discrete rates, so their current rate becomes 44100
            // until changed.
            if (version_ == 2 && e.subtype == AC2_CLOCK_SOURCE) SetClockRates(e.id, {44100, 48000, 96000});
        } else if (where == Where::Streaming && alt && type == CS_INTERFACE && len >= 4) {
            // Streaming fields are decoded according to the version_ set by the control interface.
            // A streaming block that comes before the control interface is read with whatever
            // version_ held at that point.
            if (d[2] == AS_GENERAL) {
                alt->terminalLink = d[3];
                if (version_ == 2 && len >= 11) alt->channels = d[10];
            } else if (d[2] == AS_FORMAT_TYPE && version_ == 1 && len >= 8) {
                alt->channels = d[4];
                alt->subslot = d[5];
                alt->bits = d[6];
                const uint8_t n = d[7];
                alt->continuous = n == 0;
                // A continuous range stores count 0 but carries two rates, its bounds. A rate is
                // read only if its three bytes fit inside len.
                const size_t count = n ? n : 2;
                for (size_t i = 0; i < count && 8 + 3 * i + 3 <= len; ++i)
                    alt->rates.push_back(GetU24(d + 8 + 3 * i));
            } else if (d[2] == AS_FORMAT_TYPE && version_ == 2 && len >= 6) {
                alt->subslot = d[4];
                alt->bits = d[5];
            }
        } else if (where == Where::Streaming && alt && type == USB_ENDPOINT_DESCRIPTOR_TYPE && len >= 7 &&
                   (d[3] & 3) == USB_ENDPOINT_TYPE_ISOCHRONOUS) {
            // Only isochronous endpoints are kept, as (address, bInterval) pairs; a feedback
            // endpoint in the same alternate is kept too.
            alt->endpoints.push_back({d[2], d[6]});
        }
    }
}

const UacFunction::Entity* UacFunction::FindEntity(uint8_t id) const
{
    auto it = entities_.find(id);
    return it == entities_.end() ? nullptr : &it->second;
}

// ---- values

Bytes UacFunction::Value(uint8_t entity, uint8_t selector, uint8_t channel) const
{
    std::lock_guard lock(device_.StateMutex());
    auto it = values_.find(Key(entity, selector, channel));
    if (it != values_.end()) return it->second;
    // A control never written reads as zeros of its selector's size, so a fresh volume reads 00
    // 00.
    return Bytes(ValueSize(selector), 0);
}

int32_t UacFunction::SignedValue(uint8_t entity, uint8_t selector, uint8_t channel) const
{
    return SignExtend(Value(entity, selector, channel));
}

void UacFunction::SetValue(uint8_t entity, uint8_t selector, uint8_t channel, Bytes value)
{
    std::lock_guard lock(device_.StateMutex());
    values_[Key(entity, selector, channel)] = std::move(value);
}

void UacFunction::SetRange(uint8_t entity, uint8_t selector, int32_t min, int32_t max, int32_t res)
{
    std::lock_guard lock(device_.StateMutex());
    // Ranges are keyed with channel 0, so one range serves every channel, and Ranged looks them up
    // the same way.
    ranges_[Key(entity, selector, 0)] = {min, max, res};
}

size_t UacFunction::ValueSize(uint8_t selector) const
{
    // Vendor selectors fall to the default here; Feature sizes them separately.
    switch (selector) {
        case FU_VOLUME:
        case FU_DELAY:
        case FU2_INPUT_GAIN:
        case FU2_INPUT_GAIN_PAD:
            return 2;
        default:
            return 1;
    }
}

void UacFunction::SetExtensionBlock(uint8_t unitId, const std::vector<uint32_t>& bitmaps)
{
    std::lock_guard lock(device_.StateMutex());
    // bytes 0-15 reserved, 16-17 the block length, then (1.0) the control size and 16-bit bitmaps
    // or (2.0) 32-bit bitmaps.
    Bytes block(16, 0);
    const size_t entry = version_ == 1 ? 2 : 4;
    // For example, 1.0 with two bitmaps gives 16 + 2 + 1 + 4 = 23 bytes, and 2.0 with two bitmaps
    // gives 18 + 8 = 26 bytes.
    const size_t length = 18 + (version_ == 1 ? 1 : 0) + entry * bitmaps.size();
    PutU16(block, uint16_t(length));
    // The control-size byte 2 is what FeatureHasControl requires before it honours 1.0 bitmaps.
    if (version_ == 1) block.push_back(2);
    for (uint32_t b : bitmaps)
        entry == 2 ? PutU16(block, uint16_t(b)) : PutU32(block, b);
    extensionBlocks_[unitId] = std::move(block);
}

void UacFunction::SetExtensionBlockBytes(uint8_t unitId, Bytes block)
{
    std::lock_guard lock(device_.StateMutex());
    // The block is stored as given. Memory serves it, and FeatureHasControl reads it at the same
    // offsets, so a 1.0 block without control-size 2 at byte 18 allows every vendor control.
    extensionBlocks_[unitId] = std::move(block);
}

// ---- terminals, clocks, alternates

void UacFunction::SetJacks(uint8_t terminalId, std::vector<Jack> jacks, uint8_t nrChannels, uint32_t connectedMask)
{
    std::lock_guard lock(device_.StateMutex());
    // Setting jacks marks hasJacks, which lets Terminal answer both the jack-list read and the
    // connector read.
    TerminalState& t = terminals_[terminalId];
    t.jacks = std::move(jacks);
    t.nrChannels = nrChannels;
    t.connected = connectedMask;
    t.hasJacks = true;
}

void UacFunction::SetConnected(uint8_t terminalId, uint32_t connectedMask)
{
    std::lock_guard lock(device_.StateMutex());
    terminals_[terminalId].connected = connectedMask;
}

void UacFunction::SetTerminalTypes(uint8_t terminalId, std::vector<uint16_t> types, uint16_t current)
{
    std::lock_guard lock(device_.StateMutex());
    terminals_[terminalId].types = std::move(types);
    terminals_[terminalId].currentType = current;
}

uint16_t UacFunction::CurrentTerminalType(uint8_t terminalId) const
{
    std::lock_guard lock(device_.StateMutex());
    auto it = terminals_.find(terminalId);
    // Returns 0 for a terminal that was never parsed or set.
    return it == terminals_.end() ? 0 : it->second.currentType;
}

void UacFunction::SetClockRates(uint8_t clockId, const std::vector<uint32_t>& rates)
{
    std::vector<std::array<uint32_t, 3>> ranges;
    // Each rate becomes a discrete subrange with min = max and resolution 0, which Clock accepts
    // only as an exact match.
    for (uint32_t r : rates)
        ranges.push_back({r, r, 0});
    SetClockRanges(clockId, std::move(ranges));
}

void UacFunction::SetClockRanges(uint8_t clockId, std::vector<std::array<uint32_t, 3>> ranges)
{
    std::lock_guard lock(device_.StateMutex());
    ClockState& c = clocks_[clockId];
    c.ranges = std::move(ranges);
    // The current rate stays if it lies within some range's min..max; resolution is ignored here.
    // Otherwise it moves to the first range's minimum. For example, current 0 with rates 44100,
    // 48000 and 96000 becomes 44100. An empty list leaves the current rate unchanged.
    const bool currentOk = std::any_of(c.ranges.begin(), c.ranges.end(),
                                       [&](const auto& r) { return c.current >= r[0] && c.current <= r[1]; });
    if (!currentOk && !c.ranges.empty()) c.current = c.ranges.front()[0];
    ApplyFormats();
}

uint32_t UacFunction::ClockRate(uint8_t clockId) const
{
    std::lock_guard lock(device_.StateMutex());
    auto it = clocks_.find(clockId);
    // Returns 0 for an unknown clock.
    return it == clocks_.end() ? 0 : it->second.current;
}

void UacFunction::SetClockValid(uint8_t clockId, bool valid)
{
    std::lock_guard lock(device_.StateMutex());
    clocks_[clockId].valid = valid;
}

void UacFunction::SetValidAltSettings(uint8_t interfaceNumber, std::vector<uint8_t> alternates)
{
    std::lock_guard lock(device_.StateMutex());
    // Replaces the bitmap that StreamingInterface would otherwise build from the parsed
    // alternates.
    validAlternates_[interfaceNumber] = std::move(alternates);
}

uint32_t UacFunction::EndpointRate(uint8_t address) const
{
    std::lock_guard lock(device_.StateMutex());
    auto it = endpointRates_.find(address);
    // A rate set by request or by ForceEndpointRate wins. Otherwise the result is the first rate
    // of the first alternate carrying the endpoint, which is the lower bound for a continuous one,
    // or 0 if there is none.
    if (it != endpointRates_.end()) return it->second;
    for (const StreamAlt& a : streamAlts_)
        for (const auto& ep : a.endpoints)
            if (ep.first == address && !a.rates.empty()) return a.rates.front();
    return 0;
}

void UacFunction::ForceEndpointRate(uint8_t address, uint32_t rate)
{
    std::lock_guard lock(device_.StateMutex());
    // Unlike SET_CUR in EndpointRequest, the rate is not checked against the advertised ones.
    endpointRates_[address] = rate;
    ApplyFormats();
}

// ---- streaming formats

void UacFunction::OnInterfaceSelected(uint8_t interfaceNumber, uint8_t alternate)
{
    std::lock_guard lock(device_.StateMutex());
    // Restarts the endpoints of the alternate just selected before their formats are reapplied.
    for (const StreamAlt& a : streamAlts_)
        if (a.interfaceNumber == interfaceNumber && a.alternate == alternate)
            for (const auto& ep : a.endpoints)
                if (DeviceEndpoint* e = device_.Endpoint(ep.first)) e->Restart();
    ApplyFormats();
}

void UacFunction::ApplyFormats()
{
    for (const StreamAlt& a : streamAlts_) {
        // Alternate 0 and unselected alternates are skipped, so only the active setting's
        // endpoints receive a format.
        if (a.alternate == 0 || device_.AlternateSetting(a.interfaceNumber) != a.alternate) continue;
        for (const auto& [address, interval] : a.endpoints) {
            StreamFormat f;
            f.channels = a.channels;
            f.subslotBytes = a.subslot;
            f.bitResolution = a.bits;
            // At high speed, bInterval n means one packet every 2^(n-1) microframes: 1 gives 8000,
            // 2 gives 4000 and 4 gives 1000. Larger values clamp to 1000 and 0 to 8000. Full speed
            // always uses 1000.
            f.packetsPerSecond = device_.HighSpeed() ? (8000u >> (std::clamp<uint8_t>(interval, 1, 4) - 1)) : 1000u;
            if (version_ == 1) {
                f.rateHz = EndpointRate(address);
            } else {
                uint8_t clockId = 0;
                if (const Entity* t = FindEntity(a.terminalLink)) {
                    // The clock comes from the terminal named by AS_GENERAL: byte 7 of an input
                    // terminal, byte 8 of an output terminal.
                    if (t->subtype == AC_INPUT_TERMINAL && t->descriptor.size() > 7) clockId = t->descriptor[7];
                    if (t->subtype == AC_OUTPUT_TERMINAL && t->descriptor.size() > 8) clockId = t->descriptor[8];
                }
                // If that id has no clock state, the first entry of clocks_ is used instead. With
                // no clocks at all, the rate is 0.
                if (!clocks_.count(clockId) && !clocks_.empty()) clockId = clocks_.begin()->first;
                f.rateHz = ClockRate(clockId);
            }
            // An endpoint may be a sink, a source or neither, and it gets the format in whichever
            // roles it has.
            if (auto* sink = device_.EndpointAs<AudioSink>(address)) sink->SetFormat(f);
            if (auto* source = device_.EndpointAs<AudioSource>(address)) source->SetFormat(f);
        }
    }
}

// ---- requests

RequestOutcome UacFunction::Handle(const SetupPacket& s, Bytes& data)
{
    std::lock_guard lock(device_.StateMutex());
    // Type 1 is class and 2 is vendor; recipient 1 is interface and 2 is endpoint. Requests
    // outside these return NotMine so other handlers can claim them.
    if (s.Type() == 1 && s.Recipient() == 2) return EndpointRequest(s, data);
    if (s.Recipient() != 1 || (s.Type() != 1 && s.Type() != 2)) return RequestOutcome::NotMine;
    if (s.InterfaceNumber() != acInterface_) {
        // On other interfaces, only 2.0 class requests with entity byte 0 are taken, as
        // streaming-interface controls.
        if (version_ == 2 && s.Type() == 1 && s.Entity() == 0) return StreamingInterface(s, data);
        // The DSD switch of Class 2.0 streaming interfaces: vendor request 0x10 without data.
        if (version_ == 2 && s.Type() == 2 && !s.IsIn() && s.bRequest == 0x10 && s.wValue == 0) {
            // Each such request appends the interface again, so repeats are recorded more than
            // once.
            dsdInterfaces_.push_back(s.InterfaceNumber());
            return RequestOutcome::Handled;
        }
        return RequestOutcome::NotMine;
    }
    const Entity* e = FindEntity(s.Entity());
    if (!e) return RequestOutcome::NotMine;
    if (s.Type() == 2) {
        // Class 1.0 family: vendor terminal requests and vendor feature selectors.
        if (version_ != 1) return RequestOutcome::NotMine;
        if (e->subtype == AC_INPUT_TERMINAL || e->subtype == AC_OUTPUT_TERMINAL) return Terminal(s, *e, data);
        if (e->subtype == AC_FEATURE_UNIT && (s.Selector() & kVendorSelector)) return Feature(s, *e, data);
        return RequestOutcome::NotMine;
    }
    // Class requests are dispatched by unit subtype. 2.0 extension units go to Mixer, which keeps
    // whatever is written.
    switch (e->subtype) {
        case AC_FEATURE_UNIT:
            return Feature(s, *e, data);
        case AC_SELECTOR_UNIT:
            return Selector(s, *e, data);
        case AC_MIXER_UNIT:
            return Mixer(s, *e, data);
        case AC_INPUT_TERMINAL:
        case AC_OUTPUT_TERMINAL:
            return version_ == 2 ? Terminal(s, *e, data) : RequestOutcome::NotMine;
        case AC2_CLOCK_SOURCE:
            return version_ == 2 ? Clock(s, *e, data) : RequestOutcome::NotMine;
        case AC2_EXTENSION_UNIT:
            return version_ == 2 ? Mixer(s, *e, data) : RequestOutcome::NotMine;
        default:
            return RequestOutcome::NotMine;
    }
}

bool UacFunction::FeatureHasControl(const Entity& e, uint8_t selector, uint8_t channel, bool write) const
{
    const Bytes& d = e.descriptor;
    if (selector & kVendorSelector) {
        auto it = extensionBlocks_.find(e.id);
        if (it == extensionBlocks_.end()) return true;  // no block: the unit keeps what it is sent
        const Bytes& b = it->second;
        // Vendor selector s uses bit s-1, so 0x81 tests bit 0.
        const unsigned bit = (selector & 0x7F) - 1u;
        if (version_ == 1) {
            // A 1.0 block that is too short, or whose control size is not 2, allows every vendor
            // control.
            if (b.size() < 19 || b[18] != 2) return true;
            const size_t at = 19 + 2 * size_t(channel);
            return at + 2 <= b.size() && ((GetU16(&b[at]) >> bit) & 1);
        }
        const size_t at = 18 + 4 * size_t(channel);
        // 2.0 uses two bits per control: bit 2(s-1) for read and the next bit for write.
        return at + 4 <= b.size() && ((GetU32(&b[at]) >> (2 * bit + (write ? 1 : 0))) & 1);
    }
    // Selector 0 never names a control.
    if (selector == 0) return false;
    if (version_ == 1) {
        if (d.size() < 7 || d[5] == 0) return false;
        // 1.0 has six bytes before the bitmaps and iFeature after them. For example, a 13-byte
        // descriptor with size 2 has 3 entries: master, channel 1 and channel 2.
        const size_t size = d[5], entries = (d.size() - 7) / size;
        if (channel >= entries) return false;
        uint32_t bits = 0;
        for (size_t i = 0; i < std::min<size_t>(size, 4); ++i)
            bits |= uint32_t(d[6 + channel * size + i]) << (8 * i);
        // Selector s tests bit s-1, so bitmap 0x03 allows selectors 1 and 2.
        return (bits >> (selector - 1)) & 1;
    }
    // 2.0 has five bytes before the bitmaps plus iFeature, so an 18-byte descriptor has 3 entries.
    const size_t entries = d.size() >= 6 ? (d.size() - 6) / 4 : 0;
    if (channel >= entries || selector > 16) return false;
    // For example, bitmap 0x0000000C makes selector 2 readable (bit 2) and writable (bit 3).
    return (GetU32(&d[5 + 4 * channel]) >> (2 * (selector - 1) + (write ? 1 : 0))) & 1;
}

RequestOutcome UacFunction::Memory(const SetupPacket& s, uint8_t unitId, Bytes& data)
{
    auto it = extensionBlocks_.find(unitId);
    // Only reads are served, with wValue as the offset into the block. An offset equal to the
    // block size returns empty data; a larger one stalls.
    if (it == extensionBlocks_.end() || !s.IsIn() || s.wValue > it->second.size()) return RequestOutcome::Stall;
    data.assign(it->second.begin() + s.wValue, it->second.end());
    return RequestOutcome::Handled;
}

RequestOutcome UacFunction::Ranged(const SetupPacket& s, uint8_t entity, uint8_t selector, uint8_t channel, size_t size,
                                   Bytes& data)
{
    const bool tone = selector == FU_BASS || selector == FU_MID || selector == FU_TREBLE;
    // The non-tone default, read in the audio class's 1/256 dB units, is -60 dB to 0 dB in 1 dB
    // steps.
    Range r = tone ? Range{-48, 48, 4} : Range{-0x3C00, 0, 0x0100};
    if (auto it = ranges_.find(Key(entity, selector, 0)); it != ranges_.end()) r = it->second;
    (void)channel;
    if (version_ == 2) {
        // The 2.0 RANGE layout is a 2-byte subrange count of 1, then min, max and res of size
        // bytes each. With size 2 this gives 8 bytes.
        data = LittleEndian(1, 2);
        for (int32_t v : {r.min, r.max, r.res}) {
            Bytes b = LittleEndian(v, size);
            data.insert(data.end(), b.begin(), b.end());
        }
        return RequestOutcome::Handled;
    }
    // 1.0 asks for min, max and res with separate requests; anything else stalls.
    switch (s.bRequest) {
        case UAC1_GET_MIN:
            data = LittleEndian(r.min, size);
            return RequestOutcome::Handled;
        case UAC1_GET_MAX:
            data = LittleEndian(r.max, size);
            return RequestOutcome::Handled;
        case UAC1_GET_RES:
            data = LittleEndian(r.res, size);
            return RequestOutcome::Handled;
        default:
            return RequestOutcome::Stall;
    }
}

RequestOutcome UacFunction::Feature(const SetupPacket& s, const Entity& e, Bytes& data)
{
    const uint8_t sel = s.Selector(), ch = s.Channel();
    const bool isMem = version_ == 1 ? (s.bRequest == UAC1_GET_MEM) : (s.bRequest == UAC2_MEM);
    // Memory requests are checked before the control bitmap, so they reach the extension block
    // whatever the selector.
    if (isMem) return Memory(s, e.id, data);
    const bool vendor = sel & kVendorSelector;
    if (!FeatureHasControl(e, sel, ch, !s.IsIn())) return RequestOutcome::Stall;
    const uint32_t key = Key(e.id, sel, ch);
    size_t size = ValueSize(sel);
    // A vendor value has the size of what is stored, or wLength (at least 1) when nothing is
    // stored yet.
    if (vendor) size = values_.count(key) ? values_[key].size() : std::max<size_t>(s.wLength, 1);
    const bool cur =
        version_ == 1 ? (s.bRequest == UAC1_GET_CUR || s.bRequest == UAC1_SET_CUR) : s.bRequest == UAC2_CUR;
    if (cur && s.IsIn()) {
        data = Value(e.id, sel, ch);
        // Padding makes a vendor read return at least size bytes.
        if (vendor && data.size() < size) data.resize(size, 0);
        return RequestOutcome::Handled;
    }
    if (cur) {
        // Standard writes must carry the full ValueSize bytes and are cut to that size. Vendor
        // writes of any non-empty length are stored whole.
        if (data.size() < (vendor ? 1 : size)) return RequestOutcome::Stall;
        if (!vendor) data.resize(size);
        values_[key] = data;
        return RequestOutcome::Handled;
    }
    // Only volume, tone and vendor controls have ranges, and vendor ranges are 2 bytes wide.
    const bool rangeable = sel == FU_VOLUME || sel == FU_BASS || sel == FU_MID || sel == FU_TREBLE || vendor;
    const bool rangeRequest =
        version_ == 1 ? (s.bRequest >= UAC1_GET_MIN && s.bRequest <= UAC1_GET_RES) : s.bRequest == UAC2_RANGE;
    if (!rangeable || !rangeRequest || !s.IsIn()) return RequestOutcome::Stall;
    return Ranged(s, e.id, sel, ch, vendor ? 2 : size, data);
}

RequestOutcome UacFunction::Selector(const SetupPacket& s, const Entity& e, Bytes& data)
{
    // bNrInPins is at byte 4. A descriptor too short to hold it gives 0 pins, so every write
    // stalls.
    const uint8_t pins = e.descriptor.size() > 4 ? e.descriptor[4] : 0;
    // 2.0 accepts only the selector control on channel 0.
    const bool cur = version_ == 1 ? (s.bRequest == UAC1_GET_CUR || s.bRequest == UAC1_SET_CUR)
                                   : (s.bRequest == UAC2_CUR && s.wValue == 0x0100);
    if (!cur) return RequestOutcome::Stall;
    const uint32_t key = Key(e.id, 0, 0);
    if (s.IsIn()) {
        // The position reads as 1 until written.
        data = values_.count(key) ? values_[key] : Bytes{1};
        return RequestOutcome::Handled;
    }
    // A written position must lie in 1..pins.
    if (data.empty() || data[0] < 1 || data[0] > pins) return RequestOutcome::Stall;
    values_[key] = Bytes{data[0]};
    return RequestOutcome::Handled;
}

RequestOutcome UacFunction::Mixer(const SetupPacket& s, const Entity& e, Bytes& data)
{
    // Mixer controls (1.0: wValue = input channel << 8 | output channel) and extension-unit
    // controls keep what they are sent; ranges are those of a volume.
    const uint32_t key = Key(e.id, s.Selector(), s.Channel());
    const bool cur =
        version_ == 1 ? (s.bRequest == UAC1_GET_CUR || s.bRequest == UAC1_SET_CUR) : s.bRequest == UAC2_CUR;
    if (cur && s.IsIn()) {
        // A control never written reads as wLength zero bytes, at least 1.
        data = values_.count(key) ? values_[key] : Bytes(std::max<size_t>(s.wLength, 1), 0);
        return RequestOutcome::Handled;
    }
    if (cur) {
        // The value is stored as sent, at any length, even empty.
        values_[key] = data;
        return RequestOutcome::Handled;
    }
    if (!s.IsIn()) return RequestOutcome::Stall;
    // Width 2 gives the volume defaults unless SetRange has stored a range.
    return Ranged(s, e.id, s.Selector(), s.Channel(), 2, data);
}

RequestOutcome UacFunction::Terminal(const SetupPacket& s, const Entity& e, Bytes& data)
{
    // operator[] creates state for a parsed terminal on its first request.
    TerminalState& t = terminals_[e.id];
    // The same requests come as vendor requests 0x81/0x86 (1.0 family) and as CUR/RANGE (2.0).
    const bool get = version_ == 1 ? s.bRequest == 0x81 : s.bRequest == UAC2_CUR;
    const bool range = version_ == 1 ? s.bRequest == 0x86 : s.bRequest == UAC2_RANGE;
    // The jack list is a count byte followed by 8 bytes per jack, so two jacks give 17 bytes.
    if (get && s.IsIn() && s.wValue == 0x02FF) {
        if (!t.hasJacks) return RequestOutcome::Stall;
        data = {uint8_t(t.jacks.size())};
        for (const Jack& j : t.jacks) {
            PutU32(data, j.channelMapping);
            PutU32(data, j.configuration);
        }
        return RequestOutcome::Handled;
    }
    if (get && s.IsIn() && s.wValue == 0x0200) {
        // Class 2.0 terminals announce a readable connector control in bmControls.
        const size_t at = e.subtype == AC_INPUT_TERMINAL ? 14 : 9;
        const bool connector = version_ == 2 && e.descriptor.size() >= at + 2 && (GetU16(&e.descriptor[at]) & 4);
        if (!t.hasJacks && !connector) return RequestOutcome::Stall;
        // 6 bytes: the channel count, the 4-byte connected mask and a trailing zero.
        data = {t.nrChannels};
        PutU32(data, t.connected);
        data.push_back(0);
        return RequestOutcome::Handled;
    }
    if (s.wValue == 0x0800 && range && s.IsIn()) {
        if (t.types.empty()) return RequestOutcome::Stall;
        // Each type is reported as a subrange with min = max and resolution 0, 6 bytes each,
        // appended to data.
        PutU16(data, uint16_t(t.types.size()));
        for (uint16_t type : t.types) {
            PutU16(data, type);
            PutU16(data, type);
            PutU16(data, 0);
        }
        return RequestOutcome::Handled;
    }
    if (s.wValue == 0x0800 && get) {
        if (t.types.empty()) return RequestOutcome::Stall;
        if (s.IsIn()) {
            PutU16(data, t.currentType);
            return RequestOutcome::Handled;
        }
        if (data.size() < 2) return RequestOutcome::Stall;
        const uint16_t type = GetU16(data.data());
        // A written type is accepted only if it appears in types.
        if (std::find(t.types.begin(), t.types.end(), type) == t.types.end()) return RequestOutcome::Stall;
        t.currentType = type;
        return RequestOutcome::Handled;
    }
    // Any other terminal request is left to other handlers.
    return RequestOutcome::NotMine;
}

RequestOutcome UacFunction::Clock(const SetupPacket& s, const Entity& e, Bytes& data)
{
    ClockState& c = clocks_[e.id];
    if (s.bRequest == UAC2_RANGE && s.IsIn() && s.wValue == 0x0100) {
        // For example, three discrete rates give 2 + 3 * 12 = 38 bytes.
        PutU16(data, uint16_t(c.ranges.size()));
        for (const auto& r : c.ranges)
            for (uint32_t v : r)
                PutU32(data, v);
        return RequestOutcome::Handled;
    }
    if (s.bRequest != UAC2_CUR) return RequestOutcome::Stall;
    if (s.wValue == 0x0200 && s.IsIn()) {
        // Clock validity is reported as one byte.
        data = {uint8_t(c.valid ? 1 : 0)};
        return RequestOutcome::Handled;
    }
    if (s.wValue != 0x0100) return RequestOutcome::Stall;
    if (s.IsIn()) {
        PutU32(data, c.current);
        return RequestOutcome::Handled;
    }
    if (data.size() < 4) return RequestOutcome::Stall;
    const uint32_t rate = GetU32(data.data());
    const bool supported = std::any_of(c.ranges.begin(), c.ranges.end(), [&](const auto& r) {
        // With resolution 0, only a range's min or max is accepted. Otherwise the rate must be a
        // whole number of steps above min. For example, {8000, 96000, 1000} rejects 44100 (36100 %
        // 1000 = 100) and accepts 48000.
        return rate >= r[0] && rate <= r[1] && (r[2] == 0 ? rate == r[0] || rate == r[1] : (rate - r[0]) % r[2] == 0);
    });
    if (!supported) return RequestOutcome::Stall;
    c.current = rate;
    // Streams whose terminals use this clock take the new rate.
    ApplyFormats();
    return RequestOutcome::Handled;
}

RequestOutcome UacFunction::StreamingInterface(const SetupPacket& s, Bytes& data)
{
    const uint8_t iface = s.InterfaceNumber();
    const bool known = std::any_of(streamAlts_.begin(), streamAlts_.end(),
                                   [&](const StreamAlt& a) { return a.interfaceNumber == iface; });
    // Only 2.0 GET CUR requests on a parsed streaming interface are answered here.
    if (!known || s.bRequest != UAC2_CUR || !s.IsIn()) return RequestOutcome::NotMine;
    if (s.wValue == 0x0100) {
        // The active alternate setting is reported as one byte.
        data = {device_.AlternateSetting(iface)};
        return RequestOutcome::Handled;
    }
    if (s.wValue != 0x0200) return RequestOutcome::NotMine;
    uint32_t bitmap = 0;
    if (auto it = validAlternates_.find(iface); it != validAlternates_.end()) {
        for (uint8_t a : it->second)
            if (a < 32) bitmap |= 1u << a;
    } else {
        // Without SetValidAltSettings, every parsed alternate of the interface counts, alternate 0
        // included.
        for (const StreamAlt& a : streamAlts_)
            if (a.interfaceNumber == iface && a.alternate < 32) bitmap |= 1u << a.alternate;
    }
    // 5 bytes in all: a byte 4, then the bitmap.
    data = {4};
    PutU32(data, bitmap);
    return RequestOutcome::Handled;
}

RequestOutcome UacFunction::EndpointRequest(const SetupPacket& s, Bytes& data)
{
    // The endpoint address is the low byte of wIndex. An endpoint that is in no parsed alternate
    // gets NotMine.
    const uint8_t address = uint8_t(s.wIndex);
    std::vector<const StreamAlt*> alts;
    for (const StreamAlt& a : streamAlts_)
        for (const auto& ep : a.endpoints)
            if (ep.first == address) alts.push_back(&a);
    if (alts.empty()) return RequestOutcome::NotMine;
    // Entity 0 with the address in the channel slot keeps endpoint controls apart from unit
    // controls.
    const uint32_t key = Key(0, s.Selector(), address);
    // The 1.0 sampling-frequency control uses 3-byte rates.
    if (version_ == 1 && s.wValue == 0x0100) {
        if (s.bRequest == UAC1_GET_CUR && s.IsIn()) {
            PutU24(data, EndpointRate(address));
            return RequestOutcome::Handled;
        }
        if (s.bRequest != UAC1_SET_CUR || s.IsIn() || data.size() < 3) return RequestOutcome::Stall;
        const uint32_t rate = GetU24(data.data());
        // The rate must be one the endpoint offers in the selected (or, before selection, any) setting.
        const auto offers = [&](const StreamAlt* a) {
            // A continuous alternate needs exactly two rates and accepts anything between them
            // inclusive; a discrete one needs an exact match.
            if (a->continuous) return a->rates.size() == 2 && rate >= a->rates[0] && rate <= a->rates[1];
            return std::find(a->rates.begin(), a->rates.end(), rate) != a->rates.end();
        };
        const StreamAlt* current = nullptr;
        for (const StreamAlt* a : alts)
            if (device_.AlternateSetting(a->interfaceNumber) == a->alternate) current = a;
        if (current ? !offers(current) : std::none_of(alts.begin(), alts.end(), offers)) return RequestOutcome::Stall;
        endpointRates_[address] = rate;
        ApplyFormats();
        return RequestOutcome::Handled;
    }
    // Other endpoint controls (pitch) keep what they are sent.
    if (s.IsIn()) {
        data = values_.count(key) ? values_[key] : Bytes(std::max<size_t>(s.wLength, 1), 0);
        return RequestOutcome::Handled;
    }
    // Pitch and other endpoint controls are stored as sent and read back unchanged.
    values_[key] = data;
    return RequestOutcome::Handled;
}

}  // namespace qyx::usb
