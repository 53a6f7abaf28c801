// Test-harness controls of the PortCls model. Tests and the simulator include this; driver
// code never does.
#pragma once
#include <portcls.h>

#include <string>
#include <vector>

namespace pcmodel {

// What IPortClsVersion::GetVersion answers (default kVersionWinServer2003_UAAQFE).
DWORD PortClsVersion();
void SetPortClsVersion(DWORD version);

// A registered subdevice, one entry per category of its filter descriptor.
struct SubdeviceInfo {
    PDEVICE_OBJECT fdo;
    std::u16string name;  // reference string of its interfaces
    GUID category;
    std::u16string symbolicLink;
};
std::vector<SubdeviceInfo> Subdevices();
std::vector<SubdeviceInfo> SubdevicesOfCategory(const GUID& category);

// Calls of PcForwardContentToDeviceObject so far.
struct ForwardedContent {
    ULONG contentId;
    PDEVICE_OBJECT deviceObject;
    PFILE_OBJECT fileObject;
};
std::vector<ForwardedContent> ForwardedContents();

// Between tests, before kmodel::Reset: closes KS objects still open, unregisters what is still
// registered (releasing ports and miniports), forgets adapter devices that were never
// removed, and restores the settings above.
void Reset();

}  // namespace pcmodel
