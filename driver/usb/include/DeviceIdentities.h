// What the driver knows about the product's devices, as data: the identification texts that
// choose a chip family and the vendor registers that confirm it, the texts that set a Class 1.0
// device's capability words, and what individual vendor/product ids change (capability masks,
// endpoint capabilities, ASIO sample type and switch, whether the maker's name is shown). The device object
// and the variants read these tables; a new chip family is new rows, not new logic.
#pragma once
#include <wdm.h>

#include "HalFactory.h"

// The identification string descriptor: at index 0x50, or 0x32 on older firmware.
constexpr UCHAR kIdentificationStringIndex = 0x50;
constexpr UCHAR kIdentificationStringFallbackIndex = 0x32;
constexpr USHORT kIdentificationStringBytes = 104;
constexpr USHORT kLanguageEnglishUs = 0x0409;

// ---- Devices the tables name ----

// One product of a vendor. In a table whose closing row is the rule of every other device, that
// row's vendor is 0.
struct UsbProductId {
    USHORT Vendor;
    USHORT Product;
    BOOLEAN Is(USHORT vendor, USHORT product) const { return vendor == Vendor && product == Product; }
    BOOLEAN IsAnyDevice() const { return Vendor == 0; }
};

// The products First to Last of a vendor; vendor 0 stands for every device as above.
struct UsbProductRange {
    USHORT Vendor;
    USHORT First;
    USHORT Last;
    BOOLEAN Covers(USHORT vendor, USHORT product) const
    {
        return vendor == Vendor && product >= First && product <= Last;
    }
    BOOLEAN IsAnyDevice() const { return Vendor == 0; }
};

// One byte read from the device that must satisfy (value & Mask) == Expected.
struct RegisterTest {
    UCHAR Mask;
    UCHAR Expected;
};

// ---- Chip family (the device object's choice of variant) ----

// Text: the identification text's beginning. Registers: vendor registers read in this order
// whose tests must all pass, else the device does not start.
struct ChipFamilyIdentity {
    PCWSTR Text;
    HalVariant Variant;
    ULONG RegisterCount;
    UCHAR Registers[2];
    RegisterTest Tests[2];
};

// The first row whose text begins the identification text; null when none does (a plain Class
// 1.0 device).
const ChipFamilyIdentity* FindChipFamily(const WCHAR* text, ULONG characters);

// ---- Capability words of a Class 1.0 device (the variant's identification step) ----

// A vendor "other" request whose one-byte answer the outcomes test.
struct VendorRead {
    UCHAR Request;
    USHORT Value;
};

struct IdentificationOutcome {
    RegisterTest Tests[2];  // one per read
    ULONG CapabilityMask;
    ULONG Options;
};

// A rule applies to every text that begins with its own: a text may carry a revision after the
// name ("DVQ729 rev B"), and a shorter text matches no longer rule.
struct IdentificationRule {
    PCWSTR Text;
    ULONG ReadCount;
    VendorRead Reads[2];
    ULONG OutcomeCount;
    IdentificationOutcome Outcomes[2];
    // No outcome matched: the device does not start (else it runs without capabilities).
    BOOLEAN FailWithoutOutcome;
    // A matched outcome's mask gives way to the product's IdentifiedMask where one is set.
    BOOLEAN ProductMaskOverrides;
};

const IdentificationRule* FindIdentificationRule(const WCHAR* text, ULONG characters);

// ---- Individual products ----

enum EndpointProfile : ULONG {
    EndpointProfileCommon,     // every endpoint but S/PDIF carries the device's capability words
    EndpointProfileMicBoost,   // the microphone capture endpoint adds kMicBoostCapability
    EndpointProfileFixedMasks  // fixed masks per endpoint type (see GetEndpointInfo)
};
constexpr ULONG kMicBoostCapability = 0x800000;

// The capability mask of one endpoint of a product with EndpointProfileFixedMasks; 0 for an
// endpoint the table does not name.
ULONG FixedEndpointMask(BOOLEAN capture, ULONG endpointType);

struct ProductIdentity {
    UsbProductRange Products;
    ULONG IdentifiedMask;  // replaces the identification rule's mask (ProductMaskOverrides)
    // Capability words when the device has no identification text; a product without them
    // does not start in that case.
    BOOLEAN StartsUnidentified;
    ULONG UnidentifiedMask;
    ULONG UnidentifiedMask2;
    EndpointProfile Endpoints;
    ULONG AsioSampleType;  // written when the device has no "ASIOMLDataBitDepth" yet; 0: none
    BOOLEAN ShowsMaker;    // the maker's name is published although the vendor hides it
    // The firmware switches its ASIO path when told by vendor request 0x07 (1 on, 0 off).
    BOOLEAN AsioStreamingSwitch;
};

// Null when the product has no row.
const ProductIdentity* FindProductIdentity(USHORT vendor, USHORT product);

// Devices of this vendor do not publish the maker's name unless their row says so.
constexpr USHORT kMakerHiddenVendor = 0x4A9C;
BOOLEAN ShowsMakerName(USHORT vendor, USHORT product);

// ASIO sample types.
constexpr ULONG kAsioSample16 = 16;
constexpr ULONG kAsioSample24 = 17;
constexpr ULONG kAsioSample24In32 = 27;

// ---- Capability words of the chip families without an identification rule ----

// The first row of the device's family whose vendor and product range match gives the words;
// a row with vendor 0 matches every device and ends the family's rows.
struct ChipCapabilityRow {
    HalVariant Variant;
    UsbProductRange Products;
    ULONG CapabilityMask;
    ULONG CapabilityMask2;
    ULONG Options;
    BOOLEAN ButtonThread;  // 417R: the device's button toggles its LEDs through the driver
};

// Null when the family has no rows.
const ChipCapabilityRow* FindChipCapabilities(HalVariant variant, USHORT vendor, USHORT product);

// ---- Class 2.0 products ----

// One row of a Class 2.0 product's fixed engine information. kAnyEndpointType stands for every
// type that no earlier row of the product names.
constexpr ULONG kAnyEndpointType = ULONG(-1);
struct Class20EndpointRow {
    UsbProductId Device;
    ULONG Type;
    BOOLEAN RenderOnly;
    ULONG CapabilityMask;
    ULONG Options;
};

// The row for this product, direction and endpoint type; null when the product has no rows (the
// generic rule applies) or none that matches (*listed tells the two apart).
const Class20EndpointRow* FindClass20EndpointRow(USHORT vendor, USHORT product, BOOLEAN capture, ULONG type,
                                                 PBOOLEAN listed);
// The Class 2.0 product whose ASIO drivers are registered when it starts.
BOOLEAN RegistersAsioDrivers(USHORT vendor, USHORT product);
// The Class 2.0 product whose capture endpoints offer no ASIO.
BOOLEAN CaptureWithoutAsio(USHORT vendor, USHORT product);
