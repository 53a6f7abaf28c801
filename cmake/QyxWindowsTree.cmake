# Windows tree: the control panel and its stand-ins, cross-built with mingw-w64, run under wine.
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00)
add_link_options(-static -static-libgcc -static-libstdc++)

# GoogleTest from Debian's source package, built for the target.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Our own main: it also hands the result to cmake/wine-run in a file (see the source).
add_library(qyx_gtest_main STATIC cmake/test_main/wine_test_main.cpp)
target_link_libraries(qyx_gtest_main PUBLIC gtest gmock)

add_subdirectory(platform/classlib)
add_subdirectory(platform/tarvex)
add_subdirectory(panel)
add_subdirectory(resources)

# A windows test that crashes must fail, never hang on wine's crash dialog nor pass on the
# status wine's debugger leaves behind.
add_executable(wine_run_crashing_program cmake/probes/crashing_program.cpp)
add_test(NAME wine_run_fails_a_crash COMMAND wine_run_crashing_program)
set_tests_properties(wine_run_fails_a_crash PROPERTIES WILL_FAIL TRUE TIMEOUT 120 ENVIRONMENT QYX_WINE_XVFB=1)
# A slot's processes (Xvfb, wineserver, wine's) end a while after its last program, and a
# program left running by an earlier one is ended before the next starts in the slot.
add_executable(wine_run_stray_program cmake/probes/stray_program.cpp)
add_test(NAME wine_run_leaves_nothing
         COMMAND ${CMAKE_SOURCE_DIR}/cmake/probes/wine-run-leaves-nothing $<TARGET_FILE:wine_run_stray_program>)
set_tests_properties(wine_run_leaves_nothing PROPERTIES TIMEOUT 300)
# A test program that wine kills after its end (as wine reaps it) ends with its own result.
add_executable(wine_run_result_program cmake/probes/result_program.cpp)
target_link_libraries(wine_run_result_program PRIVATE qyx_gtest_main)
add_test(NAME wine_run_keeps_a_reaped_result
         COMMAND ${CMAKE_SOURCE_DIR}/cmake/probes/wine-run-keeps-a-reaped-result $<TARGET_FILE:wine_run_result_program>)
set_tests_properties(wine_run_keeps_a_reaped_result PROPERTIES TIMEOUT 300)
