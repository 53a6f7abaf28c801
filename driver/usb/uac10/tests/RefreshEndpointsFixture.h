// Renaming the wave subdevice of an engine whose endpoint type changed, for the Class 1.0 and
// Class 2.0 variants: engines with an endpoint-type node on their path handed to a bare variant.
#pragma once
#include <string>

#include "BareHalTest.h"
#include "StreamEngine.h"
#include "TerminalTypeNode.h"

// A render engine with an endpoint-type node on its path; no subdevice behind it, it records
// when its subdevice would go and come back.
class TypedEngine : public CStreamEngine {
public:
    explicit TypedEngine(ULONG id) : CStreamEngine(nullptr, id) {}
    NTSTATUS UpdateWaveSubdevice(PDEVICE_OBJECT, PIRP, PUNKNOWN) override
    {
        registeredAt = kmodel::Now();
        return STATUS_SUCCESS;
    }
    NTSTATUS RemoveWaveSubdevice(PDEVICE_OBJECT, PIRP, PUNKNOWN) override
    {
        removedAt = kmodel::Now();
        return STATUS_SUCCESS;
    }
    LONGLONG removedAt = -1;
    LONGLONG registeredAt = -1;
};

template <class Hal, ULONG Tag>
class RefreshEndpointsFixture : public BareHalTest<Hal, Tag> {
protected:
    using BareHalTest<Hal, Tag>::BareHalTest;
    using BareHalTest<Hal, Tag>::hal_;

    struct Added {
        TypedEngine* engine;
        CTerminalTypeNode* node;
    };
    // Adds a render engine named `name` whose type node starts at `type`.
    Added AddEngine(const char16_t* name, ULONG type)
    {
        auto* engine = new (NonPagedPoolNx, Tag) TypedEngine(hal_->GetEngineCount());
        engine->AddRef();
        EXPECT_EQ(engine->Init(0), STATUS_SUCCESS);
        auto* node = new (NonPagedPoolNx, Tag) CTerminalTypeNode(nullptr, 100 + hal_->GetEngineCount());
        node->AddRef();
        const ULONG types[] = {type, EndpointHeadphones, EndpointSpeaker};
        EXPECT_EQ(node->Init(0, 3, types), STATUS_SUCCESS);
        EXPECT_EQ(engine->AddPathUnit(node), STATUS_SUCCESS);
        EXPECT_EQ(engine->SetName(name), STATUS_SUCCESS);
        EXPECT_EQ(hal_->AddEngine(engine), STATUS_SUCCESS);
        static_cast<IAudioUnit*>(node)->Release();
        static_cast<IStreamEngine*>(engine)->Release();
        return {engine, node};
    }
    std::u16string Name(ULONG index)
    {
        PSTREAMENGINE engine = nullptr;
        EXPECT_EQ(hal_->GetEngine(index, &engine), STATUS_SUCCESS);
        WCHAR name[64] = {};
        engine->GetName(name);
        return name;
    }
};
