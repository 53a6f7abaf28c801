/*
 * Holds fixed tables that tell device models apart, and the lookups that search them. Chip
 * families and identification rules are matched by the start of a reported text, product rows by
 * vendor and product ids, and chip capability rows by HAL variant and ids; some Class 2.0 products
 * also have per-endpoint rows. Every lookup walks its table in order and returns the first
 * matching row, so a row's position decides which of several matching rows is used. Lookups return
 * pointers into these static tables or null, so callers own nothing and must handle the null of an
 * unknown device.
 */
#include "DeviceIdentities.h"

#include "EndpointTypes.h"
#include "HalInterfaces.h"

namespace {

// Matched against the start of the reported text, first row first. A text that is itself the start
// of a later row's text would hide that row.
const ChipFamilyIdentity kChipFamilies[] = {
    // RAVX chips answer with control codes, not text.
    {u"\x000B\x0005\x0050", HalVariantRavx, 0, {}, {}},
    {u"MOLK", HalVariantMolk, 0, {}, {}},
    {u"TIRP", HalVariantTirp, 0, {}, {}},
    // Register 0x20 bit 1 clear and register 0x1A bits 1-3 = 4.
    {u"DVQ758K", HalVariant417R, 2, {0x20, 0x1A}, {{0x02, 0x00}, {0x0E, 0x08}}},
    {u"DVQ773", HalVariant417R, 1, {0x1A}, {{0xC1, 0x40}}},
    // DVQ746 chips carry either firmware; only the GADE firmware says so in its text, every
    // other DVQ746 runs as a plain Class 1.0 device.
    {u"DVQ746-GADE", HalVariantGade, 0, {}, {}},
};

// Searched like the chip families, by text prefix in row order. A text beginning DVQ758 matches
// the second row whether or not more characters follow.
const IdentificationRule kIdentificationRules[] = {
    {u"BEZU", 1, {{0x02, 0x0051}}, 1, {{{{0xFF, 0x1F}}, 0x3E10A0, 0}}, FALSE, TRUE},
    {u"DVQ758",
     2,
     {{0x00, 0x001A}, {0x00, 0x0020}},
     2,
     {{{{0x0E, 0x08}, {0x02, 0x00}}, 0x3E087, 0}, {{{0x0E, 0x0E}, {0x02, 0x00}}, 0x3E087, kEngineOptionAsio}},
     TRUE,
     FALSE},
    {u"HYLO", 0, {}, 1, {{{}, 0x23EF28F, 0}}, FALSE, FALSE},
    {u"DVQ729", 0, {}, 1, {{{}, 0, kEngineOptionAsio}}, FALSE, FALSE},
};

// Searched by FindProductIdentity in row order, so a vendor and product pair that two rows cover
// takes the upper row.
const ProductIdentity kProducts[] = {
    // vendor and products, identified mask, unidentified start and masks, endpoints, ASIO type, maker,
    // ASIO switch
    {{0x41AD, 0xB2C5, 0xB2C7}, 0x3E00A5, FALSE, 0, 0, EndpointProfileCommon, 0, FALSE, FALSE},
    {{0x4A9C, 0x53DF, 0x53DF}, 0x3E00A0, FALSE, 0, 0, EndpointProfileCommon, 0, FALSE, FALSE},
    {{0x52B6, 0x5D56, 0x5D56}, 0x3E00A4, FALSE, 0, 0, EndpointProfileCommon, 0, FALSE, FALSE},
    {{0x3E17, 0x596A, 0x596A}, 0, TRUE, 0x24, 0, EndpointProfileCommon, 0, FALSE, FALSE},
    {{0x36D9, 0x5AC5, 0x5AC5}, 0, TRUE, 0x3C0264, 12, EndpointProfileCommon, 0, FALSE, FALSE},
    {{0x4A9C, 0x535D, 0x535D}, 0, FALSE, 0, 0, EndpointProfileMicBoost, 0, FALSE, FALSE},
    {{0x4F27, 0x5C93, 0x5C93}, 0, FALSE, 0, 0, EndpointProfileFixedMasks, 0, FALSE, FALSE},
    {{0x5E37, 0x5631, 0x5631}, 0, FALSE, 0, 0, EndpointProfileCommon, kAsioSample24, FALSE, TRUE},
    {{0x7D2A, 0x5928, 0x5928}, 0, FALSE, 0, 0, EndpointProfileCommon, kAsioSample24, FALSE, FALSE},
    {{0x5E37, 0x5683, 0x5683}, 0, FALSE, 0, 0, EndpointProfileCommon, kAsioSample24In32, FALSE, TRUE},
    {{0x5E37, 0x56A2, 0x56A2}, 0, FALSE, 0, 0, EndpointProfileCommon, kAsioSample24In32, FALSE, TRUE},
    {{0x6B9D, 0x5F32, 0x5F33}, 0, FALSE, 0, 0, EndpointProfileCommon, kAsioSample24In32, FALSE, TRUE},
    {{0x4A9C, 0x5119, 0x511A}, 0, FALSE, 0, 0, EndpointProfileCommon, 0, TRUE, FALSE},
    {{0x4A9C, 0x51A1, 0x51A1}, 0, FALSE, 0, 0, EndpointProfileCommon, 0, TRUE, FALSE},
};

// Capability mask of one endpoint type in one direction; FixedEndpointMask looks rows up by both
// fields together.
struct FixedEndpoint {
    BOOLEAN Capture;
    ULONG EndpointType;
    ULONG CapabilityMask;
};
const FixedEndpoint kFixedEndpoints[] = {
    {TRUE, EndpointMic, 0x28000},
    {FALSE, EndpointHeadphones, 0x8},
    {FALSE, EndpointEchoSuppressingSpeakerphone, 0x40000},
};

// Compares at most characters code units of text, so text needs no terminator. DVQ773 matches a
// 7-character DVQ773A, but fails on a 5-character text at index 5 because the text ends before the
// prefix does. An empty prefix matches any text.
BOOLEAN BeginsWith(const WCHAR* text, ULONG characters, PCWSTR prefix)
{
    ULONG i = 0;
    for (; prefix[i]; ++i) {
        if (i >= characters || text[i] != prefix[i]) {
            return FALSE;
        }
    }
    return TRUE;
}

// Class 2.0 products with fixed engine information, rows of one product in order.
const Class20EndpointRow kClass20EndpointRows[] = {
    {{0x2F63, 0x5A5E}, EndpointSpeaker, FALSE, 0x3C008E, 0},
    {{0x2F63, 0x5A5E}, EndpointHeadphones, FALSE, 0x3C00AE, 0},
    {{0x2F63, 0x5A5E}, EndpointMic, FALSE, 0x28200, 0},
    {{0x2F63, 0x5A5E}, kAnyEndpointType, FALSE, 0, 0},
    {{0x5E37, 0x5781}, EndpointSpeaker, FALSE, 0x3C0087, 2},
    {{0x5E37, 0x5781}, EndpointHeadphones, FALSE, 0x3C0026, 2},
    {{0x5E37, 0x5781}, EndpointMic, FALSE, 0x28000, 2},
    {{0x5E37, 0x5781}, EndpointSpdif, FALSE, 0, 2},
    {{0x5E37, 0x5781}, EndpointLine, FALSE, 0, 2},
    {{0x5E37, 0x5781}, EndpointRecord, FALSE, 0, 2},
    {{0x5E37, 0x5781}, kAnyEndpointType, FALSE, 0, 0},
    {{0x5E37, 0x57CD}, EndpointSpeaker, FALSE, 0x3C0087, 2},
    {{0x5E37, 0x57CD}, EndpointHeadphones, FALSE, 0x3C0026, 2},
    {{0x5E37, 0x57CD}, EndpointMic, FALSE, 0x28000, 2},
    {{0x5E37, 0x57CD}, EndpointSpdif, FALSE, 0, 2},
    {{0x5E37, 0x57CD}, EndpointLine, FALSE, 0, 2},
    {{0x5E37, 0x57CD}, EndpointRecord, FALSE, 0, 2},
    {{0x5E37, 0x57CD}, kAnyEndpointType, FALSE, 0, 0},
    {{0x5E37, 0x5719}, EndpointHeadphones, FALSE, 0x603F, 3},
    {{0x5E37, 0x5719}, EndpointMic, FALSE, 0x29000, 0},
    {{0x5E37, 0x5719}, kAnyEndpointType, FALSE, 0, 0},
    {{0x4A9C, 0x54A6}, EndpointHeadphones, FALSE, 0, 2},
    {{0x4A9C, 0x54A6}, EndpointMic, FALSE, 0, 2},
    {{0x4A9C, 0x54A6}, EndpointSpdif, TRUE, 0, 2},
    {{0x4A9C, 0x54A6}, kAnyEndpointType, FALSE, 0, 0},
};

// Each of these two ids is compared whole by Is in the matching query below.
constexpr UsbProductId kAsioRegisteringProduct = {0x5E37, 0x57CD};
constexpr UsbProductId kCaptureWithoutAsioProduct = {0x5E37, 0x5895};

}  // namespace

