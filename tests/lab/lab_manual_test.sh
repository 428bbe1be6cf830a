#!/usr/bin/env bash
# The manual pages and the bash completion hold to the lab as it is: every
# option each command's --help lists is in that command's part of
# veldrake-lab(1), no option is described there that the command lacks, the
# completion offers exactly the command's options, both pages carry the
# program's version, and man reads them without a warning.
#
#   lab_manual_test.sh <veldrake-lab> <folder of the pages> <completion script>
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 <veldrake-lab> <folder of the pages> <completion script>" >&2
    exit 2
fi
lab=$1
pages=$2
completion=$3
page=$pages/veldrake-lab.1
failures=0

fail() {
    echo "lab_manual_test: $*" >&2
    failures=$((failures + 1))
}

# The options a command's --help lists, one a line: -h, --help, --frames...
options_of() {
    local help
    help=$("$lab" $1 --help)
    grep -oE '^  -[a-z],--[a-z][a-z-]*|^  --[a-z][a-z-]*' <<<"$help" | sed 's/^  //; s/,/\n/' | sort -u
}

# The page's text with roff's escaped hyphens made plain.
plain=$(sed 's/\\-/-/g' "$page")

# A part of the page: from the line matching $1 up to the next heading.
part_of() {
    awk -v start="$1" '
        found && /^\.S[HS] / { exit }
        $0 ~ start { found = 1; next }
        found' <<<"$plain"
}

# The options described at the head of each entry of a part (.TP's line).
described_in() {
    awk 'tp { print; tp = 0 } /^\.TP/ { tp = 1 }' | grep -oE -- '--[a-z][a-z-]*' | sort -u || true
}

common=$(part_of '^\.SH OPTIONS')
common_options=$(described_in <<<"$common")
grep -qE -- '-h' <<<"$common" || fail "the OPTIONS part does not name -h"

# The completion's answer for the words of a command line, the last one
# being completed.
complete_words() {
    bash -c '
        source "$1"
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        _veldrake_lab
        printf "%s\n" "${COMPREPLY[@]}"
    ' _ "$completion" "$@" | sort -u
}

for command in "" run verify check dodge difficulty new; do
    name=${command:-"(the window)"}
    options=$(options_of "$command")
    [ -n "$options" ] || { fail "$name: no options read from --help"; continue; }

    if [ -z "$command" ]; then
        part=$common
    else
        part=$(part_of "^\\.SS \"$command ")
        [ -n "$part" ] || { fail "$name: no part of its own in veldrake-lab(1)"; continue; }
    fi
    while IFS= read -r option; do
        [ "$option" = "-h" ] && continue
        if ! grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$part" &&
            ! grep -qxF -- "$option" <<<"$common_options"; then
            fail "$name: $option is in --help but not in veldrake-lab(1)"
        fi
    done <<<"$options"
    while IFS= read -r option; do
        [ -n "$option" ] || continue
        grep -qxF -- "$option" <<<"$options" || fail "$name: veldrake-lab(1) describes $option, which it does not take"
    done < <(described_in <<<"$part")

    if [ -z "$command" ]; then
        offered=$(complete_words veldrake-lab -)
    else
        offered=$(complete_words veldrake-lab "$command" -)
    fi
    if [ "$offered" != "$options" ]; then
        fail "$name: the completion offers $(echo $offered), --help lists $(echo $options)"
    fi
done

# The words the completion offers in place of options.
offered=$(complete_words veldrake-lab "")
for word in run verify check dodge difficulty new; do
    grep -qxF "$word" <<<"$offered" || fail "the completion does not offer the command $word"
done
[ "$(complete_words veldrake-lab dodge boss.so --fire "")" = $'off\non' ] ||
    fail "the completion does not offer on and off after --fire"

version=$("$lab" --version)
version=${version#veldrake-lab }
for manual in "$pages"/veldrake.1 "$page"; do
    grep -qE "^\.TH .*\"Veldrake $version\"" "$manual" || fail "$(basename "$manual") does not say version $version"
    warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null) || fail "man cannot read $manual"
    [ -z "$warnings" ] || fail "man warns about $(basename "$manual"): $warnings"
done

if [ "$failures" -ne 0 ]; then
    echo "lab_manual_test: $failures failures" >&2
    exit 1
fi
echo "lab_manual_test: ok"
