# bash completion for tavrin: the modes and every option.
_tavrin() {
    local cur prev words cword
    _init_completion || return

    local i report= diff= battery=
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == report ]] && report=1
        [[ ${words[i]} == diff ]] && diff=1
        [[ ${words[i]} == battery ]] && battery=1
    done

    case $prev in
        --format)
            if [[ -n $battery ]]; then
                COMPREPLY=($(compgen -W 'csv json' -- "$cur"))
            elif [[ -n $diff ]]; then
                COMPREPLY=($(compgen -W 'text json' -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'html text json openmetrics' -- "$cur"))
            fi
            return
            ;;
        --output)
            _filedir
            return
            ;;
        --interval | --replay-speed)
            return
            ;;
        --device-root)
            _filedir -d
            return
            ;;
    esac

    local common='--device-root --verbose --debug --help -h --version -V'
    if [[ $cur == --*=* ]]; then
        local option=${cur%%=*} value=${cur#*=}
        case $option in
            --format)
                if [[ -n $battery ]]; then
                    COMPREPLY=($(compgen -W 'csv json' -- "$value"))
                elif [[ -n $diff ]]; then
                    COMPREPLY=($(compgen -W 'text json' -- "$value"))
                else
                    COMPREPLY=($(compgen -W 'html text json openmetrics' -- "$value"))
                fi
                ;;
            --output) _filedir ;;
            --device-root) _filedir -d ;;
        esac
        return
    fi
    if [[ -n $report ]]; then
        COMPREPLY=($(compgen -W "$common --mail --format --output --redact --offline --hardware-tests --schema" -- "$cur"))
    elif [[ -n $battery ]]; then
        COMPREPLY=($(compgen -W "$common --watch --interval --format --replay-speed" -- "$cur"))
    elif [[ -n $diff ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$common --all --format" -- "$cur"))
        else
            _filedir json
        fi
    elif [[ $cword -eq 1 && $cur != -* ]]; then
        COMPREPLY=($(compgen -W 'report diff battery' -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$common" -- "$cur"))
        [[ $cword -eq 1 ]] && COMPREPLY+=($(compgen -W 'report diff battery' -- "$cur"))
    fi
}
complete -F _tavrin tavrin
