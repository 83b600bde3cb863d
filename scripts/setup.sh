#!/bin/sh
# Installs what building and testing tarv needs on a Debian machine, and
# nothing where it is already present.
set -eu

missing=""
need() { missing="$missing $1"; }

command -v cmake >/dev/null 2>&1 || need cmake
command -v ninja >/dev/null 2>&1 || need ninja-build
command -v g++ >/dev/null 2>&1 || need g++
[ -f /usr/include/gtest/gtest.h ] || need libgtest-dev
command -v msgfmt >/dev/null 2>&1 || need gettext
[ -f /usr/share/i18n/locales/de_DE ] && command -v localedef >/dev/null 2>&1 || need locales
command -v clang++ >/dev/null 2>&1 || need clang
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need libclang-rt-dev
command -v valgrind >/dev/null 2>&1 || need valgrind
command -v groff >/dev/null 2>&1 || need groff-base
command -v dpkg-deb >/dev/null 2>&1 || need dpkg-dev
command -v man >/dev/null 2>&1 || need man-db
# Batched status lookups (the build goes on without them), and the slow
# file system of bench/waiting.py.
[ -f /usr/include/liburing.h ] || need liburing-dev
command -v pkg-config >/dev/null 2>&1 || need pkg-config
[ -f /usr/include/fuse3/fuse.h ] || need libfuse3-dev
command -v fusermount3 >/dev/null 2>&1 || need fuse3

if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
fi

# The German locale of the translation tests.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "could not make the de_DE.UTF-8 locale; the translation tests will skip"
fi
