// libFuzzer entry: arbitrary configuration descriptors through the Class 1.0 probe and builders.
#include "Uac10FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uac10fuzz::RunConfiguration(data, size);
    return 0;
}
