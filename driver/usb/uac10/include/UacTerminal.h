// What the Class 1.0 and 2.0 terminals share, over the unit base of their class (CUac10Unit or
// CUac20Unit): the Init steps and ITerminalNode frame, an input terminal's one type with its jack
// records, and an output terminal's list of terminal types with the jack records of each. The
// classes differ in their requests and in how they read and report jacks: each names its
// terminal-type requests in a TerminalTypeRules record and gives its jack steps; the steps
// themselves are written once here. The chip families' terminals build on the Class 1.0 ones.
#pragma once
#include "SettingsStore.h"
#include "Uac10Unit.h"
#include "UnitControlInterfaces.h"

// The answer of a terminal query with one value.
inline NTSTATUS AnswerValue(PULONG out, ULONG value)
{
    if (!out) {
        return STATUS_INVALID_PARAMETER;
    }
    *out = value;
    return STATUS_SUCCESS;
}

template <class TUnit>
class TUacTerminal : public ITerminalNode, public TUnit {
public:
    using TUnit::OuterUnknown;
    DECLARE_STD_UNKNOWN()
    {
        if (object && IsEqualGUID(iid, IID_ITerminalNode)) {
            return ReturnInterface(static_cast<ITerminalNode*>(this), object);
        }
        return TUnit::NonDelegatingQueryInterface(iid, object);
    }

    using CUsbUnitBase::Init;
    // Checks and copies the descriptor, builds the terminal's nodes and chains them.
    NTSTATUS Init(const UCHAR* descriptor, PUNKNOWN device, CHalBase* hal)
    {
        NTSTATUS status = this->InitDescriptor(descriptor, device, hal, m_Subtype, m_DescriptorLength);
        if (NT_SUCCESS(status)) {
            status = CreateControls(OuterUnknown());
        }
        if (NT_SUCCESS(status)) {
            this->ChainNodes();
        }
        return status;
    }
    virtual NTSTATUS CreateControls(PUNKNOWN hal) = 0;

    // The terminal nodes hold the engine information.
    NTSTATUS GetEngineInfo(EngineInfo*) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS SetEngineInfo(const EngineInfo*) override { return STATUS_NOT_IMPLEMENTED; }

protected:
    // descriptorLength: the fixed part of the class's descriptor; nodeTag: the pool tag of the
    // nodes the terminal makes (a chip family's own, or the class's).
    TUacTerminal(PUNKNOWN outerUnknown, ULONG id, UCHAR subtype, ULONG descriptorLength, ULONG nodeTag)
        : TUnit(outerUnknown, id), m_NodeTag(nodeTag), m_Subtype(subtype), m_DescriptorLength(descriptorLength)
    {}

    USHORT TerminalType() const { return this->View().U16At(4); }
    // Id and kind from the descriptor; an output terminal also takes bSourceID as its source.
    NTSTATUS SetTerminalFields()
    {
        CDescriptorView view = this->View();
        this->m_Id = view.U8At(3);
        this->m_Kind = m_Subtype;
        if (m_Subtype != AcOutputTerminal) {
            return STATUS_SUCCESS;
        }
        ULONG source = view.U8At(kOutputTerminalSourceByte);
        return this->SetSourceIds(1, &source);
    }

    ULONG m_NodeTag;

private:
    static constexpr ULONG kOutputTerminalSourceByte = 7;  // the same in both classes

    UCHAR m_Subtype;
    ULONG m_DescriptorLength;
};

// An input terminal: one endpoint type, reported from its terminal type, and the jack records
// its class reads.
template <class TUnit>
class TUacInputTerminal : public TUacTerminal<TUnit> {
public:
    ~TUacInputTerminal() override
    {
        if (m_Jacks) {
            FreePool(m_Jacks);
        }
    }

    // Jack descriptions (not for a USB streaming terminal), then the one input-terminal node.
    NTSTATUS CreateControls(PUNKNOWN hal) override
    {
        if (!hal || !this->m_Hal) {
            return STATUS_INVALID_PARAMETER;
        }
        this->SetTerminalFields();
        if (this->TerminalType() != kTerminalUsbStreaming) {
            NTSTATUS status = ReadJackDescriptions();
            if (!NT_SUCCESS(status)) {
                return status;
            }
        }
        return this->AddInputTerminalNode(this->TerminalType(), this->m_NodeTag);
    }

