#!/bin/sh
# Builds and runs every test: the optimised test build in build/test (with,
# as root, the Debian package's install and purge in a scratch root), the
# build with AddressSanitizer and UndefinedBehaviorSanitizer, and a short
# run of every fuzz target from its kept corpus. `scripts/setup.sh --test`
# installs what they need.
set -eu
cd "$(dirname "$0")/.."
cmake --workflow --preset test
cmake --workflow --preset test-sanitize
scripts/fuzz.sh "${TARV_FUZZ_SECONDS:-10}"
