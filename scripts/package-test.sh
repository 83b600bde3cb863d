#!/bin/sh
# Builds the Debian package of a build folder (build/release of the source
# folder by default), checks it against Debian's rules with lintian,
# installs it with dpkg into a scratch root with a package database and a
# log of its own, checks the installed programs there (tarv, mavo, zelt), the German catalogue, the
# manual pages, the completions and the documents, purges it and checks
# that nothing of it is left. Nothing outside the scratch root is
# installed, removed or changed: an earlier install of tarv, by cmake or by
# dpkg, stays as it was, and so does the host's dpkg log. Needs root, dpkg,
# dpkg-dev (dpkg-shlibdeps, with binutils' readelf), file and lintian;
# scripts/setup.sh --test installs them.
#   scripts/package-test.sh [BUILD-FOLDER]
set -eu
if [ $# -gt 0 ]; then
  build=$(cd "$1" && pwd)
fi
cd "$(dirname "$0")/.."
build=${build:-build/release}

fail() {
  echo "package test: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "needs root (dpkg)"
for tool in dpkg dpkg-deb dpkg-shlibdeps readelf file lintian cpack; do
  command -v "$tool" >/dev/null 2>&1 || fail "needs $tool (scripts/setup.sh --test installs it)"
done
[ -f "$build/CPackConfig.cmake" ] || fail "no configured build in $build"

work=$(mktemp -d /tmp/tarv-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
root=$work/root
# dpkg in the scratch root: an empty database, a log of its own, and the
# package's dependencies (the C library) taken as present, since the
# host's serve the installed binary.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
: >"$root/var/lib/dpkg/status"
scratch_dpkg() { dpkg --root="$root" --log="$root/var/log/dpkg.log" --force-depends "$@"; }

(cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack failed"
}
package=$(find "$work/cpack" -maxdepth 1 -name 'tarv_*.deb')
[ -n "$package" ] || fail "cpack made no package"

# The libraries the binaries were linked with, found by dpkg-shlibdeps: a
# package without them would install where it cannot run.
depends=$(dpkg-deb -f "$package" Depends)
case "$depends" in
  libc6* | *" libc6"*) echo "depends: $depends" ;;
  *) fail "the package depends on '$depends', not on the C library (libc6)" ;;
esac

# lintian runs as root with a warning of its own on standard error.
if ! lintian --fail-on error,warning "$package" >"$work/lintian.log" 2>&1 ||
  grep -q '^[EW]: ' "$work/lintian.log"; then
  cat "$work/lintian.log"
  fail "lintian finds errors or warnings"
fi
echo "lintian: no errors, no warnings"

scratch_dpkg -i "$package" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
scratch_dpkg -L tarv | sed "s|^|$root|" >"$work/files"
usr=$root/usr
grep -qx "$usr/bin/tarv" "$work/files" || fail "the package holds no /usr/bin/tarv"
bindir=$usr/bin

# liburing is a dependency exactly when the commands load it: the release
# build links it in, and its package then needs the C library alone.
case "$depends" in
  *liburing*) depends_on_uring=yes ;;
  *) depends_on_uring=no ;;
esac
for command in tarv mavo zelt; do
  loads_uring=no
  readelf -d "$bindir/$command" | grep -q 'NEEDED.*liburing' && loads_uring=yes
  [ "$loads_uring" = "$depends_on_uring" ] ||
    fail "$command loads liburing: $loads_uring; the package depends on it: $depends_on_uring"
done
echo "liburing loaded and depended on: $depends_on_uring"

version=$(PATH="$bindir:$PATH" tarv --version | head -n 1)
case "$version" in
  "tarv (Ostra vornel) "*) echo "installed: $version" ;;
  *) fail "tarv --version says: $version" ;;
esac

if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  first=$(LANGUAGE='' LC_ALL=de_DE.UTF-8 PATH="$bindir:$PATH" tarv --help | head -n 1)
  [ "$first" = "Aufruf: tarv [OPTION]... [DATEI]..." ] || fail "German --help starts with: $first"
  touch -d '2020-03-04 00:00 UTC' "$work/old"
  line=$(LANGUAGE='' LC_ALL=de_DE.UTF-8 TZ=UTC PATH="$bindir:$PATH" tarv -l "$work/old")
  case "$line" in
    *" 4. Mär  2020 $work/old") ;;
    *) fail "tarv -l shows no German date: $line" ;;
  esac
  echo "German usage text and date: ok"
else
  echo "package test: no de_DE.UTF-8 locale, German texts not checked" >&2
fi

# Each command ships stripped, with its own mode, compressed manual page
# and bash completion.
manpath=$usr/share/man
command -v man >/dev/null 2>&1 ||
  echo "package test: man is not installed, only the pages' files are checked" >&2
for command in tarv mavo zelt; do
  grep -qx "$bindir/$command" "$work/files" || fail "the package holds no /usr/bin/$command"
  case "$(file -b "$bindir/$command")" in
    *", stripped"*) ;;
    *) fail "/usr/bin/$command is not stripped" ;;
  esac
  version=$(PATH="$bindir:$PATH" "$command" --version | head -n 1)
  case "$version" in
    "$command (Ostra vornel) "*) echo "installed: $version" ;;
    *) fail "$command --version says: $version" ;;
  esac
  packaged_page=$manpath/man1/$command.1.gz
  grep -qx "$packaged_page" "$work/files" || fail "the package holds no man1/$command.1.gz"
  if command -v man >/dev/null 2>&1; then
    page=$(MANPATH="$manpath" man -w "$command") || fail "man -w $command finds no page in $manpath"
    [ "$(realpath "$page")" = "$(realpath "$packaged_page")" ] || fail "man -w $command gives $page"
    echo "manual page: $page"
  fi
  grep -qx "$usr/share/bash-completion/completions/$command" "$work/files" ||
    fail "the package holds no bash completion for $command"
done
# Debian's zsh reads packaged completions from vendor-completions only.
grep -qx "$usr/share/zsh/vendor-completions/_tarv" "$work/files" ||
  fail "the package holds no zsh completion in /usr/share/zsh/vendor-completions"
for document in copyright changelog.Debian.gz; do
  grep -qx "$usr/share/doc/tarv/$document" "$work/files" || fail "the package holds no $document"
done

scratch_dpkg --purge tarv >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge failed"; }
if dpkg-query --root="$root" -W -f='${Status}' tarv 2>/dev/null | grep -q 'installed'; then
  fail "tarv is still installed after dpkg --purge"
fi
# Purged, the package leaves nothing but dpkg's own database and log.
left=$(find "$root" -mindepth 1 -path "$root/var" -prune -o -print)
[ -z "$left" ] || fail "left after dpkg --purge: $left"
grep -q ' status installed tarv:' "$root/var/log/dpkg.log" || fail "dpkg logged no install in $root/var/log/dpkg.log"
echo "package installs and purges cleanly, in $root only"
