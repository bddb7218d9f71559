#!/usr/bin/env bash
# Builds the Debian package from a Release build and checks it with lintian:
#   scripts/package.sh [OUT_DIR]      (default build/package)
# The package holds what `cmake --install` lays down under /usr, the Debian changelog and
# copyright from packaging/debian/, and Depends computed by dpkg-shlibdeps from the libraries
# the programs and the server engine's module link.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package

source_dir=$PWD
out=$(mkdir -p "${1:-build/package}" && cd "${1:-build/package}" && pwd)
build=build/package/release
work=build/package/deb # a debian/ folder as dpkg's tools expect it
stage=$work/debian/tarnbeck

# Debian's build flags (all hardening; the source folder mapped to "." in whatever the
# compiler records), and file dates from the changelog, so that the same source gives the
# same package.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/debian/changelog -S Timestamp)
export SOURCE_DATE_EPOCH
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNBECK_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build"

rm -rf "$work"
mkdir -p "$work"
cp -r packaging/debian "$work/debian"
mkdir -p "$stage/DEBIAN"
DESTDIR="$source_dir/$stage" cmake --install "$build" >/dev/null
# The programs, and the server engine's module the window loads when a server is named.
binaries=("$stage"/usr/bin/* "$stage"/usr/lib/*/tarnbeck/*.so)
for program in "${binaries[@]}"; do
    strip --remove-section=.comment --remove-section=.note "$program"
    if grep -qF "$source_dir" "$program"; then
        echo "$program names the source folder $source_dir; it must work from where it is installed" >&2
        exit 1
    fi
done

doc=$stage/usr/share/doc/tarnbeck
install -m 644 packaging/debian/copyright "$doc/copyright"
gzip -9n -c packaging/debian/changelog >"$doc/changelog.Debian.gz"
gzip -9n "$stage"/usr/share/man/man1/*.1
chmod -R u=rwX,go=rX "$stage"

(
    cd "$work"
    dpkg-shlibdeps -Tdebian/tarnbeck.substvars debian/tarnbeck/usr/bin/* \
        debian/tarnbeck/usr/lib/*/tarnbeck/*.so
    dpkg-gencontrol -ptarnbeck -Tdebian/tarnbeck.substvars -Pdebian/tarnbeck
    cd debian/tarnbeck
    find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums
    chmod 644 DEBIAN/md5sums
)
version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
deb=$out/tarnbeck_${version}_$(dpkg --print-architecture).deb
dpkg-deb --root-owner-group --build "$stage" "$deb"
grep '^Depends:' "$stage/DEBIAN/control"

lintian --fail-on error "$deb"
echo "lintian: no errors"
