#!/bin/sh
# Builds and runs every test: the release build, then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
cmake --workflow --preset test
cmake --workflow --preset test-sanitize
