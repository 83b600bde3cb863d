#!/bin/sh
# valgrind's memcheck on representative runs: no invalid access, and no
# leak that grows with the number of entries listed.
#   memcheck_test.sh TARV_BINARY
set -u
tarv=$1
command -v valgrind >/dev/null 2>&1 || { echo "valgrind is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_tree() {  # DIR COUNT: COUNT files and links in DIR and in a subdirectory
  mkdir -p "$1/sub"
  i=0
  while [ "$i" -lt "$2" ]; do
    : > "$1/file$i.txt"
    : > "$1/sub/x$i"
    ln -s "file$i.txt" "$1/link$i"
    i=$((i + 1))
  done
  ln -s nowhere "$1/dangling"
}

# Bytes lost (definitely and indirectly) in one run, or "error".
lost_bytes() {
  log="$work/log"
  valgrind --error-exitcode=99 --leak-check=full --log-file="$log" "$@" >/dev/null 2>&1
  status=$?
  if [ "$status" -eq 99 ] || ! grep -q "ERROR SUMMARY: 0 errors" "$log"; then
    cat "$log" >&2
    echo error
    return
  fi
  definite=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$log" | tr -d ,)
  indirect=$(sed -n 's/.*indirectly lost: \([0-9,]*\) bytes.*/\1/p' "$log" | tr -d ,)
  echo $(( ${definite:-0} + ${indirect:-0} ))
}

make_tree "$work/small" 10
make_tree "$work/large" 1000
failures=0
for options in "-lR" "-1R --color=always -F" "-C -w 80 -s -i" "-lRD -Q"; do
  # shellcheck disable=SC2086
  small=$(TARV_COLORS='di=01;34:*.txt=32:or=31:mi=5' lost_bytes "$tarv" $options "$work/small")
  # shellcheck disable=SC2086
  large=$(TARV_COLORS='di=01;34:*.txt=32:or=31:mi=5' lost_bytes "$tarv" $options "$work/large")
  if [ "$small" = error ] || [ "$large" = error ] || [ "$small" != "$large" ]; then
    echo "tarv $options: lost $small bytes for 10 entries, $large for 1000"
    failures=$((failures + 1))
  fi
done
echo "$failures failed"
[ "$failures" -eq 0 ]
