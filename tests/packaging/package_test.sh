#!/bin/sh
# scripts/package-test.sh never touches what it did not make. It runs in a
# mount namespace of its own, where the prefix and the package database are
# overlays whose changes land on a tmpfs, over a fake earlier install of
# every file the package holds; afterwards the earlier install, the rest of
# the prefix and the host's package database must be as they were.
#   package_test.sh SOURCE-FOLDER PREFIX
set -u
source_folder=$1
prefix=$2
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
[ -d "$prefix" ] || skip "no $prefix to lay the fake install over"

work=$(mktemp -d /tmp/tarv-package-test-XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
installed_files >"$work/files"

# Runs inside the namespace: the overlays, the fake install, the script,
# and the comparison of before and after.
cat >"$work/inside.sh" <<'INSIDE'
set -u
work=$1 prefix=$2 source_folder=$3
mount -t tmpfs tarv-test "$work/layers" || exit 77
for target in "$prefix" /var/lib/dpkg; do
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
"$source_folder/scripts/package-test.sh" || { echo "package-test.sh failed"; status=1; }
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
exit $status
INSIDE
mkdir "$work/layers"
unshare --mount --propagation private sh "$work/inside.sh" "$work" "$prefix" "$source_folder"
status=$?
[ "$status" -ne 77 ] || skip "cannot make the overlays (no overlayfs or tmpfs here?)"
[ "$status" -eq 0 ] && echo "an earlier install and the package database are untouched"
exit $status
