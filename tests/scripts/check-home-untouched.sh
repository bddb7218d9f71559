#!/bin/sh
# Runs a test program as ctest does, one test per process, with HOME (and no XDG folders) set
# to a folder of its own, and fails when anything was written there:
#   check-home-untouched.sh PROGRAM FOLDER
set -eu
program=$1 folder=$2
rm -rf "$folder"
mkdir -p "$folder/home"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
for test in $("$program" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }'); do
    HOME=$folder/home "$program" --gtest_filter="$test" >"$folder/output" 2>&1 || {
        cat "$folder/output"
        echo "FAIL: $test failed" >&2
        exit 1
    }
done
left=$(cd "$folder/home" && find . -mindepth 1 | sort)
if [ -n "$left" ]; then
    echo "FAIL: the tests wrote into their HOME:" >&2
    echo "$left" >&2
    exit 1
fi
echo "HOME untouched"
