# bash completion for kartownik-cli                        -*- shell-script -*-
#
# The commands and their options are read from the program's own help
# (kartownik-cli --help, kartownik-cli COMMAND --help), so that completion
# offers what this version of the program takes. After --section it offers
# the user's own sections of the macro file in use.

# The commands, or with a command its options, from the program's help.
_kartownik_cli_help_words() {
    if [[ $# -eq 1 ]]; then
        "$1" --help 2>/dev/null | sed -n '/^Polecenia:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'
        echo --help
        echo --version
    else
        # Option lines: "  -j,--jobs N   text"; the names up to the value.
        "$@" --help 2>/dev/null | sed -n '/^Opcje:/,/^$/s/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n'
        "$@" --help 2>/dev/null | sed -n '/^Polecenia:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'
    fi
}

# The value an option of the command takes, as its help names it (PLIK,
# NAZWA:{A,B}, N), or nothing for a flag.
_kartownik_cli_option_value() {
    local option=$1
    shift
    "$@" --help 2>/dev/null | sed -n '/^Opcje:/,/^$/p' |
        awk -v opt="$option" '
            /^  -/ {
                n = split($1, names, ",")
                for (i = 1; i <= n; i++) if (names[i] == opt) { print $2; exit }
            }'
}

# The user's own sections of the macro file the program uses: header lines
# outside quoted strings, holding no quote, followed by a line of quoted
# strings; not the option sections. A Windows-1250 file's names are shown in
# UTF-8, as the program takes them on its command line.
_kartownik_cli_sections() {
    local file
    file=$("$1" settings 2>/dev/null | sed -n 's/^# Plik makro: //p' | sed 's/ (brak pliku)$//')
    [[ -r $file ]] || return
    local text
    if iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1; then
        text=$(cat "$file")
    else
        text=$(iconv -f CP1250 -t UTF-8 "$file" 2>/dev/null) || return
    fi
    printf '%s\n' "$text" | sed 's/\r$//' | awk '
        function quotes_after(line,    i, c, q) {
            q = quoted
            for (i = 1; i <= length(line); i++) {
                c = substr(line, i, 1)
                if (q && c == "\\") i++
                else if (c == "\"") q = !q
            }
            return q
        }
        {
            if (candidate != "" && $0 ~ /^[ \t]*"/ && !(candidate in seen)) {
                seen[candidate] = 1
                print candidate
            }
            candidate = ""
            if (!quoted && index($0, "\"") == 0 && $0 !~ /^[ \t]*$/ &&
                $0 !~ /^(EMAIL|ISO2|ISO1|NBSP|UTF8|UTF8-ISO2)$/) candidate = $0
            quoted = quotes_after($0)
        }'
}

_kartownik_cli() {
    local cur prev words cword
    _init_completion || return

    local program=${words[0]}
    local -a command=()
    local i word
    local commands
    commands=$(_kartownik_cli_help_words "$program")
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        [[ $word == -* ]] && continue
        if grep -qx -- "$word" <<<"$commands"; then
            command+=("$word")
            commands=$(_kartownik_cli_help_words "$program" "${command[@]}" | grep -v '^-')
        fi
    done

    if [[ ${#command[@]} -gt 0 && $prev == -* ]]; then
        local value
        value=$(_kartownik_cli_option_value "$prev" "$program" "${command[@]}")
        if [[ -n $value ]]; then
            case $prev in
                --template)
                    _filedir twz
                    ;;
                --root)
                    _filedir -d
                    ;;
                --cacert | --known-hosts)
                    _filedir
                    ;;
                --section)
                    local IFS=$'\n'
                    COMPREPLY=($(compgen -W "$(_kartownik_cli_sections "$program")" -- "$cur"))
                    local k
                    for k in "${!COMPREPLY[@]}"; do
                        COMPREPLY[k]=$(printf '%q' "${COMPREPLY[k]}")
                    done
                    ;;
                *)
                    # A fixed set of values, NAZWA:{A,B,C}: those.
                    if [[ $value == *:{*} ]]; then
                        value=${value#*:\{}
                        value=${value%\}}
                        COMPREPLY=($(compgen -W "${value//,/ }" -- "$cur"))
                    fi
                    ;;
            esac
            return
        fi
    fi

    if [[ ${#command[@]} -eq 0 ]]; then
        COMPREPLY=($(compgen -W "$(_kartownik_cli_help_words "$program")" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_kartownik_cli_help_words "$program" "${command[@]}" | grep '^-')" -- "$cur"))
        return
    fi
    case ${command[*]} in
        build | check | watch | serve)
            _filedir '@(tls|tda)'
            ;;
        merge)
            _filedir '@(twz|tda)'
            ;;
        publish)
            # The server's URL first, then the files.
            local args=0 value
            for ((i = 2; i < cword; i++)); do
                [[ ${words[i]} == -* ]] && continue
                value=$(_kartownik_cli_option_value "${words[i - 1]}" "$program" publish)
                [[ ${words[i - 1]} == -* && -n $value ]] && continue
                args=$((args + 1))
            done
            if ((args == 0)); then
                COMPREPLY=($(compgen -W 'ftp:// ftps:// sftp://' -- "$cur"))
                compopt -o nospace
            else
                _filedir '@(tls|tda)'
            fi
            ;;
        "settings set")
            # The help's "Klucze: SIZE=kilobajty, PLIKI=TLS|TDA, ...": KEY=WORD
            # for each word of a fixed set, KEY= for the others.
            local keys
            keys=$("$program" settings set --help 2>/dev/null | sed -n 's/^Klucze: //p' | tr ',' '\n' |
                awk -F= '{ gsub(/ /, "")
                           if ($2 ~ /^[A-Z|]+$/) { n = split($2, v, "|"); for (i = 1; i <= n; i++) print $1 "=" v[i] }
                           else if ($1 != "") print $1 "=" }')
            COMPREPLY=($(compgen -W "$keys" -- "$cur"))
            [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
            ;;
        *)
            # A command of its own (settings): its subcommands; else files.
            local sub
            sub=$(_kartownik_cli_help_words "$program" "${command[@]}" | grep -v '^-')
            if [[ -n $sub ]]; then
                COMPREPLY=($(compgen -W "$sub" -- "$cur"))
            else
                _filedir
            fi
            ;;
    esac
} &&
    complete -F _kartownik_cli kartownik-cli

# ex: filetype=sh
