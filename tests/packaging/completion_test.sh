#!/bin/bash
# The shell completions: the bash function on its own, then bash and zsh
# as a user meets them, interactive under a pseudo-terminal (tmux): type a
# line, press TAB, read the line back. Every word a completion offers is
# run through tarv, which must accept it.
#   completion_test.sh SOURCE-FOLDER TARV-BINARY
set -u
source_folder=$1
tarv=$2
# The command names completed, each by the same function and script, and
# each taking the same options.
commands="tarv mavo zelt"
source "$source_folder/completions/tarv.bash"
failures=0

fail() {
  echo "$*"
  failures=$((failures + 1))
}

work=$(mktemp -d /tmp/tarv-completion-XXXXXX) || exit 1
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/files" "$work/files/dir"
: >"$work/files/with space"

# --- tarv accepts every offered word ------------------------------------------

# A value that tarv accepts for each option that takes one, for the
# option names offered with "=" or on their own.
sample_value() {
  case $1 in
    -w | --width | -T | --tabsize) echo 8 ;;
    -I | --ignore) echo x ;;
    --format) echo long ;;
    --sort) echo none ;;
    --time) echo ctime ;;
    --color) echo never ;;
    --indicator-style) echo none ;;
    --quoting-style) echo literal ;;
    --block-size) echo 1k ;;
  esac
}

# Runs tarv with an offered option (and a value where it needs one) or with
# an option and an offered word, in the fixture folder; it must succeed
# without a word on standard error.
expect_accepted() {
  local args=("$@") option=${1%=} value
  value=$(sample_value "$option")
  if [[ $1 == *= && -z ${2-} ]]; then
    args=("$1$value")
  elif [[ -n $value && $1 != *=* && $1 != --color ]]; then
    args=("$1" "$value")
  fi
  local err status
  err=$(cd "$work/files" && LC_ALL=C "$tarv" "${args[@]}" -d . 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 0 ] && [ -z "$err" ] || fail "tarv ${args[*]} -d .: status $status: $err"
}

# Each word offered for a keyword option, one per line on standard input,
# is accepted after "OPTION=".
expect_words_accepted() {
  local option=$1 word count=0
  while read -r word; do
    [ -n "$word" ] || continue
    count=$((count + 1))
    expect_accepted "$option=$word"
  done
  [ "$count" -gt 0 ] || fail "$option: no word offered"
}

keyword_options="--format --sort --time --color --indicator-style --quoting-style --block-size"

# --- the bash function on its own ---------------------------------------------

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
  [ "$got" = "$want" ] || fail "completing '$*': got '$got', want '$want'"
}

# The three commands share the one completion function.
for command in $commands; do
  registered=$(complete -p "$command" 2>/dev/null)
  case "$registered" in
    *" -F _tarv $command") ;;
    *) fail "$command: completion registered as '$registered'" ;;
  esac
done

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
cd "$work/files" && expect "with space " tarv wi
cd - >/dev/null || exit 1

for option in $keyword_options; do
  expect_words_accepted "$option" < <(complete_words tarv "$option" = | tr ' ' '\n')
done
for option in $(complete_words tarv -); do expect_accepted "$option"; done

# --- interactive shells under tmux --------------------------------------------

if ! command -v tmux >/dev/null 2>&1; then
  echo "$failures failed; tmux is not installed: the interactive shells were not tried"
  [ "$failures" -eq 0 ] && exit 77
  exit 1
fi

prompt='tarv-test> '
term() { tmux -S "$work/tmux" "$@"; }

