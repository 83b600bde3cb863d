#!/bin/sh
# Every text of the message template has a finished translation in each
# po/LANG.po: msgcmp ignores untranslated and fuzzy entries, so either kind
# counts as missing. Usage: catalogue_test.sh TEMPLATE PO-FOLDER
set -u
template="$1"
po_folder="$2"
if ! command -v msgcmp >/dev/null 2>&1; then
  echo "msgcmp is not installed"
  exit 77
fi
if [ ! -f "$template" ]; then
  echo "no message template at $template (xgettext missing at build time?)"
  exit 77
fi
status=0
for po in "$po_folder"/*.po; do
  [ -f "$po" ] || { echo "no translations in $po_folder"; exit 1; }
  # Texts of the translation that the sources no longer use are only noted.
  if msgcmp "$po" "$template"; then
    echo "$(basename "$po"): every text is translated"
  else
    status=1
  fi
done
exit $status