    NTSTATUS GetType(PULONG type) override { return AnswerValue(type, ReportedCode()); }
    NTSTATUS GetTypeCount(PULONG count) override { return AnswerValue(count, 1); }
    NTSTATUS GetTypes(PULONG types) override { return GetType(types); }
    // The one type cannot change.
    NTSTATUS SetType(ULONG type) override { return type == ReportedCode() ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER; }
    NTSTATUS GetJackCount(PULONG count, ULONG) override
    {
        return AnswerValue(count, Uac10InputHasJacks(this->TerminalType()) ? m_JackCount : 0);
    }

protected:
    TUacInputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG descriptorLength, ULONG nodeTag)
        : TUacTerminal<TUnit>(outerUnknown, id, AcInputTerminal, descriptorLength, nodeTag),
          m_JackCount(0),
          m_Jacks(nullptr)
    {}

    // The code GetType reports for the terminal type.
    virtual ULONG ReportedCode() const = 0;
    // Reads the jack records into m_Jacks; a failure ends the build.
    virtual NTSTATUS ReadJackDescriptions() = 0;
    // A status interrupt: the terminal's node is refreshed from the device and its id returned.
    NTSTATUS RefreshTerminalNode(PULONG nodeId)
    {
        ULONG id = 0;
        if (!this->RefreshNodes(UnitKindInputTerminal, TRUE, &id)) {
            return STATUS_UNSUCCESSFUL;
        }
        if (nodeId) {
            *nodeId = id;
        }
        return STATUS_SUCCESS;
    }

    ULONG m_JackCount;
    JackRecord* m_Jacks;
};

// The requests by which an output terminal's class reads and chooses its terminal type, and the
// rules that differ between the classes.
struct TerminalTypeRules {
    BOOLEAN Vendor;        // vendor requests (Class 1.0) or the class's own (2.0)
    UCHAR ReadCurrent;     // request reading the current type
    UCHAR Select;          // request selecting a type (written)
    UCHAR ReadList;        // request reading the list of types
    BOOLEAN StoredWins;    // a stored type beats the device's selection even with "INITOTTYPEBYSEL"
    BOOLEAN KeepsCurrent;  // SetType of the current type sends nothing and refreshes nothing
};

// An output terminal that may take one of several terminal types: one output-terminal node per
// type and, for more than one, the endpoint-type node; the chosen type is kept in the setting
// "UACUnit" + id. Jack outputs, whose endpoint kinds the driver fixes, keep those kinds in the
// same type list.
template <class TUnit>
class TUacOutputTerminal : public TUacTerminal<TUnit> {
public:
    ~TUacOutputTerminal() override
    {
        for (JackRecord* jacks : m_Jacks) {
            if (jacks) {
                FreePool(jacks);
            }
        }
    }

    // The type from the descriptor and the stored setting, or the device's list of types.
    NTSTATUS CreateControls(PUNKNOWN hal) override
    {
        if (!hal || !this->m_Hal) {
            return STATUS_INVALID_PARAMETER;
        }
        NTSTATUS status = this->SetTerminalFields();
        if (!NT_SUCCESS(status)) {
            return status;
        }
        ULONG stored = Uac10OutputCode(this->TerminalType());
        NTSTATUS storedStatus = this->AccessStoredType(SettingsRead, &stored);
        ULONG byDevice = 0;
        AccessSetting(this->SettingsDevice(), SettingsRead, &byDevice, sizeof(byDevice), u"INITOTTYPEBYSEL");
        m_CurrentType = stored;
        if (this->TerminalType() == kTerminalUsbStreaming || !HasConnector()) {
            m_TypeCount = 1;
            m_Codes[0] = stored;
            m_Types[0] = this->TerminalType();
        } else {
            USHORT deviceType = 0;
            BOOLEAN deviceWins = byDevice && (!m_Rules.StoredWins || storedStatus == STATUS_OBJECT_NAME_NOT_FOUND);
            if (NT_SUCCESS(ReadCurrentType(&deviceType)) && deviceWins) {
                m_CurrentType = Uac10OutputCode(deviceType);
            }
            status = ProbeTypes();
            if (!NT_SUCCESS(status)) {
                return status;
            }
            ULONG k = FindCode(m_CurrentType);
            if (m_TypeCount > 1 && k < m_TypeCount) {
                SelectOnDevice(m_Types[k]);
            }
        }
        return this->AddTypeNodes(m_TypeCount, m_Codes, nullptr, this->m_NodeTag);
    }

