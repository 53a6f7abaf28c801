// CMixerNode: a sum node that can turn into an input terminal (the stereo-mix pin).
#pragma once
#include "TerminalNode.h"

class CMixerNode : public IMixerMode, public CTerminalNode {
public:
    CMixerNode(PUNKNOWN outerUnknown, ULONG id);

    DECLARE_STD_UNKNOWN();

    // IMixerMode: non-zero makes the node an input terminal without sources, zero a sum node
    // with its sources again.
    NTSTATUS SetInputMode(UCHAR inputMode) override;

    // IAudioUnit: the sources of a sum node; the terminal part becomes the stereo-mix terminal.
    NTSTATUS SetSourceIds(ULONG count, const ULONG* ids) override;

protected:
    UCHAR m_InputMode;
    ULONG m_SavedSourceCount;
};
