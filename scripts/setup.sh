#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when any is missing:
#   scripts/setup.sh            for ./run and ./test
#   scripts/setup.sh package    and what scripts/package.sh needs besides
#   scripts/setup.sh resources  and what resources/make-resources.sh needs besides
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
    libsqlcipher-dev sqlcipher libpq-dev postgresql libicu-dev libxxhash-dev googletest
    libgtest-dev libgmock-dev
    libbenchmark-dev xvfb xdotool xclip imagemagick fonts-thai-tlwg clang-format
    desktop-file-utils appstream qt6ct python3
    g++-mingw-w64-x86-64-posix wine64)
case ${1:-} in
'') ;;
package) packages+=(dpkg-dev lintian) ;;
resources) packages+=(librsvg2-bin) ;;
*)
    echo "usage: $0 [package|resources]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
