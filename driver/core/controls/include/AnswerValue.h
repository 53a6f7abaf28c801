// The answer of a node's query for one value: STATUS_INVALID_PARAMETER without a place to put it.
#pragma once
#include <wdm.h>

template <typename T>
NTSTATUS AnswerValue(T* out, const T& value)
{
    if (!out) {
        return STATUS_INVALID_PARAMETER;
    }
    *out = value;
    return STATUS_SUCCESS;
}
