#!/usr/bin/env bash
# The checks of an installed tree, one ctest test each:
#   check-install.sh install PREFIX BUILD CMAKE         lay the build down under PREFIX afresh
#   check-install.sh CHECK PREFIX APP_ID VERSION SOURCE MODULE_FOLDER MODULE_FROM_PROGRAM
#                                                       look at what landed there
# MODULE_FOLDER is where the server engine's module is installed (relative to PREFIX), and
# MODULE_FROM_PROGRAM where the program looks for it (relative to the program's folder).
# CHECK is one of: files, desktop-entry, metainfo, versions, program.
set -euo pipefail
check=$1 prefix=$2

# What a check leaves behind: a program it started and a scratch folder.
program_pid="" scratch=""
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    [ -z "$scratch" ] || rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ "$check" = install ]; then
    rm -rf "$prefix"
    exec "$4" --install "$3" --prefix "$prefix"
fi

app_id=$3 version=$4 source=$5 module=$6/server-engine.so module_from_program=$7
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
icon_sizes=(16 32 48 64 128 256)

# The text of the first element NAME in an XML file (the element on one line).
xml_text() { sed -n "s|.*<$1[^>]*>\([^<]*\)</$1>.*|\1|p" "$2" | head -n 1; }

# WIDTHxHEIGHT of a PNG file, from its header.
png_size() {
    local bytes
    read -r -a bytes < <(od -An -tu1 -w24 -N24 "$1")
    [ "${bytes[*]:0:8}" = "137 80 78 71 13 10 26 10" ] || fail "$1 is not a PNG file"
    echo "$(((bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19]))x$(((bytes[20] << 24) | (bytes[21] << 16) | (bytes[22] << 8) | bytes[23]))"
}

# Exactly these files, the icon of each size at its size, and every name agreeing on the id.
check_files() {
    local expected=(bin/tarnbeck bin/tarnbeck-db "share/applications/$app_id.desktop"
        share/doc/tarnbeck/README.md "share/icons/hicolor/scalable/apps/$app_id.svg"
        share/man/man1/tarnbeck.1 share/man/man1/tarnbeck-db.1
        "share/metainfo/$app_id.metainfo.xml" "$module")
    local size
    for size in "${icon_sizes[@]}"; do
        expected+=("share/icons/hicolor/${size}x$size/apps/$app_id.png")
    done
    diff -u <(printf '%s\n' "${expected[@]}" | sort) \
        <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) ||
        fail "the installed files differ from the expected ones (- expected, + installed)"

    [ -x "$prefix/bin/tarnbeck" ] || fail "bin/tarnbeck is not executable"
    [ -x "$prefix/bin/tarnbeck-db" ] || fail "bin/tarnbeck-db is not executable"
    for size in "${icon_sizes[@]}"; do
        local png=$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png
        [ "$(png_size "$png")" = "${size}x$size" ] ||
            fail "$png is $(png_size "$png"), not ${size}x$size"
    done
    # The window program does not link libpq: the server engine's module does, and it lies
    # where the program looks for it.
    [ -f "$prefix/bin/$module_from_program/server-engine.so" ] ||
        fail "the program looks for its server engine in bin/$module_from_program, not $module"
    readelf -d "$prefix/bin/tarnbeck" | grep NEEDED | grep -q 'libpq\.' &&
        fail "the program links libpq, which only its server engine's module should load"
    readelf -d "$prefix/$module" | grep NEEDED | grep -q 'libpq\.' ||
        fail "the server engine's module does not link libpq"
    grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ||
        fail "the scalable icon is not an SVG picture"

    # The program names its desktop entry in a UTF-16 string literal.
    strings -el "$prefix/bin/tarnbeck" | grep -qxF "$app_id" ||
        fail "the program does not name $app_id as its desktop entry"
    grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry's Icon is not $app_id"
    grep -qx "Exec=tarnbeck" "$desktop" || fail "the desktop entry does not start tarnbeck"
    [ "$(xml_text id "$metainfo")" = "$app_id" ] || fail "the metainfo's id is not $app_id"
    [ "$(xml_text launchable "$metainfo")" = "$app_id.desktop" ] ||
        fail "the metainfo's launchable is not $app_id.desktop"
    # The menu entry speaks Thai as the window does, and the metainfo names every program
    # the package puts on the path.
    local key program
    for key in Name Comment; do
        grep -q "^$key\[th\]=..*" "$desktop" || fail "the desktop entry has no $key[th]"
    done
    for program in "$prefix"/bin/*; do
        grep -qF "<binary>${program##*/}</binary>" "$metainfo" ||
            fail "the metainfo does not list ${program##*/} among what it provides"
    done
}

# The release named everywhere is the project's version.
check_versions() {
    local release changelog manual
    release=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo" | head -n 1)
    changelog=$(sed -n '1s|^tarnbeck (\([^-)]*\).*|\1|p' "$source/packaging/debian/changelog")
    manual=$(sed -n 's|^\.TH .*"Tarnbeck \([^"]*\)".*|\1|p' "$prefix/share/man/man1/tarnbeck.1")
    [ "$release" = "$version" ] || fail "the metainfo's newest release is '$release', not $version"
    [ "$changelog" = "$version" ] ||
        fail "the Debian changelog's newest version is '$changelog', not $version"
    [ "$manual" = "$version" ] || fail "the manual page names version '$manual', not $version"
    manual=$(sed -n 's|^\.TH .*"Tarnbeck \([^"]*\)".*|\1|p' "$prefix/share/man/man1/tarnbeck-db.1")
    [ "$manual" = "$version" ] ||
        fail "tarnbeck-db's manual page names version '$manual', not $version"
    [ "$("$prefix/bin/tarnbeck-db" --version)" = "tarnbeck-db (Tarnbeck) $version" ] ||
        fail "tarnbeck-db --version does not name $version"
}

# The installed program starts from its installed place, lays down its registry key with
# "Common" = its own folder, and is still running a second later, its start-up done. It
# works on a hive and a home folder of its own.
check_program() {
    local hive folder common
    scratch=$(mktemp -d)
    hive=$scratch/registry.reg
    folder=$(cd "$prefix/bin" && pwd)
    HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache \
        TARNBECK_REGISTRY=$hive "$folder/tarnbeck" &
    program_pid=$!
    for _ in $(seq 300); do
        grep -q '^"Common"=' "$hive" 2>/dev/null && break
        kill -0 "$program_pid" 2>/dev/null || fail "the installed program ended at start"
        sleep 0.1
    done
    common=$(sed -n 's|^"Common"="\(.*\)"$|\1|p' "$hive" 2>/dev/null) ||
        fail "the installed program laid down no registry key in 30 s"
    [ "$common" = "$folder" ] || fail "\"Common\" is '$common', not the program's folder $folder"
    sleep 1
    kill -0 "$program_pid" 2>/dev/null || fail "the installed program ended during start-up"
}

case $check in
files) check_files ;;
desktop-entry)
    # Warnings and hints count too: a clean entry prints nothing.
    report=$(desktop-file-validate "$desktop" 2>&1) || true
    [ -z "$report" ] || fail "desktop-file-validate: $report"
    # Started from the menu, the desktop shows that the program is starting until its first
    # window shows (Qt ends the notification then), which against a slow server takes seconds.
    grep -qx "StartupNotify=true" "$desktop" || fail "the desktop entry asks for no startup notification"
    ;;
metainfo)
    appstreamcli validate --no-net --strict "$metainfo"
    appstreamcli validate-tree --no-net --strict "$prefix"
    ;;
versions) check_versions ;;
program) check_program ;;
*) fail "unknown check $check" ;;
esac
