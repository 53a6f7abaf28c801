// The selector-input part of the controls that sit on one input path of a selector: which
// input this path is and which input the selector has chosen.
#pragma once
#include "HalInterfaces.h"

class CSelectorInputListener : public ISelectorInputListener {
public:
    CSelectorInputListener() : m_InputIndex(0), m_SelectedInput(0) {}
    virtual ~CSelectorInputListener() = default;

    NTSTATUS SelectorChanged(ULONG, ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS SetSelectedInput(ULONG value) override
    {
        m_SelectedInput = value;
        return STATUS_SUCCESS;
    }
    NTSTATUS SetInputIndex(ULONG value) override
    {
        m_InputIndex = value;
        return STATUS_SUCCESS;
    }

    // True when this path is the selector's chosen input.
    BOOLEAN IsSelectedPath() const { return m_InputIndex == m_SelectedInput; }

protected:
    volatile ULONG m_InputIndex;
    volatile ULONG m_SelectedInput;
};
