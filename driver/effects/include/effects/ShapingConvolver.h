// The shaper's convolution path: the block processor around the partitioned convolver and its
// FIR stage.
#pragma once
#include <DriverAlloc.h>
#include <wdm.h>

#include "effects/BlockProcessor.h"
#include "effects/PartitionedConvolver.h"

class CShapingConvolver : public CBlockProcessor, public CPoolObject {
public:
    CShapingConvolver();
    ~CShapingConvolver() override;

    // Convolver setup (mode 1, code 29, no FIR), then 44100 Hz, 6 inputs, 2 outputs.
    NTSTATUS Init();

    void ProcessBlock(FLOAT* const* coreInputs, ULONG inputs, FLOAT* const* coreOutputs, ULONG outputs) override;
    void Clear() override { m_Convolver.Clear(); }

    void SetFilterSet(LONG type, LONG code) { m_Convolver.SetFilterSet(type, code); }
    void SetFirType(LONG code) { m_Convolver.SetFirType(code); }
    const CPartitionedConvolver& Convolver() const { return m_Convolver; }

private:
    CPartitionedConvolver m_Convolver;
};
