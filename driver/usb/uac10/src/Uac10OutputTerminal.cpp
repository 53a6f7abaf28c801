#include "Uac10OutputTerminal.h"

namespace {
// Vendor requests (the selection is written with the read's request code); with
// "INITOTTYPEBYSEL" the device's own selection wins over a stored type at start; choosing the
// current type again sends nothing.
constexpr TerminalTypeRules kUac10TypeRules = {
    TRUE, Uac10GetCur, Uac10GetCur, Uac10VendorTypeList, FALSE, TRUE,
};
}  // namespace

CUAC10OutputTerminal::CUAC10OutputTerminal(PUNKNOWN outerUnknown, ULONG id, ULONG nodeTag)
    : TUacOutputTerminal(outerUnknown, id, kOutputTerminalLength, nodeTag, kUac10TypeRules)
{}

NTSTATUS CUAC10OutputTerminal::OnStatusInterrupt(ULONG, ULONG, PULONG)
{
    USHORT deviceType = 0;
    NTSTATUS status = ReadCurrentType(&deviceType);
    if (NT_SUCCESS(status)) {
        ULONG code = Uac10OutputCode(deviceType, TRUE);
        if (code == m_CurrentType) {
            return STATUS_SUCCESS;
        }
        m_CurrentType = code;
        AccessStoredType(SettingsWrite, &code);
    }
    ULONG refreshed = RefreshTypeNodes();
    return NT_SUCCESS(status) || refreshed ? STATUS_SUCCESS : status;
}
