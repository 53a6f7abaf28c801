# Windows tree: the control panel and its stand-ins, cross-built with mingw-w64, run under wine.
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00)
add_link_options(-static -static-libgcc -static-libstdc++)

# GoogleTest from Debian's source package, built for the target.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
add_library(qyx_gtest_main INTERFACE)
target_link_libraries(qyx_gtest_main INTERFACE gtest_main gmock)

add_subdirectory(platform/classlib)
add_subdirectory(platform/tarvex)
add_subdirectory(panel)
add_subdirectory(resources)