    NTSTATUS GetType(PULONG type) override { return AnswerValue(type, m_CurrentType); }
    NTSTATUS GetTypeCount(PULONG count) override { return AnswerValue(count, m_TypeCount); }
    NTSTATUS GetTypes(PULONG types) override
    {
        if (!types) {
            return STATUS_INVALID_PARAMETER;
        }
        for (ULONG k = 0; k < m_TypeCount; ++k) {
            types[k] = m_Codes[k];
        }
        return STATUS_SUCCESS;
    }
    // Selects the type on the device (its answer is not checked: a device that refuses keeps
    // its own selection), stores it and refreshes the output-terminal nodes.
    NTSTATUS SetType(ULONG type) override
    {
        if (m_Rules.KeepsCurrent && type == m_CurrentType) {
            return STATUS_SUCCESS;
        }
        ULONG k = FindCode(type);
        if (k == m_TypeCount) {
            return STATUS_UNSUCCESSFUL;
        }
        SelectOnDevice(m_Types[k]);
        m_CurrentType = type;
        this->AccessStoredType(SettingsWrite, &type);
        this->RefreshNodes(UnitKindOutputTerminal, FALSE);
        return STATUS_SUCCESS;
    }
    NTSTATUS GetJackCount(PULONG count, ULONG typeIndex) override
    {
        if (!count || this->TerminalType() == kTerminalUsbStreaming || !HasConnector()) {
            return AnswerValue(count, 0);
        }
        return typeIndex < m_TypeCount ? AnswerValue(count, m_JackCounts[typeIndex]) : STATUS_INVALID_PARAMETER;
    }
    // The device reports the jack status of the current type only; the others are connected as
    // the setting "SetJackConnect" says.
    NTSTATUS GetJacks(ULONG size, PVOID jacks, ULONG typeIndex) override
    {
        if (!jacks || typeIndex >= m_TypeCount || this->TerminalType() == kTerminalUsbStreaming || !HasConnector()) {
            return STATUS_INVALID_PARAMETER;
        }
        ULONG count = m_JackCounts[typeIndex];
        JackRecord* records = m_Jacks[typeIndex];
        if (m_Codes[typeIndex] == m_CurrentType) {
            return ReportCurrentJacks(records, count, size, jacks);
        }
        return this->ReportStoredJacks(records, count, size, jacks);
    }

protected:
    TUacOutputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG descriptorLength, ULONG nodeTag,
                       const TerminalTypeRules& rules)
        : TUacTerminal<TUnit>(outerUnknown, id, AcOutputTerminal, descriptorLength, nodeTag),
          m_CurrentType(0),
          m_TypeCount(0),
          m_Codes{},
          m_Types{},
          m_JackCounts{},
          m_Jacks{},
          m_Rules(rules)
    {}

    // Whether the terminal has the connector control (Class 2.0 says so in its descriptor): without
    // it there is no type list and no jack.
    virtual BOOLEAN HasConnector() const { return TRUE; }
    // Reads the jack records of the terminal type selected on the device.
    virtual NTSTATUS ReadJackDescriptions(JackRecord** records, PULONG count) = 0;
    // The current type's records with their connected state from the device.
    virtual NTSTATUS ReportCurrentJacks(JackRecord* records, ULONG count, ULONG size, PVOID out) = 0;

    // The index of a code in the type list; m_TypeCount when it is not there.
    ULONG FindCode(ULONG code) const
    {
        ULONG k = 0;
        while (k < m_TypeCount && m_Codes[k] != code) {
            ++k;
        }
        return k;
    }
    NTSTATUS ReadCurrentType(PUSHORT type)
    {
        UCHAR bytes[2] = {};
        NTSTATUS status = this->ReadExact(TypeRequest(TRUE, m_Rules.ReadCurrent), bytes, 2);
        *type = static_cast<USHORT>(bytes[0] | bytes[1] << 8);
        return status;
    }
    // Refreshes the endpoint-type node and the output-terminal nodes; the number refreshed.
    ULONG RefreshTypeNodes()
    {
        ULONG refreshed = this->RefreshNodes(UnitKindEndpointType, TRUE);
        return refreshed + this->RefreshNodes(UnitKindOutputTerminal, FALSE);
    }

    // Jack outputs: appends a kind to the type list (before Init); a full list takes no more.
    VOID AppendKind(ULONG kind)
    {
        if (m_TypeCount < kMaxTerminalTypes) {
            m_Codes[m_TypeCount++] = kind;
        }
    }
    // Jack outputs whose kind the driver chooses alone (Class 2.0, 417R): the kind starts from
    // the descriptor at every start (no stored type is read), and every kind's node carries the
    // fixed engine information.
    NTSTATUS AddFixedKindNodes(PUNKNOWN hal, PULONG current)
    {
        if (!hal || !this->m_Hal) {
            return STATUS_INVALID_PARAMETER;
        }
        NTSTATUS status = this->SetTerminalFields();
        if (!NT_SUCCESS(status)) {
            return status;
        }
        *current = Uac10OutputCode(this->TerminalType());
        EngineInfo info{};
        info.CapabilityMask = kJackOutputEngineCapabilities;
        return this->AddTypeNodes(m_TypeCount, m_Codes, &info, this->m_NodeTag);
    }
    // Jack outputs: a kind of the list becomes `current` and is stored; nothing is sent.
    NTSTATUS ChooseKind(ULONG kind, PULONG current)
    {
        if (FindCode(kind) == m_TypeCount) {
            return STATUS_UNSUCCESSFUL;
        }
        *current = kind;
        this->AccessStoredType(SettingsWrite, &kind);
        return STATUS_SUCCESS;
    }
    // Jack outputs: the jacks of kind k described by a table.
    NTSTATUS GetKindJackCount(PULONG count, ULONG typeIndex, const KindJackTable& table) const
    {
        return typeIndex < m_TypeCount ? AnswerValue(count, CountKindJacks(table, m_Codes[typeIndex]))
                                       : STATUS_INVALID_PARAMETER;
    }
    // Jack outputs: the records of kind k, connected when k is `current` or "SetJackConnect"
    // says so; a buffer too small for all of them is left as it is.
    NTSTATUS GetKindJacks(ULONG size, PVOID jacks, ULONG typeIndex, const KindJackTable& table, ULONG current)
    {
        if (!jacks || typeIndex >= m_TypeCount) {
            return STATUS_INVALID_PARAMETER;
        }
        ULONG kind = m_Codes[typeIndex];
        if (CountKindJacks(table, kind) == 0) {
            return STATUS_SUCCESS;
        }
        ULONG connectAll = 0;
        AccessSetting(this->SettingsDevice(), SettingsRead, &connectAll, sizeof(connectAll), u"SetJackConnect");
        WriteKindJacks(table, kind, connectAll || current == kind, size, jacks);
        return STATUS_SUCCESS;
    }

    ULONG m_CurrentType;
    ULONG m_TypeCount;
    ULONG m_Codes[kMaxTerminalTypes];
    USHORT m_Types[kMaxTerminalTypes];
    ULONG m_JackCounts[kMaxTerminalTypes];
    JackRecord* m_Jacks[kMaxTerminalTypes];

