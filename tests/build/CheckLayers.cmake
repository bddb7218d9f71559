# Checks, from the compile commands of this build, that every file of a standard-library
# layer compiles without any Qt include path and that no file of db/, userlist/, password/ or
# dbtool/ sees Qt Widgets. Run by ctest with:
#   cmake -DCOMMANDS=<compile_commands.json> -DSOURCE_DIR=<project> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${COMMANDS}" json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")

# Files of the layers that may not use Qt at all, and folders that may use Qt Core only.
set(std_only
    platform/RuntimeError.cpp platform/Utf8.cpp platform/Windows874.cpp platform/RegistryStore.cpp
    platform/RegistryHive.cpp platform/HiveEncoding.cpp platform/WinReg.cpp platform/PosixFile.cpp
    platform/FileRegistryStore.cpp password/Codec.cpp)
set(core_only_folders db userlist password dbtool)

set(failures "")
set(seen_std 0)
set(seen_core 0)
foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    string(JSON command GET "${json}" ${i} command)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
    if(relative IN_LIST std_only)
        math(EXPR seen_std "${seen_std} + 1")
        if(command MATCHES "[Qq][Tt]6|QtCore|QtGui|QtWidgets")
            list(APPEND failures "${relative} compiles with a Qt include path")
        endif()
    endif()
    foreach(folder IN LISTS core_only_folders)
        if(relative MATCHES "^${folder}/")
            math(EXPR seen_core "${seen_core} + 1")
            if(command MATCHES "QtWidgets|QtGui")
                list(APPEND failures "${relative} compiles with Qt Gui or Widgets on its path")
            endif()
        endif()
    endforeach()
endforeach()

list(LENGTH std_only wanted_std)
if(seen_std LESS wanted_std)
    list(APPEND failures "only ${seen_std} of ${wanted_std} standard-library files were found")
endif()
if(seen_core EQUAL 0)
    list(APPEND failures "no file of db/, userlist/ or password/ was found")
endif()
if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Layering broken:\n  ${text}")
endif()
message(STATUS "Layers hold: ${seen_std} standard-library files, ${seen_core} Qt Core files")
