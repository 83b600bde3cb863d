#!/bin/sh
# The manual pages of the three commands render without a single warning.
set -u
if ! command -v groff >/dev/null 2>&1 && ! command -v mandoc >/dev/null 2>&1; then
  echo "neither groff nor mandoc is installed"
  exit 77
fi
for command in tarv mavo zelt; do
  page="$1/doc/$command.1"
  [ -f "$page" ] || { echo "no manual page $page"; exit 1; }
  if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -ww -z -man "$page" 2>&1)
    [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
  fi
  if command -v mandoc >/dev/null 2>&1; then
    mandoc -T lint -W warning "$page" || exit 1
  fi
done
echo "manual pages are clean"
