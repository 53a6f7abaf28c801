/*
 * Wraps a CPartitionedConvolver for six inputs and two outputs at kInternalRate. Init prepares the
 * convolver and then sets the default format, and ProcessBlock renders into the first two outputs.
 */
#include "effects/ShapingConvolver.h"

namespace {

constexpr ULONG kDefaultInputs = 6;
constexpr ULONG kDefaultOutputs = 2;

}  // namespace

CShapingConvolver::CShapingConvolver() {}

CShapingConvolver::~CShapingConvolver() { ReleaseBuffers(); }

NTSTATUS CShapingConvolver::Init()
{
    const NTSTATUS status = m_Convolver.Init();
    if (!NT_SUCCESS(status)) {
        return status;
    }
    return SetFormat(kInternalRate, kDefaultInputs, kDefaultOutputs);
}

void CShapingConvolver::ProcessBlock(FLOAT* const* coreInputs, ULONG inputs, FLOAT* const* coreOutputs, ULONG outputs)
{
    // With fewer than kBlockOutputs outputs nothing is written.
    if (outputs >= kBlockOutputs) {
        m_Convolver.Process(coreInputs, inputs, coreOutputs[0], coreOutputs[1]);
    }
}
