/*
 * Render stream for the chip. Once the base stream has allocated for a client, the format's rate
 * and PCM bits are written to the codec. On each naming, the extra AC-3 and 96 kHz PCM formats
 * offered for the current endpoint kind are rebuilt. Format records live in three lists, and
 * removal by tag walks all of them under the engine lock that SetName holds.
 */
#include "UsbStreamRavxRender.h"

#include "EndpointTypes.h"
#include "LockGuards.h"
#include "RavxRenderFormats.h"
#include "RavxTables.h"

namespace {

BOOLEAN HasTag(const EngineFormat& format, USHORT tag) { return EffectiveFormatTag(format) == tag; }

// Unlinks and frees every record of the tag from an engine list.
VOID RemoveFromList(CObjectList* list, USHORT tag)
{
    for (ObjectListNode* node = list ? list->GetHeadPosition() : nullptr; node;) {
        // Next is saved before the node is unlinked and freed.
        ObjectListNode* next = node->Next;
        auto* format = static_cast<EngineFormat*>(node->Item);
        if (HasTag(*format, tag)) {
            list->RemoveAt(node);
            FreePool(format);
        }
        node = next;
    }
}
}  // namespace

NTSTATUS CUSBStreamRAVXRender::InitWithCodec(ULONG direction, PUNKNOWN adapter, IRavxCodec* codec)
{
    PAGED_CODE();
    NTSTATUS status = CUSBStreamBase::Init(direction, adapter);
    if (NT_SUCCESS(status)) {
        // The codec is kept only when the base init succeeded; without one, ProgramCodec writes
        // nothing.
        m_Codec = codec;
    }
    return status;
}

NTSTATUS CUSBStreamRAVXRender::AllocateResources(StreamClient* client, PULONG currentFrame)
{
    NTSTATUS status = AllocateForClient(client, currentFrame);
    if (NT_SUCCESS(status)) {
        // Codec programming runs only after allocation succeeds, and its result does not change
        // the returned status.
        ProgramCodec(client->Format);
    }
    return status;
}

// A write the codec refuses is not reported: the stream runs at the rate the codec keeps.
VOID CUSBStreamRAVXRender::ProgramCodec(const EngineFormat& format)
{
    PAGED_CODE();
    RavxRegisterWrite writes[2];
    const ULONG count = m_Codec ? RavxFormatRegisterWrites(format, writes) : 0;
    for (ULONG i = 0; i < count; ++i) {
        m_Codec->WriteCodecRegister(writes[i].Register, writes[i].Value, writes[i].Mask);
    }
}

VOID CUSBStreamRAVXRender::RemoveFormatsWithTag(USHORT tag)
{
    RemoveFromList(CStreamEngine::m_FormatList, tag);
    RemoveFromList(m_TwoChannelFormats, tag);
    PLIST_ENTRY head = &this->CUSBStreamBase::m_FormatList;
    for (PLIST_ENTRY entry = head->Flink; entry != head;) {
        PLIST_ENTRY next = entry->Flink;
        // The cast relies on the list entry sitting at the start of StreamFormatNode; the format
        // is copied out before its tag is read.
        auto* node = reinterpret_cast<StreamFormatNode*>(entry);
        EngineFormat format;
        RtlCopyMemory(&format, &node->Format, sizeof(format));
        if (HasTag(format, tag)) {
            RemoveEntryList(entry);
            FreePool(node);
        }
        entry = next;
    }
}

// Naming happens at install and on every endpoint-type change: each run starts by removing the
// AC-3 formats, so they are never doubled.
NTSTATUS CUSBStreamRAVXRender::SetName(PCWSTR name)
{
    PAGED_CODE();
    NTSTATUS status = CUSBStream10Render::SetName(name);
    if (!NT_SUCCESS(status)) {
        return status;
    }
    const ULONG type = GetEndpointType();
    if (type != EndpointSpeaker && type != EndpointHeadphones && type != EndpointSpdif) {
        return status;
    }
    CMutexGuard guard(EngineLock());
    RemoveFormatsWithTag(kRavxAc3Tag);
    // S/PDIF gets the three AC-3 formats, headphones and S/PDIF get 96 kHz PCM, and speakers get
    // none of them.
    if (type == EndpointSpdif) {
        for (const RavxAddedFormat& added : kRavxAc3Formats) {
            AddFormat(&added.Format, added.AlternateSetting);
        }
    }
    if (type != EndpointSpeaker) {
        AddFormat(&kRavxPcm96k.Format, kRavxPcm96k.AlternateSetting);
    }
    return status;
}
