#!/bin/sh
# Builds the fuzz targets and runs each for SECONDS (default 60) from its
# kept seed corpus; new inputs that reach further are added to a scratch
# corpus under build/fuzz, not to the kept one.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"quote display_width keywords xstrtol human_size colors collation_sort"}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in $targets; do
  seeds=tests/fuzz/corpus/$target
  scratch=build/fuzz/corpus/$target
  mkdir -p "$scratch"
  echo "fuzzing $target for ${seconds}s"
  # Colors print diagnostics for malformed values; they are no finding.
  extra=""
  [ "$target" = colors ] && extra="-close_fd_mask=3"
  # shellcheck disable=SC2086
  build/fuzz/tests/fuzz/${target}_fuzz -max_total_time="$seconds" -print_final_stats=0 \
    -max_len=4096 $extra "$scratch" "$seeds"
done
echo "fuzzing passed"
