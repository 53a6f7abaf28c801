// libFuzzer entry: arbitrary configuration descriptors through the Class 2.0 probe and builders.
#include "HalUac20.h"
#include "Uac10FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uac10fuzz::RunConfiguration(data, size, CreateHalUAC20);
    return 0;
}