# What the pane shows, trailing blanks of a line kept (the space after a
# completed word), without the blank lines at its end.
screen() { term capture-pane -N -p -t "$1" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# Each shell binds C-] to a command that sets the terminal's title to
# "marked"; the test sets the title to something else before pressing it.
# The shell reads its keys in order and tmux reads the shell's output in
# order, so once the title is "marked" again, whatever the shell wrote for
# the keys sent before that press is on the screen: the test waits for
# that answer, never for a fixed time.

# Presses the mark key in the shell and waits for its title. The deadline
# only ends a test whose shell has stopped answering.
await_mark() {
  local name=$1 deadline=$((SECONDS + 300))
  term select-pane -t "$name" -T waiting
  term send-keys -t "$name" 'C-]'
  until [ "$(term display-message -p -t "$name" '#{pane_title}')" = marked ]; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.02
  done
}

# Starts SHELL-NAME with the given command line in a pane of its own, in the
# fixture folder, and waits until it answers the mark key at its prompt.
# Keys that arrive before the line editor has set up the terminal may be
# discarded with the change of terminal mode, so nothing is sent before
# the prompt is on the screen.
start_shell() {
  local name=$1 deadline=$((SECONDS + 300))
  shift
  term -f /dev/null new-session -d -s "$name" -x 200 -y 120 -c "$work/files" \
    env -i HOME="$work" ZDOTDIR="$work" TERM=screen PATH=/usr/bin:/bin "$@" ||
    return 1
  until screen "$name" | grep -q "^$prompt"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.02
  done
  await_mark "$name"
}

# Types text into the shell, presses TAB and prints the screen from the
# prompt line on; then empties the line and clears the screen.
after_tab() {
  local name=$1 text=$2
  term send-keys -t "$name" -l "$text"
  term send-keys -t "$name" Tab
  if await_mark "$name"; then
    screen "$name" |
      awk -v prompt="$prompt" 'index($0, prompt) == 1 { shown = "" } { shown = shown $0 "\n" }
                               END { printf "%s", shown }'
  else
    echo "(the shell stopped answering)"
  fi
  term send-keys -t "$name" C-u C-l
  await_mark "$name"
}

# Each case: the text typed and the line that TAB must make of it.
expect_lines() {
  local name=$1
  shift
  while [ $# -ge 2 ]; do
    local got
    got=$(after_tab "$name" "$1" | head -n 1)
    [ "$got" = "$prompt$2" ] || fail "$name: '$1' TAB gives '${got#"$prompt"}', want '$2'"
    shift 2
  done
}

line_cases=(
  "tarv --so" "tarv --sort="
  "tarv --sort=ti" "tarv --sort=time "
  "tarv --form" "tarv --format="
  "tarv --format=si" "tarv --format=single-column "
  "tarv --block-size=h" "tarv --block-size=human-readable "
  "tarv wi" "tarv with\\ space "
  "tarv di" "tarv dir/"
)

cat >"$work/bashrc" <<EOF
PS1='$prompt'
bind 'set bell-style none'
source '$source_folder/completions/tarv.bash'
bind -x '"\C-]": printf "\\e]2;marked\\a"'
EOF
if start_shell bash bash --noprofile --rcfile "$work/bashrc" -i; then
  for command in $commands; do
    expect_lines bash "${line_cases[@]//tarv/$command}" \
      "$command --color wi" "$command --color with\\ space "
  done
else
  fail "bash: no answer at its prompt"
fi

if ! command -v zsh >/dev/null 2>&1; then
  echo "zsh is not installed: its completion was not tried"
  [ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
  exit 77
fi
cat >"$work/.zshrc" <<EOF
PS1='$prompt'
unsetopt beep
LISTMAX=0
fpath=('$source_folder/completions' \$fpath)
autoload -U compinit && compinit -u -D
# The mark widget redraws first, so that the title follows what TAB showed.
mark() { zle -R; print -n "\\e]2;marked\\a" >/dev/tty }
zle -N mark
bindkey '^]' mark
EOF
# The words zsh lists below the prompt line after TAB; with descriptions
# ("--all  -a  -- do not hide ..."), the names before the "--".
listed_words() {
  after_tab zsh "$1" | tail -n +2 | while read -r -a words; do
    for word in "${words[@]}"; do
      [ "$word" = "--" ] && break
      printf '%s\n' "$word"
    done
  done
}
if start_shell zsh zsh -i; then
  for command in $commands; do
    expect_lines zsh "${line_cases[@]//tarv/$command}"
    for option in $keyword_options; do
      expect_words_accepted "$option" < <(listed_words "$command $option=")
    done
    options=$(listed_words "$command -")
    [ "$(printf '%s\n' "$options" | grep -c -- '^-')" -gt 40 ] ||
      fail "zsh: '$command -' TAB lists no options: $options"
    for option in $options; do expect_accepted "$option"; done
  done
else
  fail "zsh: no answer at its prompt"
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
