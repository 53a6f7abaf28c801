#include "Uac20OutputTerminal.h"

namespace {
// The class's terminal-type control (CUR and RANGE); a stored type wins over the device's own
// selection at start, and choosing a type always selects it on the device.
constexpr TerminalTypeRules kUac20TypeRules = {
    FALSE, Uac20Cur, Uac20Cur, Uac20Range, TRUE, FALSE,
};
}  // namespace

CUAC20OutputTerminal::CUAC20OutputTerminal(PUNKNOWN outerUnknown, ULONG id)
    : TUacOutputTerminal(outerUnknown, id, kOutputTerminal20Length, kUac20UnitTag, kUac20TypeRules)
{}

NTSTATUS CUAC20OutputTerminal::NonDelegatingQueryInterface(REFIID iid, PVOID* object)
{
    if (object && IsEqualGUID(iid, IID_ITerminalClock)) {
        return ReturnInterface(static_cast<ITerminalClock*>(this), object);
    }
    return TUacOutputTerminal::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUAC20OutputTerminal::OnStatusInterrupt(ULONG selector, ULONG, PULONG)
{
    if (selector == kTerminalTypeSelector) {
        USHORT deviceType = 0;
        NTSTATUS status = ReadCurrentType(&deviceType);
        if (!NT_SUCCESS(status)) {
            return status;
        }
        m_CurrentType = Uac10OutputCode(deviceType, TRUE);
        ULONG code = m_CurrentType;
        AccessStoredType(SettingsWrite, &code);
    } else if (selector != kConnectorSelector) {
        return STATUS_UNSUCCESSFUL;
    }
    RefreshTypeNodes();
    return STATUS_SUCCESS;
}
