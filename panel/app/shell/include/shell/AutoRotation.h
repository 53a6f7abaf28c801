#pragma once
// A page whose speakers can turn on their own (the virtual-speaker pages). The main handler
// stops such a page before profile work, so no turn writes the layout meanwhile.
#include <windows.h>

class IAutoRotation {
public:
    // Nothing unless the page turns. bStoreManual: switch the page to manual and store it;
    // otherwise stop the turning only, so the stored direction resumes at the next fill.
    virtual void StopAutoRotation(BOOL bStoreManual) = 0;

protected:
    ~IAutoRotation() = default;
};
