# bash completion for tavrin: the modes and every option.
_tavrin() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --format)
            COMPREPLY=($(compgen -W 'html text json' -- "$cur"))
            return
            ;;
        --output)
            _filedir
            return
            ;;
        --device-root)
            _filedir -d
            return
            ;;
    esac

    local common='--device-root --help -h --version -V'
    local i report=
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == report ]] && report=1
    done
    if [[ $cur == --*=* ]]; then
        local option=${cur%%=*} value=${cur#*=}
        case $option in
            --format) COMPREPLY=($(compgen -W 'html text json' -- "$value")) ;;
            --output) _filedir ;;
            --device-root) _filedir -d ;;
        esac
        return
    fi
    if [[ -n $report ]]; then
        COMPREPLY=($(compgen -W "$common --mail --format --output --redact --offline" -- "$cur"))
    elif [[ $cword -eq 1 && $cur != -* ]]; then
        COMPREPLY=($(compgen -W 'report' -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$common" -- "$cur"))
        [[ $cword -eq 1 ]] && COMPREPLY+=($(compgen -W 'report' -- "$cur"))
    fi
}
complete -F _tavrin tavrin
