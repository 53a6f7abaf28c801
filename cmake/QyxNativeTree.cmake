# Native tree: driver, driver-side platform models, tools.
option(QYX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
option(QYX_BENCHMARKS "Build benchmarks (use a Release tree)" OFF)

if(QYX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
add_library(qyx_gtest_main INTERFACE)
target_link_libraries(qyx_gtest_main INTERFACE GTest::gtest_main GTest::gmock Threads::Threads)

if(QYX_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# Platform models first: the driver stands on them.
qyx_add_component(platform/kernel)
qyx_add_component(platform/portcls)
qyx_add_component(platform/usb)
qyx_add_component(platform/dsp)
qyx_add_component(driver)
qyx_add_component(tools)
