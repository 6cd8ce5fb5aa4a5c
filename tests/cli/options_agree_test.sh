#!/usr/bin/env bash
# The help, the manual page and the bash completion name the same long options: every one
# that --help shows is in the manual page and offered by the completion.
set -u
program=$1 manual=$2 completion=$3
failed=0
for option in $("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    if ! grep -qF -- "${option//-/\\-}" "$manual"; then
        echo "FAILED: $option is not in the manual page"
        failed=1
    fi
    if ! grep -qF -- "$option" "$completion"; then
        echo "FAILED: $option is not offered by the completion"
        failed=1
    fi
done
exit $failed
