#!/bin/sh
# scripts/package-test.sh never touches what it did not make. It runs in a
# mount namespace of its own, where the prefix, the package database and
# the log folder are overlays whose changes land on a tmpfs, over a fake
# earlier install of every file a local install puts under the prefix;
# afterwards the earlier install, the rest of the prefix, the host's
# package database and its dpkg log must be as they were.
#   package_test.sh SOURCE-FOLDER BUILD-FOLDER PREFIX
set -u
source_folder=$1
build=$2
prefix=$3
# The files of an install under the prefix, the same for every command name.
commands="tarv"
installed_files() {
  for command in $commands; do
    echo "bin/$command"
    echo "share/man/man1/$command.1"
    echo "share/bash-completion/completions/$command"
  done
  echo share/zsh/site-functions/_tarv
  for po in "$source_folder"/po/*.po; do
    [ -f "$po" ] || continue
    language=$(basename "$po" .po)
    echo "share/locale/$language/LC_MESSAGES/vornel.mo"
    echo "share/locale/$language/LC_TIME/vornel.mo"
  done
}

skip() {
  echo "$*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root (dpkg and private mounts)"
command -v dpkg >/dev/null 2>&1 && command -v cpack >/dev/null 2>&1 || skip "needs dpkg and cpack"
command -v unshare >/dev/null 2>&1 || skip "needs unshare"
# A chroot whose root is no mount point, or a container without the right
# to mount, cannot make the private namespace the overlays need.
why=$(unshare --mount --propagation private true 2>&1) ||
  skip "unshare cannot make a private mount namespace here: $why"
[ -d "$prefix" ] || skip "no $prefix to lay the fake install over"

work=$(mktemp -d /tmp/tarv-package-test-XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
installed_files >"$work/files"

# Runs inside the namespace: the overlays, the fake install, the script,
# and the comparison of before and after.
cat >"$work/inside.sh" <<'INSIDE'
set -u
work=$1 prefix=$2 source_folder=$3 build=$4
mount -t tmpfs tarv-test "$work/layers" || exit 77
for target in "$prefix" /var/lib/dpkg /var/log; do
  name=$(echo "$target" | tr / _)
  mkdir "$work/layers/upper$name" "$work/layers/work$name"
  mount -t overlay overlay \
    -o "lowerdir=$target,upperdir=$work/layers/upper$name,workdir=$work/layers/work$name" \
    "$target" || exit 77
done
while read -r file; do
  mkdir -p "$(dirname "$prefix/$file")"
  echo "an earlier install's $file" >"$prefix/$file"
done <"$work/files"
snapshot() {
  find "$prefix" -printf '%p %y %s %m %T@\n' | sort
  dpkg-query -W -f='${Package} ${Status}\n' 'tarv*' 2>/dev/null
  find /var/lib/dpkg/info -name 'tarv*'
}
snapshot >"$work/before"
status=0
"$source_folder/scripts/package-test.sh" "$build" || { echo "package-test.sh failed"; status=1; }
snapshot >"$work/after"
while read -r file; do
  if [ "$(cat "$prefix/$file" 2>/dev/null)" != "an earlier install's $file" ]; then
    echo "the earlier install's $prefix/$file was changed or removed"
    status=1
  fi
done <"$work/files"
if ! diff "$work/before" "$work/after"; then
  echo "the prefix or the package database changed"
  status=1
fi
# What this namespace wrote to the package database or the log folder,
# such as a line of the host's dpkg log, is in their upper layers; what the
# rest of the machine writes meanwhile is not.
for target in /var/lib/dpkg /var/log; do
  written=$(find "$work/layers/upper$(echo "$target" | tr / _)" -mindepth 1)
  if [ -n "$written" ]; then
    echo "written to $target: $written"
    status=1
  fi
done
exit $status
INSIDE
mkdir "$work/layers"
unshare --mount --propagation private sh "$work/inside.sh" "$work" "$prefix" "$source_folder" "$build"
status=$?
[ "$status" -ne 77 ] || skip "cannot make the overlays (no overlayfs or tmpfs here?)"
[ "$status" -eq 0 ] && echo "an earlier install, the package database and the dpkg log are untouched"
exit $status
