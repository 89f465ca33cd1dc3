#!/usr/bin/env bash
# The completions of bash, zsh and fish, each run by its own shell on a few
# prefixes against the sample database.
# usage: completion_test.sh BUILD_DIR
set -u
build=$1
export PATH="$build:$PATH" LXSEARCHDIR="$build/dict"
gen="$build/packaging"
failures=0
check() {  # what, expected line, actual lines
  if ! grep -qxF -- "$2" <<<"$3"; then
    echo "FAIL: $1: '$2' not among:"; printf '  %s\n' "$3"
    failures=$((failures + 1))
  fi
}

bash_complete() {  # words of the command line, the last being completed
  bash --norc --noprofile -c '
    . "$1/bash-completion/lexora"; . "$1/bash-completion/lx"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    if [[ $1 == lx ]]; then _lx; else _lexora; fi
    printf "%s\n" "${COMPREPLY[@]}"' _ "$gen" "$@"
}
check "bash lemma of several words" 'dog-and-pony\ show' "$(bash_complete lexora define dog-and)"
check "bash quoted prefix" '"dog-and-pony show"' "$(bash_complete lexora define '"dog-and')"
check "bash escaped prefix" 'hot\ dog' "$(bash_complete lexora suggest 'hot\ d')"
check "bash strategies" 'lev' "$(bash_complete lexora match -s l)"
check "bash subcommands" 'match' "$(bash_complete lexora ma)"
check "bash lx search types" '-synsn' "$(bash_complete lx dog -syns)"
check "bash lx word" 'hot\ dog' "$(bash_complete lx 'hot\ d')"

zsh_complete() {  # words; compadd stands in for the completion system
  zsh -f -c '
    gen=$1; shift
    compadd() { [[ $1 == -- ]] && shift; print -rl -- "$@"; }
    _files() { :; }
    words=("$@"); CURRENT=$#; PREFIX=${words[CURRENT]}; service=${words[1]}
    . "$gen/zsh-completion/_lexora"' _ "$gen" "$@"
}
check "zsh lemma of several words" 'dog-and-pony show' "$(zsh_complete lexora define dog-and)"
check "zsh strategies" 'last' "$(zsh_complete lexora match --strategy l)"
check "zsh relations" 'hypernym' "$(zsh_complete lexora relations dog --type hyper)"
check "zsh lx search types" '-synsn' "$(zsh_complete lx dog -syns)"
check "zsh lx word" 'hot dog' "$(zsh_complete lx 'hot d')"

fish_complete() {  # a command line as typed
  fish --no-config -c "source '$gen/fish-completion/lexora.fish'; source '$gen/fish-completion/lx.fish'; complete -C \$argv[1]" "$1" |
    cut -f1
}
check "fish lemma of several words" 'dog-and-pony show' "$(fish_complete 'lexora define dog-and')"
check "fish strategies" 'soundex' "$(fish_complete 'lexora match -s so')"
check "fish subcommands" 'relations' "$(fish_complete 'lexora rel')"
check "fish lx search types" '-synsn' "$(fish_complete 'lx dog -syns')"

[ $failures -eq 0 ] && echo "all completions as expected"
exit $((failures > 0))
