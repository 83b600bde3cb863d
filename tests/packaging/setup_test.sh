#!/bin/sh
# scripts/setup.sh finds what is installed with shell tests alone: it runs
# no directory lister, even to test whether a file exists. The installers
# it may call are replaced by stubs that only record their arguments, so
# the run changes nothing on the machine.
# Usage: setup_test.sh SOURCE-FOLDER
set -u
source_folder="$1"
stubs=$(mktemp -d /tmp/tarv-setup-XXXXXX) || exit 1
trap 'rm -rf "$stubs"' EXIT
for name in ls dir vdir apt-get sudo localedef; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$name" "$stubs" >"$stubs/$name"
  chmod +x "$stubs/$name"
done
: >"$stubs/calls"
if ! PATH="$stubs:$PATH" sh "$source_folder/scripts/setup.sh" >"$stubs/out" 2>&1; then
  cat "$stubs/out"
  echo "setup.sh failed"
  exit 1
fi
if grep -E '^(ls|dir|vdir) ' "$stubs/calls"; then
  echo "setup.sh ran a directory lister"
  exit 1
fi
echo "setup.sh ran no directory lister"
