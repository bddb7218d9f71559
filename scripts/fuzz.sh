#!/usr/bin/env bash
# Builds one libFuzzer target of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a while:
#
#   scripts/fuzz.sh NAME SECONDS [libFuzzer options...]
#
# NAME is hive_parser, registry_store, cipher, code_page or password_file. The run starts
# from the committed seeds (fuzz/corpus/NAME) and fault inputs (fuzz/faults/NAME), keeps
# what it learns in build/fuzz/corpus/NAME, and writes an input that breaks a property or
# crashes to build/fuzz/findings/NAME/. Needs the packages clang and libclang-rt-14-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: scripts/fuzz.sh NAME SECONDS [libFuzzer options...]}
seconds=${2:?usage: scripts/fuzz.sh NAME SECONDS [libFuzzer options...]}
shift 2

build=build/fuzz
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTARNBECK_FUZZ=ON -DTARNBECK_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target "tarnbeck_fuzz_$name"

work="$build/corpus/$name"
findings="$build/findings/$name"
mkdir -p "$work" "$findings"
inputs=("fuzz/corpus/$name")
if [ -d "fuzz/faults/$name" ]; then inputs+=("fuzz/faults/$name"); fi

# Leak checks can't run under ptrace, which this project's sandboxes use.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$build/fuzz/tarnbeck_fuzz_$name" -max_total_time="$seconds" -artifact_prefix="$findings/" \
    -print_final_stats=1 "$@" "$work" "${inputs[@]}"
