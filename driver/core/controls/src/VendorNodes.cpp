/*
 * Holds one byte for CVendorNode25; SetValue stores it yet returns STATUS_UNSUCCESSFUL.
 */
#include "VendorNodes.h"

NTSTATUS CVendorNode25::SetValue(UCHAR value)
{
    m_Value = value;
    return STATUS_UNSUCCESSFUL;
}

NTSTATUS CVendorNode25::GetValue(PUCHAR value)
{
    if (!value) {
        return STATUS_UNSUCCESSFUL;
    }
    *value = m_Value;
    return STATUS_SUCCESS;
}
