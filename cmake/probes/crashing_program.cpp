// Crashes on purpose: the check that cmake/wine-run fails a program that crashes, whatever
// status wine's debugger leaves behind.
#include <cstdio>

int main()
{
    std::puts("crashing on purpose");
    std::fflush(stdout);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
