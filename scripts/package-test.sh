#!/bin/sh
# Builds the Debian package from build/release, installs it with dpkg,
# checks the installed programs (tarv, mavo, zelt), the German catalogue,
# the manual pages and the completions, then removes it and checks that its
# files are gone. Needs root and dpkg; the package is removed again whatever
# happens.
set -eu
cd "$(dirname "$0")/.."
build=build/release

if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null 2>&1; then
  echo "package test: needs root and dpkg" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' tarv 2>/dev/null | grep -q 'ok installed'; then
  echo "package test: a tarv package is installed already; remove it first" >&2
  exit 1
fi

work=$(mktemp -d /tmp/tarv-package-XXXXXX)
installed=no
# dpkg -r also deletes the package's folders that end up empty, even ones
# that were there before (such as /usr/local/share/man): those are made
# again as they were.
restore_folders() {
  [ -f "$work/folders" ] || return 0
  while read -r mode owner path; do
    [ -d "$path" ] || { mkdir -p "$path" && chown "$owner" "$path" && chmod "$mode" "$path"; }
  done <"$work/folders"
}
clean_up() {
  if [ "$installed" = yes ]; then dpkg -r tarv >/dev/null 2>&1 || true; fi
  restore_folders
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "package test: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack failed"
}
package=$(find "$work/cpack" -maxdepth 1 -name 'tarv_*.deb')
[ -n "$package" ] || fail "cpack made no package"
dpkg-deb -c "$package" | sed -n 's|.* \./\(.*\)/$|/\1|p' | while read -r folder; do
  [ ! -d "$folder" ] || stat -c '%a %u:%g %n' "$folder"
done >"$work/folders"

installed=yes
dpkg -i "$package" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
dpkg -L tarv >"$work/files"
binary=$(grep '/bin/tarv$' "$work/files") || fail "the package holds no bin/tarv"
bindir=$(dirname "$binary")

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

packaged_page=$(grep '/man1/tarv\.1$' "$work/files") || fail "the package holds no man1/tarv.1"
[ -f "$packaged_page" ] || fail "$packaged_page is not installed"
if command -v man >/dev/null 2>&1; then
  page=$(PATH="$bindir:$PATH" man -w tarv) || fail "man -w tarv finds no page"
  [ "$(realpath "$page")" = "$(realpath "$packaged_page")" ] || fail "man -w tarv gives $page, not $packaged_page"
  echo "manual page: $page"
else
  echo "package test: man is not installed, only the page's file was checked" >&2
fi

# mavo and zelt ship beside tarv, each with its own mode, manual page and
# completion.
for command in mavo zelt; do
  grep -q "^$bindir/$command\$" "$work/files" || fail "the package holds no $bindir/$command"
  version=$(PATH="$bindir:$PATH" "$command" --version | head -n 1)
  case "$version" in
    "$command (Ostra vornel) "*) echo "installed: $version" ;;
    *) fail "$command --version says: $version" ;;
  esac
  packaged_page=$(grep "/man1/$command\.1\$" "$work/files") || fail "the package holds no man1/$command.1"
  if command -v man >/dev/null 2>&1; then
    page=$(PATH="$bindir:$PATH" man -w "$command") || fail "man -w $command finds no page"
    [ "$(realpath "$page")" = "$(realpath "$packaged_page")" ] || fail "man -w $command gives $page"
    echo "manual page: $page"
  fi
done
for command in tarv mavo zelt; do
  grep -q "/bash-completion/completions/$command\$" "$work/files" ||
    fail "the package holds no bash completion for $command"
done
grep -q '/zsh/site-functions/_tarv$' "$work/files" || fail "the package holds no zsh completion"

dpkg -r tarv >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
installed=no
restore_folders
if dpkg-query -W -f='${Status}' tarv 2>/dev/null | grep -q 'ok installed'; then
  fail "tarv is still installed after dpkg -r"
fi
while read -r path; do
  [ -d "$path" ] || [ ! -e "$path" ] || fail "$path is left after dpkg -r"
done <"$work/files"
echo "package installs and removes cleanly"
