#!/usr/bin/env bash
# The bash completion of record: each row is the command line typed so far, its words split
# as bash splits them, and the completions expected, one a line.
set -u
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs" "$work/data"
touch "$work/daily.syc"
cd "$work"
failed=0
row() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _record 2>/dev/null
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
    if [[ $got != "$(printf '%s' "$expected" | sort)" ]]; then
        echo "FAILED: ${COMP_WORDS[*]}: expected [$expected], got [$got]"
        failed=1
    fi
}
row $'--dry-run\n--direction=' record --d
row $'--verbose\n--version' record --ver
row '--yes' record --y
row 'first-to-second' record -d f
row 'second-to-first' record --direction = s
row $'both\nfirst-to-second\nsecond-to-first' record --direction =
row 'both' record --direction = b
row $'data\ndaily.syc' record --list da
row $'data\ndocs' record d
row 'docs' record --dry-run data do
row $'--progress' record --pro
row $'--backup-dir=' record --b
row $'--recursive' record --r
row $'--cross-file-systems' record --cr
row $'data\ndocs' record --backup-dir = d
exit $failed
