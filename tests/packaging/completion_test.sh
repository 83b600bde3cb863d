#!/bin/bash
# The bash completion offers the keyword words and the options, for each
# of the three commands.
set -u
source "$1/completions/tarv.bash"
failures=0

complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tarv 2>/dev/null
  printf '%s ' "${COMPREPLY[@]}"
}

expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  if [ "$got" != "$want" ]; then
    echo "completing '$*': got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}

# bash splits "--sort=" at the equals sign; both forms are handled.
expect "none time size extension version " tarv --sort =
expect "none time size extension version " tarv --sort ""
expect "size " tarv --sort = s
expect "always auto " tarv --color = a
expect "classify " tarv --indicator-style = c
expect "shell shell-always " tarv --quoting-style = sh
expect "atime access " tarv --time = a
expect "verbose vertical " tarv --format = v
expect "--reverse --recursive " tarv --re
# The three commands share the one completion function.
for command in tarv mavo zelt; do
  registered=$(complete -p "$command" 2>/dev/null)
  case "$registered" in
    *" -F _tarv $command") ;;
    *) echo "$command: completion registered as '$registered'"; failures=$((failures + 1)) ;;
  esac
done
echo "$failures failed"
[ "$failures" -eq 0 ]
