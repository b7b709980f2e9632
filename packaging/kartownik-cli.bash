# bash completion for kartownik-cli                        -*- shell-script -*-

_kartownik_cli() {
    local cur prev words cword
    _init_completion || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            build | merge | settings | check | watch)
                command=${words[i]}
                break
                ;;
        esac
    done

    case $prev in
        --template)
            _filedir twz
            return
            ;;
        --section)
            return
            ;;
        --option)
            COMPREPLY=($(compgen -W 'EMAIL ISO2 ISO1 NBSP UTF8' -- "$cur"))
            return
            ;;
        -j | --jobs)
            return
            ;;
    esac

    case $command in
        "")
            COMPREPLY=($(compgen -W 'build merge settings check watch --help --version' -- "$cur"))
            ;;
        build)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--template --option --section --quiet --jobs
                    --changed-only --all --dry-run --help' -- "$cur"))
            else
                _filedir '@(tls|tda)'
            fi
            ;;
        check)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--template --option --section --help' -- "$cur"))
            else
                _filedir '@(tls|tda)'
            fi
            ;;
        watch)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--template --option --section --quiet --jobs
                    --no-sync --help' -- "$cur"))
            else
                _filedir '@(tls|tda)'
            fi
            ;;
        merge)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--option --section --help' -- "$cur"))
            else
                _filedir '@(twz|tda)'
            fi
            ;;
        settings)
            local set=""
            for ((i = 1; i < cword; i++)); do
                [[ ${words[i]} == set ]] && set=1
            done
            if [[ -z $set ]]; then
                COMPREPLY=($(compgen -W 'set --help' -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'SIZE= PLIKI=TLS PLIKI=TDA DATA=KAZDA
                    DATA=ROZNA DATA=NOWSZA KATALOGI=PAMIETAJ KATALOGI=ZAPOMNIJ
                    LISTA=CZYSC LISTA=ZACHOWAJ' -- "$cur"))
                [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
            fi
            ;;
    esac
} &&
    complete -F _kartownik_cli kartownik-cli

# ex: filetype=sh
