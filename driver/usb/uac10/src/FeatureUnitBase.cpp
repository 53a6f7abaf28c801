/*
 * Feature unit code shared by both class versions, driven by a FeatureUnitLayout and a table of
 * control rows. Init accepts the descriptor, takes its id, tries to read the device's extension
 * block, builds the controls and chains the nodes, in that order. Every request rebuilds a
 * CFeatureChannelMap from the descriptor and the parsed extension, resolves the channel with the
 * access it needs, and sends the layout's GET_CUR or SET_CUR code. m_ExtensionBytes keeps the
 * block that m_Extension was parsed from.
 */
#include "FeatureUnitBase.h"

namespace {
// The block's two-byte length is read at this memory offset; the block itself is read from offset
// 0.
constexpr USHORT kExtensionLengthOffset = 0x0010;
constexpr ULONG kExtensionLengthSize = 2;
}  // namespace

CFeatureUnitBase::CFeatureUnitBase(PUNKNOWN outerUnknown, ULONG id, UacClassVersion version,
                                   const FeatureUnitLayout& layout, const FeatureControlRow* controls,
                                   ULONG controlCount, BOOLEAN muteRequired)
    : CUac10Unit(outerUnknown, id, version),
      m_Feature(layout),
      m_Controls(controls),
      m_ControlCount(controlCount),
      m_MuteRequired(muteRequired),
      m_ExtensionBytes(nullptr),
      m_Extension{}
{}

CFeatureUnitBase::~CFeatureUnitBase()
{
    // The extension block is owned by the unit and freed with it.
    if (m_ExtensionBytes) {
        FreePool(m_ExtensionBytes);
    }
}

NTSTATUS CFeatureUnitBase::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_IUnitSwitchControl)) {
        return ReturnInterface(static_cast<IUnitSwitchControl*>(this), object);
    }
    if (object && IsEqualGUID(iid, IID_IUnitLevelControl)) {
        return ReturnInterface(static_cast<IUnitLevelControl*>(this), object);
    }
    return CUac10Unit::NonDelegatingQueryInterface(iid, object);
}

CFeatureChannelMap CFeatureUnitBase::ChannelMap() const
{
    // The map is rebuilt on each call from the current descriptor view and extension bitmaps.
    return CFeatureChannelMap(View(), *m_Feature.Map, ExtensionBitmaps());
}

NTSTATUS CFeatureUnitBase::Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
{
    NTSTATUS status = InitDescriptor(descriptor, device, hal, AcFeatureUnit, m_Feature.MinimumLength);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    if (!ChannelMap().IsValid()) {
        return STATUS_INVALID_PARAMETER;  // bControlSize 0
    }
    TakeDescriptorId();
    // The block is read before the controls are created so that vendor selectors can get controls;
    // a failed read only leaves them out.
    ReadExtensionBlock();
    status = CreateControls(OuterUnknown());
    if (NT_SUCCESS(status)) {
        ChainNodes();
    }
    return status;
}

// The block's length comes first, then the block; a device without it, or one whose answer does
// not hold together, leaves the unit without vendor controls.
VOID CFeatureUnitBase::ReadExtensionBlock()
{
    UCHAR lengthBytes[kExtensionLengthSize] = {};
    if (!NT_SUCCESS(
            ReadExact(Make(FALSE, TRUE, m_Layout.GetMem, kExtensionLengthOffset), lengthBytes, sizeof(lengthBytes)))) {
        return;
    }
    // Little-endian: bytes 0x20 0x00 give a block of 32 bytes.
    ULONG length = static_cast<ULONG>(lengthBytes[0] | lengthBytes[1] << 8);
    if (length < m_Feature.ExtensionHeader) {
        return;
    }
    auto* block = static_cast<PUCHAR>(AllocateZeroedPool(NonPagedPoolNx, length, m_Layout.PoolTag));
    if (!block) {
        return;
    }
    ULONG received = 0;
    NTSTATUS status = Request(Make(FALSE, TRUE, m_Layout.GetMem, 0), block, length, &received);
    // When the layout asks for the whole block, an answer shorter or longer than the announced
    // length is refused; otherwise the parser gets the received count.
    if (NT_SUCCESS(status) && m_Feature.WholeExtensionRead && received != length) {
        status = STATUS_INVALID_BUFFER_SIZE;
    }
    // The block is kept only when both the read and the parse succeed; otherwise it is freed and
    // m_Extension stays as the parser left it.
    if (!NT_SUCCESS(status) || !NT_SUCCESS(m_Feature.ParseExtension(block, received, &m_Extension))) {
        FreePool(block);
        return;
    }
    m_ExtensionBytes = block;
}

NTSTATUS CFeatureUnitBase::CreateControls(PUNKNOWN hal)
{
    return CreateFeatureControls(hal, ChannelMap(), m_Controls, m_ControlCount, m_Layout.PoolTag, m_MuteRequired);
}

NTSTATUS CFeatureUnitBase::GetChannelCount(ULONG selector, PULONG count)
{
    return ChannelMap().ChannelCount(selector, count);
}

NTSTATUS CFeatureUnitBase::CurrentValue(BOOLEAN in, ULONG selector, ULONG channel, PUCHAR bytes, ULONG length)
{
    UCHAR channelNumber = 0;
    // Reads need a readable control and writes a writable one, which matters only for the
    // paired-bit format.
    NTSTATUS status =
        ChannelMap().ResolveChannel(selector, channel, in ? ControlReadable : ControlWritable, &channelNumber);
    if (NT_SUCCESS(status)) {
        status = ControlTransfer(in, in ? m_Layout.GetCur : m_Layout.SetCur, selector, channelNumber, bytes, length);
    }
    return status;
}

NTSTATUS CFeatureUnitBase::GetCur(ULONG selector, ULONG channel, PUCHAR value)
{
    UCHAR byte = 0;
    // A null value is refused before any transfer goes out.
    NTSTATUS status = value ? CurrentValue(TRUE, selector, channel, &byte, 1) : STATUS_INVALID_PARAMETER;
    if (NT_SUCCESS(status)) {
        *value = byte;
    }
    return status;
}

NTSTATUS CFeatureUnitBase::SetCur(ULONG selector, ULONG channel, UCHAR value)
{
    return CurrentValue(FALSE, selector, channel, &value, 1);
}

NTSTATUS CFeatureUnitBase::GetCur(ULONG selector, ULONG channel, PLONG value)
{
    UCHAR bytes[2] = {};
    // LevelValueSize gives the transfer length; the two-byte buffer fits either size.
    NTSTATUS status =
        value ? CurrentValue(TRUE, selector, channel, bytes, LevelValueSize(selector)) : STATUS_INVALID_PARAMETER;
    if (NT_SUCCESS(status)) {
        *value = LevelFromDevice(selector, bytes);
    }
    return status;
}

NTSTATUS CFeatureUnitBase::SetCur(ULONG selector, ULONG channel, LONG value)
{
    UCHAR bytes[2] = {};
    LevelToDevice(selector, value, bytes);
    return CurrentValue(FALSE, selector, channel, bytes, LevelValueSize(selector));
}

NTSTATUS CFeatureUnitBase::GetRange(ULONG selector, PLONG maximum, PLONG minimum, PLONG resolution)
{
    CFeatureChannelMap map = ChannelMap();
    if (!map.IsValid() || !maximum || !minimum || !resolution) {
        return STATUS_INVALID_PARAMETER;
    }
    // The range is read from the first channel entry that carries the control, or from the master.
    return ReadRange(selector, map.RangeChannel(selector), maximum, minimum, resolution);
}
