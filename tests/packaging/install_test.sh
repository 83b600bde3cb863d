#!/bin/sh
# `cmake --install` into a scratch DESTDIR puts every file in its standard
# place under the configured prefix, and nothing outside DESTDIR.
# Usage: install_test.sh BUILD-FOLDER PREFIX [CMAKE]
set -u
build="$1"
prefix="$2"
cmake="${3:-cmake}"
if [ ! -x "$build/tarv" ]; then
  echo "no built binary in $build"
  exit 77
fi
if [ ! -f "$build/locale/de/LC_MESSAGES/vornel.mo" ]; then
  echo "built without message catalogues (msgfmt missing): nothing to check them against"
  exit 77
fi
dest=$(mktemp -d /tmp/tarv-install-XXXXXX) || exit 77
install_log="$dest.log"
trap 'rm -rf "$dest" "$install_log"' EXIT

if ! DESTDIR="$dest" "$cmake" --install "$build" >"$install_log" 2>&1; then
  cat "$install_log"
  exit 1
fi

status=0
expect() {
  if [ -f "$dest$prefix/$1" ]; then
    echo "installed: $prefix/$1"
  else
    echo "missing: $prefix/$1"
    status=1
  fi
}
expect share/locale/de/LC_MESSAGES/vornel.mo
expect share/locale/de/LC_TIME/vornel.mo
expect share/zsh/site-functions/_tarv
for command in tarv mavo zelt; do
  expect bin/$command
  expect share/man/man1/$command.1
  expect share/bash-completion/completions/$command
  [ -x "$dest$prefix/bin/$command" ] || { echo "bin/$command is not executable"; status=1; }
  version=$("$dest$prefix/bin/$command" --version | head -n 1)
  case "$version" in
    "$command (Ostra vornel) "*) ;;
    *) echo "installed $command says: $version"; status=1 ;;
  esac
done
# Every file cmake reports as installed lies inside DESTDIR.
outside=$(sed -n 's/^-- \(Installing\|Up-to-date\): //p' "$install_log" | grep -v "^$dest/")
if [ -n "$outside" ]; then
  echo "installed outside DESTDIR:"
  echo "$outside"
  status=1
fi
exit $status
