#!/bin/sh
# The manual page renders without a single warning.
set -u
page="$1/doc/tarv.1"
if command -v groff >/dev/null 2>&1; then
  warnings=$(groff -ww -z -man "$page" 2>&1)
  [ -z "$warnings" ] || { echo "$warnings"; exit 1; }
fi
if command -v mandoc >/dev/null 2>&1; then
  mandoc -T lint -W warning "$page" || exit 1
fi
if ! command -v groff >/dev/null 2>&1 && ! command -v mandoc >/dev/null 2>&1; then
  echo "neither groff nor mandoc is installed"
  exit 77
fi
echo "manual page is clean"
