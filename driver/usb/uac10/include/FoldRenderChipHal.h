// TFoldRenderChipHal: the variants of the chip families that offer their render endpoint as 7.1
// and play stereo through their own fold render stream (417R, GADE); capture is Class 1.0.
#pragma once
#include "HalChipFamily.h"

template <class RenderStream>
class TFoldRenderChipHal : public CHalChipFamily {
public:
    using CHalChipFamily::CHalChipFamily;

protected:
    NTSTATUS CreateStream(BOOLEAN capture, ULONG interfaceNumber, ULONG terminalNodeId,
                          CUSBStreamBase** stream) override
    {
        if (capture) {
            return CHalUAC10::CreateStream(capture, interfaceNumber, terminalNodeId, stream);
        }
        auto* render = new (NonPagedPoolNx, kHalUac10Tag) RenderStream(nullptr, interfaceNumber, terminalNodeId);
        *stream = render;
        if (!render) {
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        render->AddRef();
        return render->Init(0, static_cast<IHalAdapter*>(this));
    }
    BOOLEAN OffersEightChannelRender() const override { return TRUE; }
};
