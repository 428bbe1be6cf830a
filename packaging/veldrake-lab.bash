# bash completion for veldrake-lab: its commands, each command's options, and
# for a file argument the files it takes (boss libraries, recordings, clips).
# Plain bash: it needs nothing of the bash-completion package.

# Folders to go on into, and the files matching any of the patterns:
#   _veldrake_lab_files WORD PATTERN...
_veldrake_lab_files() {
    local cur=$1 pattern
    shift
    local IFS=$'\n'
    COMPREPLY=($(compgen -d -- "$cur"))
    for pattern in "$@"; do
        COMPREPLY+=($(compgen -f -X "!$pattern" -- "$cur"))
    done
}

# Whether an option takes the next word as its value.
_veldrake_lab_takes_value() {
    case $1 in
        --frames | --input | --record | --checkpoint-every | --png-every | --out | --watch | --watch-csv | \
            --clip | --from | --to | --scale | --heatmap | --hang-seconds | --at | --fire | --budget | --name | \
            --horizon | --reaction | --room-csv | --phases | --phase-frames | --jobs | --max-horizon | \
            --min-clearance | --min-room)
            return 0 ;;
    esac
    return 1
}

_veldrake_lab() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # The command, and how many plain arguments stand before the word.
    local command="" positionals=0 i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if _veldrake_lab_takes_value "$word"; then
            ((i++))
        elif [[ $word != -* ]]; then
            if [[ -z $command && $positionals -eq 0 && $word =~ ^(run|verify|check|dodge|difficulty|new)$ ]]; then
                command=$word
            else
                ((positionals++))
            fi
        fi
    done

    local options
    case $command in
        run) options="--frames --input --record --checkpoint-every --png-every --out --no-draw --json
                      --watch --watch-csv --clip --from --to --scale --jobs --heatmap --hang-seconds" ;;
        verify) options="--json --all --hang-seconds" ;;
        check) options="--frames --json --hang-seconds --strict" ;;
        dodge) options="--frames --from --at --fire --budget --out --json --horizon --min-horizon --reaction
                        --room-csv --hang-seconds" ;;
        difficulty) options="--phases --phase-frames --input --frames --reaction --fire --budget --json --out
                             --jobs --max-horizon --min-clearance --min-room --hang-seconds" ;;
        new) options="--name" ;;
        *) options="--hang-seconds" ;;
    esac
    options="-h --help --version $options"

    if _veldrake_lab_takes_value "$prev"; then
        case $command:$prev in
            *:--fire) COMPREPLY=($(compgen -W "on off" -- "$cur")) ;;
            run:--input | run:--record | dodge:--from | dodge:--out | difficulty:--input)
                _veldrake_lab_files "$cur" '*.vrec' ;;
            run:--out | difficulty:--out) COMPREPLY=($(compgen -d -- "$cur")) ;;
            run:--watch-csv | dodge:--room-csv) _veldrake_lab_files "$cur" '*.csv' ;;
            run:--clip) _veldrake_lab_files "$cur" '*.mp4' '*.webm' '*.gif' ;;
            run:--heatmap) _veldrake_lab_files "$cur" '*.png' ;;
        esac
        # Numbers, names and the Watch's expressions: nothing to offer.
        return 0
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi
    case $command in
        "")
            if ((positionals == 0)); then
                _veldrake_lab_files "$cur" '*.so'
                COMPREPLY+=($(compgen -W "run verify check dodge difficulty new" -- "$cur"))
            fi
            ;;
        run | check | dodge | difficulty) ((positionals == 0)) && _veldrake_lab_files "$cur" '*.so' ;;
        verify)
            if ((positionals == 0)); then
                _veldrake_lab_files "$cur" '*.vrec'
            elif ((positionals == 1)); then
                _veldrake_lab_files "$cur" '*.so'
            fi
            ;;
        new) ((positionals == 0)) && COMPREPLY=($(compgen -d -- "$cur")) ;;
    esac
    return 0
}

complete -o filenames -F _veldrake_lab veldrake-lab