private:
    static constexpr ULONG kTypeEntrySize = 6;

    Uac10ControlRequest TypeRequest(BOOLEAN in, UCHAR request) const
    {
        return this->Make(m_Rules.Vendor, in, request, kTerminalTypeControl);
    }
    VOID SelectOnDevice(USHORT type)
    {
        UCHAR bytes[2] = {static_cast<UCHAR>(type), static_cast<UCHAR>(type >> 8)};
        this->Request(TypeRequest(FALSE, m_Rules.Select), bytes, 2);
    }
    // The device's list of terminal types. A device without it, or one naming fewer than two or
    // more types than a terminal node can carry, keeps the descriptor's type. Each type is
    // selected in turn to read its jacks; then the remembered current type is set again.
    NTSTATUS ProbeTypes()
    {
        UCHAR head[2] = {};
        ULONG count = 0;
        if (NT_SUCCESS(this->ReadExact(TypeRequest(TRUE, m_Rules.ReadList), head, 2))) {
            count = static_cast<ULONG>(head[0] | head[1] << 8);
        }
        if (count < 2 || count > kMaxTerminalTypes) {
            count = 1;
            m_Types[0] = this->TerminalType();
        } else {
            UCHAR list[2 + kTypeEntrySize * kMaxTerminalTypes] = {};
            NTSTATUS status = this->ReadExact(TypeRequest(TRUE, m_Rules.ReadList), list, 2 + kTypeEntrySize * count);
            if (NT_SUCCESS(status) && static_cast<ULONG>(list[0] | list[1] << 8) != count) {
                status = STATUS_INVALID_BUFFER_SIZE;
            }
            if (!NT_SUCCESS(status)) {
                return status;
            }
            for (ULONG k = 0; k < count; ++k) {
                const UCHAR* entry = list + 2 + kTypeEntrySize * k;
                m_Types[k] = static_cast<USHORT>(entry[0] | entry[1] << 8);
            }
        }
        m_TypeCount = count;
        ULONG remembered = m_CurrentType;
        for (ULONG k = 0; k < count; ++k) {
            m_Codes[k] = Uac10OutputCode(m_Types[k]);
            if (count > 1) {
                SelectOnDevice(m_Types[k]);
            }
            NTSTATUS status = ReadJackDescriptions(&m_Jacks[k], &m_JackCounts[k]);
            if (!NT_SUCCESS(status)) {
                return status;
            }
        }
        if (count > 1) {
            SetType(remembered);
        }
        return STATUS_SUCCESS;
    }

    const TerminalTypeRules& m_Rules;
};
