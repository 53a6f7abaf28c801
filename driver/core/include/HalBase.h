// CHalBase: common base of the USB audio device object and every hardware-abstraction variant.
// Keeps the device's units and engines, its EngineInfo record and its control-change bus.
#pragma once
#include "HalInterfaces.h"
#include "ObjectList.h"
#include "Unknown.h"

// Carries two interfaces plus CUnknown, whose DECLARE_STD_UNKNOWN gives the delegating IUnknown
// that forwards to outerUnknown. This lets the factories of HalFactory.h create a variant
// aggregated by the device object.
class CHalBase : public IHalAdapter, public IAdapterPowerManagement, public CUnknown {
public:
    explicit CHalBase(PUNKNOWN outerUnknown);
    ~CHalBase() override;

    DECLARE_STD_UNKNOWN();

    // IHalAdapter
    NTSTATUS GetEngineInfo(ULONG engineIndex, EngineInfo* info) override;
    NTSTATUS GetComponentId(PKSCOMPONENTID componentId) override;
    ULONG GetEngineCount() override;
    NTSTATUS GetEngine(ULONG index, PSTREAMENGINE* engine) override;
    ULONG GetUnitCount() override;
    NTSTATUS GetUnit(ULONG index, PAUDIOUNIT* unit) override;
    PDEVICE_OBJECT GetDeviceObject() override { return m_FunctionalDevice; }
    NTSTATUS Init(PRESOURCELIST resources, PDEVICE_OBJECT fdo, PDEVICE_OBJECT lowerDevice, PDEVICE_OBJECT pdo) override;
    NTSTATUS Start() override;
    NTSTATUS Stop() override;
    NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) override;
    NTSTATUS UnregisterCallback(PVOID handle) override;
    // Both defaults are virtual, so a variant may replace them; the base acts on no IRP and does
    // not probe hardware.
    NTSTATUS OnIrp(PIRP) override { return NoOperation(); }
    NTSTATUS ProbHW() override { return NotImplemented(); }
    NTSTATUS FinishTopology() override;
    NTSTATUS GetEndpointInfo(ULONG direction, ULONG endpointType, EngineInfo* info) override;

    // IAdapterPowerManagement
    VOID PowerChangeState(POWER_STATE newState) override;
    // The status is ReturnZero's result cast to NTSTATUS. A zero status is STATUS_SUCCESS, which
    // PortCls takes as consent to the power change.
    NTSTATUS QueryPowerChangeState(POWER_STATE) override { return static_cast<NTSTATUS>(ReturnZero()); }
    NTSTATUS QueryDeviceCapabilities(PDEVICE_CAPABILITIES capabilities) override;

    // For derived classes.
    NTSTATUS AddEngine(PSTREAMENGINE engine);
    NTSTATUS AddUnit(PAUDIOUNIT unit);
    NTSTATUS FindUnitById(ULONG id, PAUDIOUNIT* unit);
    NTSTATUS ApplyUnitValues();
    // Hands out the stored pointer without taking a reference, so a caller may use it only while
    // this object lives.
    PCALLBACK_OBJECT CallbackObject() const { return m_CallbackObject; }

protected:
    VOID ReleaseLists();

    PDEVICE_OBJECT m_FunctionalDevice;
    PDEVICE_OBJECT m_LowerDevice;
    PDEVICE_OBJECT m_PhysicalDevice;
    DEVICE_POWER_STATE m_DevicePowerState;
    // The control-change bus; per CallbackBus.h its owner dereferences it in the destructor.
    PCALLBACK_OBJECT m_CallbackObject;
    CObjectList* m_UnitList;
    CObjectList* m_EngineList;
    EngineInfo m_EngineInfo;

private:
    VOID BindSelectors();
    VOID BindSelectorInput(ULONG input, ISelectorNode* selector, ULONG sourceId, ULONG depth);
};