// Returns the first family whose text begins the reported text, or null when none does.
const ChipFamilyIdentity* FindChipFamily(const WCHAR* text, ULONG characters)
{
    for (const ChipFamilyIdentity& family : kChipFamilies) {
        if (BeginsWith(text, characters, family.Text)) {
            return &family;
        }
    }
    return nullptr;
}

const IdentificationRule* FindIdentificationRule(const WCHAR* text, ULONG characters)
{
    for (const IdentificationRule& rule : kIdentificationRules) {
        if (BeginsWith(text, characters, rule.Text)) {
            return &rule;
        }
    }
    return nullptr;
}

const ProductIdentity* FindProductIdentity(USHORT vendor, USHORT product)
{
    for (const ProductIdentity& identity : kProducts) {
        if (identity.Products.Covers(vendor, product)) {
            return &identity;
        }
    }
    return nullptr;
}

// Every vendor except kMakerHiddenVendor shows its maker name. For that vendor only a product row
// with ShowsMaker set does, and an unlisted product does not.
BOOLEAN ShowsMakerName(USHORT vendor, USHORT product)
{
    if (vendor != kMakerHiddenVendor) {
        return TRUE;
    }
    const ProductIdentity* identity = FindProductIdentity(vendor, product);
    return identity && identity->ShowsMaker;
}

