#!/bin/sh
# Installs with apt what is missing on a Debian machine, and nothing that is
# present already:
#   scripts/setup.sh          what building tarv needs (compiler, CMake,
#                             Ninja, gettext, liburing)
#   scripts/setup.sh --test   that and what the tests, the fuzzers and the
#                             benchmarks need, and the de_DE, en_US,
#                             cs_CZ, hu_HU, da_DK, ja_JP, zh_CN and
#                             sah_RU UTF-8 locales, and br_FR, ha_NG and
#                             uz_UZ with their other charsets and variants
set -eu

for_tests=no
case "${1-}" in
  "") ;;
  --test) for_tests=yes ;;
  *) echo "usage: scripts/setup.sh [--test]" >&2; exit 2 ;;
esac

missing=""
need() { missing="$missing $1"; }
has() { command -v "$1" >/dev/null 2>&1; }
# True when the glob matches at least one existing path.
matches() {
  for path in "$@"; do [ -e "$path" ] && return 0; done
  return 1
}

has cmake || need cmake
has ninja || need ninja-build
has g++ || need g++
has msgfmt || need gettext
# Batched status lookups; tarv builds without them, looking entries up one
# at a time.
[ -f /usr/include/liburing.h ] || need liburing-dev
if [ "$for_tests" = yes ]; then
  [ -f /usr/include/gtest/gtest.h ] || need libgtest-dev
  { [ -f /usr/share/i18n/locales/de_DE ] && has localedef; } || need locales
  has clang++ || need clang
  matches /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a || need libclang-rt-dev
  has valgrind || need valgrind
  has groff || need groff-base
  # The Debian package: cpack's DEB generator asks file for each file's
  # kind and dpkg-shlibdeps (dpkg-dev) for the package's dependencies;
  # the package test checks it with lintian.
  has dpkg-shlibdeps || need dpkg-dev
  has file || need file
  has lintian || need lintian
  has man || need man-db
  has zsh || need zsh
  has tmux || need tmux
  has pkg-config || need pkg-config
  has fusermount3 || need fuse3
  [ -f /usr/include/fuse3/fuse.h ] || need libfuse3-dev
  # The network file system benchmarks: an SSH server in a private network
  # namespace, mounted through sshfs and rclone.
  [ -x /usr/sbin/sshd ] || need openssh-server
  has sshfs || need sshfs
  has rclone || need rclone
  has ip || need iproute2
fi

# Root runs the commands itself, anyone else through sudo; without sudo,
# the script says what to run as root instead.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif has sudo; then
    sudo "$@"
  else
    echo "setup: not root and sudo is not installed; as root, run:" >&2
    echo "  $what" >&2
    return 1
  fi
}

if [ -n "$missing" ]; then
  what="apt-get update && apt-get install$missing"
  as_root apt-get update
  # shellcheck disable=SC2086
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

# The locales of the tests: German for the translation, en_US.UTF-8 for the
# collation order (the benchmarks' locale too), Czech, Hungarian, Danish
# and Yakut for collations whose letters are not all single characters,
# Japanese and Chinese for collations of their own scripts.
make_locale() {
  if [ "$for_tests" = yes ] && ! locale -a 2>/dev/null | grep -qi "^$1\.utf-\?8\$"; then
    what="localedef -i $1 -f UTF-8 $1.UTF-8"
    as_root localedef -i "$1" -f UTF-8 "$1.UTF-8" ||
      echo "setup: could not make the $1.UTF-8 locale; the tests that need it will skip" >&2
  fi
}
make_locale de_DE
make_locale en_US
make_locale cs_CZ
make_locale hu_HU
make_locale da_DK
make_locale ja_JP
make_locale zh_CN
make_locale sah_RU
# Breton, Hausa and Uzbek for contractions of three characters none of
# whose pairs is one (br_FR "c'h", ha_NG "''y", uz_UZ "o''"), in UTF-8 and
# in the other charsets and variants Debian's locales package lists for
# them: source, charset, name as locale -a shows it (lower case, no dash).
make_variant() {
  if [ "$for_tests" = yes ] && ! locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '-' | grep -qx "$3"; then
    what="localedef -i $1 -f $2 $4"
    as_root localedef -i "$1" -f "$2" "$4" ||
      echo "setup: could not make the $4 locale; the tests that need it will skip" >&2
  fi
}
make_locale br_FR
make_variant br_FR ISO-8859-1 br_fr.iso88591 br_FR
make_variant br_FR@euro ISO-8859-15 br_fr@euro br_FR@euro
make_locale ha_NG
make_locale uz_UZ
make_variant uz_UZ ISO-8859-1 uz_uz.iso88591 uz_UZ
make_variant uz_UZ@cyrillic UTF-8 uz_uz.utf8@cyrillic uz_UZ.UTF-8@cyrillic
