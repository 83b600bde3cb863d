#!/bin/sh
# A build tree configured for one prefix and then reconfigured for another
# installs everything under the new prefix, the catalogues included, and
# keeps no trace of the old one.
#   prefix_test.sh SOURCE-FOLDER [CMAKE]
set -u
source_folder=$1
cmake=${2:-cmake}
work=$(mktemp -d /tmp/tarv-prefix-XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
configure() {
  "$cmake" -S "$source_folder" -B "$work/build" -G Ninja -DTARV_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX="$1" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
}
configure "$work/first"
configure "$work/second"
rules=$work/build/cmake_install.cmake
[ -f "$rules" ] || { echo "no install rules at $rules"; exit 1; }
grep -q "$work/second" "$rules" || { echo "the install rules do not name the new prefix"; exit 1; }
if grep -rl "$work/first" "$work/build" --include='*.cmake' --include=CMakeCache.txt --include=build.ninja; then
  echo "the files above still name the old prefix $work/first"
  exit 1
fi
echo "a reconfigure moves every install rule to the new prefix"
