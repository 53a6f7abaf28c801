// Model settings and records the harness reads: the PortCls version and forwarded content.
#include <mutex>

#include "pc_internal.h"
#include "pcmodel.h"

namespace {

struct ModelState {
    std::mutex lock;
    DWORD version = kVersionWinServer2003_UAAQFE;
    std::vector<pcmodel::ForwardedContent> forwarded;
};

ModelState& State()
{
    static ModelState state;
    return state;
}

}  // namespace

NTSTATUS PcForwardContentToDeviceObject(ULONG ContentId, PVOID, PCDRMFORWARD DrmForward)
{
    if (!DrmForward || !DrmForward->DeviceObject) return STATUS_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(State().lock);
    State().forwarded.push_back({ContentId, DrmForward->DeviceObject, DrmForward->FileObject});
    return STATUS_SUCCESS;
}

// Closes what a test left open and forgets its adapter devices (AdapterDevice.cpp).
void PcForgetDevices();

namespace pcmodel {

DWORD PortClsVersion()
{
    std::lock_guard<std::mutex> guard(State().lock);
    return State().version;
}

void SetPortClsVersion(DWORD version)
{
    std::lock_guard<std::mutex> guard(State().lock);
    State().version = version;
}

std::vector<ForwardedContent> ForwardedContents()
{
    std::lock_guard<std::mutex> guard(State().lock);
    return State().forwarded;
}

void Reset()
{
    PcForgetDevices();
    std::lock_guard<std::mutex> guard(State().lock);
    State().version = kVersionWinServer2003_UAAQFE;
    State().forwarded.clear();
}

}  // namespace pcmodel