// Returns 0 for a direction and type pair that has no row, for example capture headphones.
ULONG FixedEndpointMask(BOOLEAN capture, ULONG endpointType)
{
    for (const FixedEndpoint& endpoint : kFixedEndpoints) {
        if (endpoint.Capture == capture && endpoint.EndpointType == endpointType) {
            return endpoint.CapabilityMask;
        }
    }
    return 0;
}

namespace {
// Rows are tried in order, and the first with the right variant that accepts the ids wins. A row
// listed later for the same variant is reached only when every earlier row of that variant refused
// the ids.
const ChipCapabilityRow kChipCapabilities[] = {
    // variant, vendor and products, mask, second mask, options, button thread
    {HalVariantMolk, {0, 0, 0}, 0x3FE02F, 12, 0, FALSE},
    {HalVariantTirp, {0x3E17, 0x59C3, 0x59C3}, 0x24, 0, 0, FALSE},
    {HalVariantTirp, {0, 0, 0}, 0x0F, 0, 0, FALSE},
    {HalVariant417R, {0x4A9C, 0x54F3, 0x54F3}, 0x28200, 0, 0, TRUE},
    {HalVariant417R, {0x7579, 0x6A40, 0x6A40}, 0x28000, 0, 0, FALSE},
    {HalVariant417R, {0x7579, 0x6A50, 0x6A50}, 0x28000, 0, 0, FALSE},
    {HalVariant417R, {0x7579, 0x6A60, 0x6A60}, 0x28000, 0, 0, FALSE},
    {HalVariant417R, {0x7579, 0x6A70, 0x6A70}, 0x28000, 0, 0, FALSE},
    {HalVariant417R, {0x7579, 0x6B40, 0x6B40}, 0x28000, 0, 0, FALSE},
    {HalVariant417R, {0x7579, 0x6B50, 0x6B50}, 0x28000, 0, 0, FALSE},
    {HalVariant417R, {0x7579, 0x6B60, 0x6B60}, 0x28000, 0, 0, FALSE},
    {HalVariant417R, {0x7579, 0x6B70, 0x6B70}, 0x28000, 0, 0, FALSE},
    {HalVariant417R, {0x7579, 0x6B80, 0x6B80}, 0x28000, 0, 0, FALSE},
    {HalVariant417R, {0x7579, 0x6B90, 0x6B90}, 0x28000, 0, 0, FALSE},
    {HalVariant417R, {0, 0, 0}, 0x28200, 0, 0, FALSE},
    {HalVariantGade, {0x7BEC, 0x6149, 0x6149}, 0x3E0084, 0, 0x41, FALSE},
    {HalVariantGade, {0x2AF3, 0x619D, 0x619D}, 0x3E0084, 0, 0, FALSE},
    {HalVariantGade, {0x31B4, 0x7E20, 0x7E24}, 0x3E0084, 0, 0x40, FALSE},
    {HalVariantGade, {0x31B4, 0x7E26, 0x7E26}, 0x3E1080, 0, 0, FALSE},
    {HalVariantGade, {0x31B4, 0x7E27, 0x7E2F}, 0x3E0084, 0, 0x40, FALSE},
    {HalVariantGade, {0x3959, 0x621A, 0x621A}, 0x3E0084, 0, 0x40, FALSE},
    {HalVariantGade, {0x4A9C, 0x51A1, 0x51A1}, 0x3E0084, 0, 0x40, FALSE},
    {HalVariantGade, {0x4A9C, 0x51F9, 0x51F9}, 0x3E0084, 0, 0x40, FALSE},
    {HalVariantGade, {0x4B7A, 0x62AB, 0x62AB}, 0x3E0084, 0, 0x40, FALSE},
    {HalVariantGade, {0x56DD, 0x62E5, 0x62E5}, 0x3E0284, 0, 0, FALSE},
    {HalVariantGade, {0, 0, 0}, 0x3E1084, 0, 0, FALSE},
};
}  // namespace

