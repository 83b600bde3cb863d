#!/bin/sh
# Nothing of the program's own runs before main: no object of it has
# start-up code (.init_array: constructors of globals, functions marked as
# constructors). Its state is constant-initialised, and what needs more is
# made on first use, so that a small listing pays for none of it.
#   static_init_test.sh OBJECT...
set -u
status=0
for object in "$@"; do
  if readelf -S --wide "$object" | grep -q '\.init_array'; then
    echo "start-up code in $object:"
    nm -C "$object" | grep ' _GLOBAL__sub_I' | sed 's/^/  /'
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no start-up code in $# objects"
exit $status
