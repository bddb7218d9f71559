# Runs the layer check (CheckLayers.cmake) over the small source tree in breaches/, whose
# files break each of its rules once (and keep them where a rule exempts them), and fails
# unless the check refuses the tree naming every breach and nothing else:
#   cmake -DWORK=<scratch folder> -DFIXTURE=<breaches folder> -DCHECK=<CheckLayers.cmake>
#         -P CheckBreaches.cmake
cmake_minimum_required(VERSION 3.25)

# The breaches, each as the check names it (the chain of includes that leads to it).
set(expected
    "app/Window.cpp includes userlist/UserRows.h, which is not the users list's interface"
    "app/Window.cpp reaches db/postgres/PgConnection.h of a database engine: app/Window.cpp -> db/postgres/PgConnection.h"
    "app/Window.cpp reaches the engine's C header <libpq-fe.h>: app/Window.cpp -> db/postgres/PgConnection.h -> <libpq-fe.h>"
    "app/Reports.cpp reaches db/sqlcipher/Inner.h of a database engine: app/Reports.cpp -> db/Middle.h -> db/sqlcipher/Inner.h"
    "app/Reports.cpp reaches the engine's C header <sqlcipher/sqlite3.h>: app/Reports.cpp -> db/Middle.h -> db/sqlcipher/Inner.h -> <sqlcipher/sqlite3.h>"
    "db/Middle.h reaches the engine's C header <sqlcipher/sqlite3.h>: db/Middle.h -> db/sqlcipher/Inner.h -> <sqlcipher/sqlite3.h>"
    "userlist/Sorter.cpp reaches the engine's C header <libpq-fe.h>: userlist/Sorter.cpp -> <libpq-fe.h>"
    "password/Codec.cpp reaches the engine's C header <sqlite3.h>: password/Codec.cpp -> <sqlite3.h>"
    "dbtool/Reader.cpp reaches the engine's C header <sqlcipher/sqlite3.h>: dbtool/Reader.cpp -> <sqlcipher/sqlite3.h>"
    "dbtool/Copy.cpp reaches the engine's C header <libpq-fe.h>: dbtool/Copy.cpp -> db/postgres/PgConnection.h -> <libpq-fe.h>"
)
# Files that keep the rules, or that a rule exempts: the check must not name them.
set(keep
    app/Fine.cpp app/Window.h db/Database.h db/postgres/ db/sqlcipher/ userlist/UserListModel.h
    tests/ bench/ dbtool/Engine.cpp)

# Compile commands for every source of the tree, as a build writes them.
file(GLOB_RECURSE sources RELATIVE "${FIXTURE}" "${FIXTURE}/*.cpp")
set(entries "")
foreach(source IN LISTS sources)
    list(APPEND entries "{\"directory\": \"${WORK}\", \"file\": \"${FIXTURE}/${source}\", \"command\": \"c++ -c ${FIXTURE}/${source}\"}")
endforeach()
list(JOIN entries ",\n" entries)
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/compile_commands.json" "[\n${entries}\n]\n")

execute_process(
    COMMAND "${CMAKE_COMMAND}" -DCOMMANDS=${WORK}/compile_commands.json -DSOURCE_DIR=${FIXTURE}
            -P "${CHECK}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# The report, one breach a line, each line starting with the file that breaks a rule.
set(report "${output}")

set(problems "")
if(result EQUAL 0)
    list(APPEND problems "the check passed a tree that breaks its rules")
endif()
foreach(breach IN LISTS expected)
    string(FIND "${report}" "${breach}" at)
    if(at EQUAL -1)
        list(APPEND problems "not reported: ${breach}")
    endif()
endforeach()
foreach(file IN LISTS keep)
    string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${file}")
    if(report MATCHES "\n +${pattern}")
        list(APPEND problems "reported though it keeps the rules: ${file}")
    endif()
endforeach()
if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "The layer check does not refuse the breaches as it should:\n  ${text}\n"
                        "Its report:\n${output}")
endif()
message(STATUS "The layer check refused every breach:\n${output}")
