# The Windows build of the core and its tests (tests/platform/windows/CMakeLists.txt), made
# with Debian's MinGW-w64 in <build>/windows while this build is made, and run under Wine by
# WineRegistryTest: the registry's contract on the Win32 store and the registry editor's
# round trip. scripts/setup.sh installs the cross compiler and Wine.
include(ExternalProject)

set(TARNBECK_MISSING_TOOL_HINT "the Windows build's tests need it: run scripts/setup.sh")
find_program(TARNBECK_MINGW_CXX x86_64-w64-mingw32-g++-posix)
# Debian's wine64 package keeps its programs out of PATH.
find_program(TARNBECK_WINE64 wine64 PATHS /usr/lib/wine)
find_program(TARNBECK_WINESERVER wineserver PATHS /usr/lib/wine)
foreach(tool TARNBECK_MINGW_CXX TARNBECK_WINE64 TARNBECK_WINESERVER)
    if(NOT ${tool})
        message(FATAL_ERROR "${tool} not found: ${TARNBECK_MISSING_TOOL_HINT}")
    endif()
endforeach()

set(TARNBECK_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows)
set(cross_arguments
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/MinGW-w64.cmake
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DTARNBECK_WERROR=${TARNBECK_WERROR}
    -DTARNBECK_TESTS=ON)
if(CMAKE_CXX_COMPILER_LAUNCHER)
    list(APPEND cross_arguments -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
ExternalProject_Add(tarnbeck_windows
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${TARNBECK_WINDOWS_BUILD}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS ${cross_arguments}
    # One compiler at a time: the build around it runs its own.
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${TARNBECK_WINDOWS_BUILD} --parallel 1
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${TARNBECK_WINDOWS_BUILD}/tarnbeck_windows_tests.exe
                     ${TARNBECK_WINDOWS_BUILD}/tarnbeck_regprobe.exe)

add_executable(WineRegistryTest ${CMAKE_CURRENT_LIST_DIR}/WineRegistryTest.cpp)
target_link_libraries(WineRegistryTest PRIVATE tarnbeck_test_support tarnbeck_platform_posix)
target_compile_definitions(WineRegistryTest PRIVATE
    TARNBECK_WINE64="${TARNBECK_WINE64}"
    TARNBECK_WINESERVER="${TARNBECK_WINESERVER}"
    TARNBECK_WINDOWS_TESTS="${TARNBECK_WINDOWS_BUILD}/tarnbeck_windows_tests.exe"
    TARNBECK_REGPROBE="${TARNBECK_WINDOWS_BUILD}/tarnbeck_regprobe.exe")
add_dependencies(WineRegistryTest tarnbeck_windows)
# One test, not one per case: its cases share one Wine prefix.
add_test(NAME WineRegistry COMMAND WineRegistryTest)
set_tests_properties(WineRegistry PROPERTIES TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
