#!/bin/sh
# Builds and runs every test: the release build, the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of every
# fuzz target from its kept corpus.
set -eu
cd "$(dirname "$0")/.."
cmake --workflow --preset test
cmake --workflow --preset test-sanitize
scripts/fuzz.sh "${TARV_FUZZ_SECONDS:-10}"
