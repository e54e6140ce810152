#!/usr/bin/env bash
# Installs what the Windows and 32-bit builds need on top of tools/setup.sh:
# the mingw-w64 cross compilers, wine64, qemu-user and the multilib
# compiler; then builds, once per machine, what those builds link against
# (GoogleTest, jsoncpp) into $KORVANE_CROSS_ROOT/<target> (default
# /opt/korvane-cross), next to links to the header-only libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

bash tools/setup.sh

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

# Never wine32: it cannot run on this kernel and breaks wine64 besides.
packages=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine64 qemu-user g++-multilib dpkg-dev locales
)
# The host's session test speaks to it from Python.
command -v python3 >/dev/null || packages+=(python3)
bash tools/apt-install.sh "${packages[@]}"

# The Windows tests run in a Russian locale, whose ANSI code page (1251) is
# the one of the systems the driver serves.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  "${sudo_cmd[@]}" localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

root=${KORVANE_CROSS_ROOT:-/opt/korvane-cross}
jobs=$(nproc)
((jobs > 4)) && jobs=4
"${sudo_cmd[@]}" mkdir -p "$root"
[[ -w $root ]] || "${sudo_cmd[@]}" chown "$(id -u):$(id -g)" "$root"

# jsoncpp has no mingw package: it is built from Debian's own source.
jsoncpp_version=$(dpkg-query -W -f='${source:Version}' libjsoncpp-dev)
gtest_version=$(dpkg-query -W -f='${Version}' googletest)

jsoncpp_dir=$root/src/jsoncpp-$jsoncpp_version
fetch_jsoncpp_source() {
  local dir=$jsoncpp_dir
  if [[ ! -f $dir/CMakeLists.txt ]]; then
    if ! apt-cache showsrc libjsoncpp 2>/dev/null | grep -q '^Package:'; then
      enable_deb_src
    fi
    local work
    work=$(mktemp -d)
    (cd "$work" && apt-get source -qq "libjsoncpp=$jsoncpp_version" >/dev/null 2>&1 \
      || apt-get source -qq libjsoncpp >/dev/null)
    rm -rf "$dir"
    mkdir -p "$root/src"
    mv "$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)" "$dir"
    rm -rf "$work"
  fi
}

# Source entries beside the binary ones, for the same archives and suites.
enable_deb_src() {
  local list=/etc/apt/sources.list.d/korvane-deb-src.sources
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      | "${sudo_cmd[@]}" tee "$list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/korvane-deb-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
}

# cmake_install <source> <build> <toolchain> <prefix> [options...]
cmake_install() {
  local source=$1 build=$2 toolchain=$3 prefix=$4
  shift 4
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

# prepare <target triplet> <toolchain file> <with GoogleTest: yes|no>
prepare() {
  local target=$1 toolchain=$2 with_gtest=$3
  local prefix=$root/$target
  local stamp="recipe=1 toolchain=$(cat "$repo/cmake/"*.cmake | sha1sum | cut -c1-12)"
  stamp+=" jsoncpp=$jsoncpp_version gtest=$gtest_version/$with_gtest"
  if [[ -f $prefix/.prepared && $(cat "$prefix/.prepared") == "$stamp" ]]; then
    return
  fi
  echo "== preparing $prefix"
  rm -rf "$prefix"
  mkdir -p "$prefix/include"
  if [[ $target == *mingw32 ]]; then
    # Only these folders of the build machine's headers, never all of them.
    ln -s /usr/include/boost "$prefix/include/boost"
    ln -s /usr/include/utf8cpp "$prefix/include/utf8cpp"
    ln -s utf8cpp/utf8.h "$prefix/include/utf8.h"
    ln -s utf8cpp/utf8 "$prefix/include/utf8"
  fi
  local work
  work=$(mktemp -d)
  fetch_jsoncpp_source
  cmake_install "$jsoncpp_dir" "$work/jsoncpp" "$toolchain" "$prefix" \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
    -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DJSONCPP_WITH_CMAKE_PACKAGE=ON \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF
  if [[ $with_gtest == yes ]]; then
    cmake_install /usr/src/googletest "$work/googletest" "$toolchain" "$prefix" -DBUILD_GMOCK=ON
  fi
  rm -rf "$work"
  echo "$stamp" >"$prefix/.prepared"
}

prepare x86_64-w64-mingw32 toolchain-mingw-x86_64.cmake yes
prepare i686-w64-mingw32 toolchain-mingw-i686.cmake no
prepare i386-linux-gnu toolchain-linux-i386.cmake yes