const ChipCapabilityRow* FindChipCapabilities(HalVariant variant, USHORT vendor, USHORT product)
{
    for (const ChipCapabilityRow& row : kChipCapabilities) {
        if (row.Variant == variant && (row.Products.IsAnyDevice() || row.Products.Covers(vendor, product))) {
            return &row;
        }
    }
    return nullptr;
}

// Sets *listed once any row names the device, so the caller can tell an unlisted device (null,
// *listed FALSE) from a listed one. For a listed device it returns the first of its rows whose
// type matches, skipping render-only rows on capture, or else the kAnyEndpointType row that ends
// each product's rows. For example, capture S/PDIF on 0x4A9C/0x54A6 skips the render-only S/PDIF
// row and gets the kAnyEndpointType row.
const Class20EndpointRow* FindClass20EndpointRow(USHORT vendor, USHORT product, BOOLEAN capture, ULONG type,
                                                 PBOOLEAN listed)
{
    *listed = FALSE;
    for (const Class20EndpointRow& row : kClass20EndpointRows) {
        if (!row.Device.Is(vendor, product)) {
            continue;
        }
        *listed = TRUE;
        if (row.Type == kAnyEndpointType || (row.Type == type && (!row.RenderOnly || !capture))) {
            return &row;
        }
    }
    return nullptr;
}

BOOLEAN RegistersAsioDrivers(USHORT vendor, USHORT product) { return kAsioRegisteringProduct.Is(vendor, product); }

BOOLEAN CaptureWithoutAsio(USHORT vendor, USHORT product) { return kCaptureWithoutAsioProduct.Is(vendor, product); }
