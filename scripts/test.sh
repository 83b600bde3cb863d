#!/bin/sh
# Builds and runs every test: the release build, the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of every
# fuzz target from its kept corpus; as root with dpkg, also the Debian
# package's install and removal.
set -eu
cd "$(dirname "$0")/.."
cmake --workflow --preset test
if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null 2>&1; then scripts/package-test.sh; fi
cmake --workflow --preset test-sanitize
scripts/fuzz.sh "${TARV_FUZZ_SECONDS:-10}"
