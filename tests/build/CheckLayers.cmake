# Checks the build's layers from the compile commands of this build and the sources they
# name. Run by ctest with:
#   cmake -DCOMMANDS=<compile_commands.json> -DSOURCE_DIR=<project> -P CheckLayers.cmake
#
# What may use what:
#  - every file of a standard-library layer compiles without any Qt include path, and no file
#    of db/, userlist/, password/ or dbtool/ sees Qt Gui or Widgets;
#  - the window (app/ and main.cpp) uses the database layer only through db/'s own headers:
#    nothing it includes reaches a header of an engine folder (db/*/), and of userlist/ it
#    includes only the list's interface (the model, its columns and the text hash it shares
#    with the view);
#  - the engines' C headers are reached only inside their engine's folder: sqlite3.h inside
#    db/sqlcipher/, libpq-fe.h inside db/postgres/, so that the engines' own headers, which
#    the command-line tool (dbtool/) uses, name none of them. Tests and benchmarks are
#    exempt: their fixtures write the database as the site's other programs do, through the
#    C libraries.
# Includes are followed through the project's own headers ("folder/File.h" from the project
# root); a system header (<...>) ends the chain.
cmake_minimum_required(VERSION 3.25)

file(READ "${COMMANDS}" json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")

# Files of the layers that may not use Qt at all, and folders that may use Qt Core only.
set(std_only
    platform/RuntimeError.cpp platform/Messages.cpp platform/Utf8.cpp platform/Windows874.cpp
    platform/RegistryStore.cpp
    platform/RegistryHive.cpp platform/HiveEncoding.cpp platform/WinReg.cpp platform/PosixFile.cpp
    platform/FileRegistryStore.cpp password/Codec.cpp)
set(core_only_folders db userlist password dbtool)

# The users list's interface, the only userlist/ headers the window includes.
set(userlist_interface userlist/UserListModel.h userlist/UserListColumns.h userlist/TextHash.h)
# Where each engine's C header may be reached (a regular expression on the path), and who is
# exempt.
set(c_headers sqlite3 libpq)
set(sqlite3_header "^<(.*/)?sqlite3\\.h>$")
set(sqlite3_home "^db/sqlcipher/")
set(sqlite3_exempt "^(tests|bench)/")
set(libpq_header "^<(.*/)?libpq-fe\\.h>$")
set(libpq_home "^db/postgres/")
set(libpq_exempt "^(tests|bench)/")
set(window_files "^(app/|main\\.cpp$)")

set(failures "")
set(seen_std 0)
set(seen_core 0)
set(queue "")
foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    string(JSON command GET "${json}" ${i} command)
    if(NOT IS_ABSOLUTE "${file}")
        string(JSON directory GET "${json}" ${i} directory)
        set(file "${directory}/${file}")
    endif()
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
    if(relative MATCHES "^\\.\\./" OR NOT EXISTS "${file}")
        continue()  # generated in the build folder
    endif()
    list(APPEND queue "${relative}")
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

# The includes of every file the commands name and of the project headers they reach:
# includes_<file> holds "project/Header.h" and "<system.h>" entries.
set(scanned "")
while(queue)
    list(POP_FRONT queue relative)
    if(relative IN_LIST scanned)
        continue()
    endif()
    list(APPEND scanned "${relative}")
    file(STRINGS "${SOURCE_DIR}/${relative}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    set(includes "")
    foreach(line IN LISTS lines)
        if(line MATCHES "include[ \t]*\"([^\"]+)\"")
            set(header "${CMAKE_MATCH_1}")
            if(EXISTS "${SOURCE_DIR}/${header}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${header}")
                list(APPEND includes "${header}")
                list(APPEND queue "${header}")
            endif()
        elseif(line MATCHES "include[ \t]*<([^>]+)>")
            list(APPEND includes "<${CMAKE_MATCH_1}>")
        endif()
    endforeach()
    set("includes_${relative}" "${includes}")
endwhile()

# Everything a file reaches through its includes, with the first chain found to each, kept
# as global properties: reach_<file> (the entries) and via_<file>_<entry> (the chain).
function(reach file)
    get_property(done GLOBAL PROPERTY "reach_${file}" SET)
    if(done)
        return()
    endif()
    set_property(GLOBAL PROPERTY "reach_${file}" "")  # a cycle of includes ends here
    set(reached "")
    foreach(entry IN LISTS "includes_${file}")
        if(NOT entry IN_LIST reached)
            list(APPEND reached "${entry}")
            set_property(GLOBAL PROPERTY "via_${file}_${entry}" "${file} -> ${entry}")
        endif()
        if(entry MATCHES "^<")
            continue()
        endif()
        reach("${entry}")
        get_property(further GLOBAL PROPERTY "reach_${entry}")
        foreach(far IN LISTS further)
            if(NOT far IN_LIST reached)
                list(APPEND reached "${far}")
                get_property(chain GLOBAL PROPERTY "via_${entry}_${far}")
                set_property(GLOBAL PROPERTY "via_${file}_${far}" "${file} -> ${chain}")
            endif()
        endforeach()
    endforeach()
    set_property(GLOBAL PROPERTY "reach_${file}" "${reached}")
endfunction()

foreach(file IN LISTS scanned)
    reach("${file}")
endforeach()

foreach(file IN LISTS scanned)
    get_property(reached GLOBAL PROPERTY "reach_${file}")
    if(file MATCHES "${window_files}")
        foreach(entry IN LISTS "includes_${file}")
            if(entry MATCHES "^userlist/" AND NOT entry IN_LIST userlist_interface)
                list(APPEND failures
                    "${file} includes ${entry}, which is not the users list's interface")
            endif()
        endforeach()
        foreach(entry IN LISTS reached)
            if(entry MATCHES "^db/[^/]+/")
                get_property(chain GLOBAL PROPERTY "via_${file}_${entry}")
                list(APPEND failures "${file} reaches ${entry} of a database engine: ${chain}")
            endif()
        endforeach()
    endif()
    foreach(library IN LISTS c_headers)
        if(file MATCHES "${${library}_home}" OR file MATCHES "${${library}_exempt}")
            continue()
        endif()
        foreach(entry IN LISTS reached)
            if(entry MATCHES "${${library}_header}")
                get_property(chain GLOBAL PROPERTY "via_${file}_${entry}")
                list(APPEND failures "${file} reaches the engine's C header ${entry}: ${chain}")
            endif()
        endforeach()
    endforeach()
endforeach()

list(LENGTH std_only wanted_std)
if(seen_std LESS wanted_std)
    list(APPEND failures "only ${seen_std} of ${wanted_std} standard-library files were found")
endif()
if(seen_core EQUAL 0)
    list(APPEND failures "no file of db/, userlist/ or password/ was found")
endif()
list(LENGTH scanned files_scanned)
if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Layering broken:\n  ${text}")
endif()
message(STATUS "Layers hold: ${seen_std} standard-library files, ${seen_core} Qt Core files, "
               "includes of ${files_scanned} files followed")
