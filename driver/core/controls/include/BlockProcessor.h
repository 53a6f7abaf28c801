// IBlockProcessor: the slots of IAudioProcessor that a processor keeping no stream state fills
// alike (the reserved ones are not implemented; Start, Reset and Stop have nothing to do). The
// processor brings its Process.
#pragma once
#include "AudioProcessor.h"
#include "Unknown.h"

struct IBlockProcessor : public IAudioProcessor {
    NTSTATUS ReservedOne() override { return NotImplemented(); }
    NTSTATUS ReservedTwo() override { return NotImplemented(); }
    NTSTATUS Start(const EngineFormat*) override { return NoOperation(); }
    NTSTATUS Reset() override { return NoOperation(); }
    NTSTATUS Stop() override { return NoOperation(); }
};
