#!/bin/sh
# No script, test or tool of the project runs another directory lister:
# not as a command in a shell script, nor by name from Python or C++.
#   no_lister_test.sh SOURCE-FOLDER
set -u
cd "$1" || exit 1
listers='ls|dir|vdir|exa|eza|lsd|tree'
shell_files=$(find scripts tests bench .ci -type f \( -name '*.sh' -o -name run \))
other_files=$(find scripts tests bench -type f \( -name '*.py' -o -name '*.cpp' -o -name '*.h' \))
status=0
# A lister in command position: at the start of a line or after ; | & ( `
# $( and the words that run a command.
# shellcheck disable=SC2086
if grep -nE "(^|[;|&(\`]|\\\$\\(|\\b(then|do|else|exec|command|xargs|sudo|env)\\b)[[:space:]]*(/usr)?(/bin/)?($listers)([[:space:]]|;|\\)|$)" \
  $shell_files; then
  status=1
fi
# A lister named as the program to run: a string that is the whole name,
# as the first item of an argument list or the file given to exec.
# shellcheck disable=SC2086
if grep -nE "(\\[|exec[a-z]*\\(|popen\\(|system\\()[[:space:]]*[\"'](/usr)?(/bin/)?($listers)( [^\"']*)?[\"']" \
  $other_files; then
  status=1
fi
[ "$status" -eq 0 ] && echo "no lister is run"
[ "$status" -eq 0 ] || echo "the lines above run a directory lister"
exit $status
