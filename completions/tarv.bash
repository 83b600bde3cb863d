# bash completion for tarv, mavo and zelt: options, the words of the
# keyword options, and file names for operands.

_tarv() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    local word_option=$prev value=$cur
    if [[ $cur == --*=* ]]; then
        word_option=${cur%%=*}
        value=${cur#*=}
    elif [[ $cur == = && $prev == --* ]]; then
        word_option=$prev
        value=
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        word_option=${COMP_WORDS[COMP_CWORD-2]}
    fi

    local words=
    case $word_option in
        --format) words="verbose long commas horizontal across vertical single-column" ;;
        --sort) words="none time size extension version" ;;
        --time) words="atime access use ctime status" ;;
        --color) words="always yes force never no none auto tty if-tty" ;;
        --indicator-style) words="none classify file-type" ;;
        --quoting-style) words="literal shell shell-always c escape locale clocale" ;;
    esac
    if [[ -n $words && ( $cur == --*=* || $cur == = || $prev == = || $prev == --* ) ]]; then
        COMPREPLY=($(compgen -W "$words" -- "$value"))
        return
    fi
    case $prev in
        -I|--ignore|-w|--width|-T|--tabsize|--block-size) return ;;
    esac

    if [[ $cur == -* ]]; then
        local long="--all --escape --directory --zotan --full-time --human-readable --inode
            --kilobytes --longname --numeric-uid-gid --no-group --hide-control-chars --reverse
            --size --width= --almost-all --ignore-backups --classify --file-type --si --ignore=
            --indicator-style= --dereference --literal --quote-name --quoting-style= --recursive
            --format= --show-control-chars --sort= --tabsize= --time= --color --color=
            --block-size= --help --version"
        local short="-a -b -c -d -e -f -g -h -i -k -l -m -n -o -p -q -r -s -t -u -v -w -x
            -A -B -C -D -F -G -H -I -L -N -Q -R -S -T -U -X -1"
        COMPREPLY=($(compgen -W "$long $short" -- "$cur"))
        [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}

complete -o filenames -o bashdefault -F _tarv tarv mavo zelt
