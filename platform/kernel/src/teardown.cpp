// What is still outstanding at the end of a test, and the reset between tests.
#include <cstdio>

#include "internal.h"

using namespace kmodel::detail;
using kmodel::Fail;

namespace kmodel {

// Gathers leaks from each subsystem into one list in a fixed order, pool first. Entries of kind
// "permanent" are included here.
std::vector<Leak> Outstanding()
{
    std::vector<Leak> all;
    for (auto part : {PoolOutstanding(), IoOutstanding(), ClockOutstanding(), CallbackOutstanding(),
                      HandlesOutstanding(), ObjectsOutstanding(), TimerResolutionOutstanding()})
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string LeakReport()
{
    std::string report;
    for (const Leak& leak : Outstanding())
        report += leak.kind + ": " + leak.detail + "\n";
    return report;
}

// Walks the same list as LeakReport but skips kind "permanent", so only other kinds fail the test,
// all listed in one message.
void CheckNoLeaks()
{
    std::string report;
    for (const Leak& leak : Outstanding())
        if (leak.kind != "permanent") report += "\n  " + leak.kind + ": " + leak.detail;
    if (!report.empty()) Fail("left outstanding at teardown:%s", report.c_str());
}

void Reset()
{
    SetCurrentIrql(PASSIVE_LEVEL);
    SetClockMode(ClockMode::Manual);
    SetHarnessWaitLimit(detail::kHarnessWaitLimit);
    // System threads are joined and clock threads stopped before any Forget call, so those threads
    // have ended before their state is cleared.
    JoinSystemThreads();
    StopClockThreads();
    ForgetCallbacks();
    ForgetPnp();
    ForgetObjects();
    ForgetIo();
    ForgetProcesses();
    ForgetRegistry();
    ForgetFiles();
    ForgetPool();
    ResetClock();
    ForgetTimerResolution();
    ForgetDebugOutput();
    SetNtDdiVersion(NTDDI_WIN10);
    EchoDebugOutput(false);
}

}  // namespace kmodel
