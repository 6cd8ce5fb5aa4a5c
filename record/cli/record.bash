# Bash completion for record, Synchronize Directories: its options, the three directions,
# a list file's name, and directories for the two sides and for --backup-dir.
_record()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local directions='both first-to-second second-to-first'
    # Bash splits "--direction=f" at the "=": the option is then the word before it.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi
    COMPREPLY=()
    case $prev in
    -d | --direction)
        COMPREPLY=($(compgen -W "$directions" -- "$cur"))
        return
        ;;
    -l | --list)
        compopt -o filenames
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    --backup-dir)
        compopt -o filenames
        COMPREPLY=($(compgen -d -- "$cur"))
        return
        ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--direction= --list= --yes --recursive --one-file-system --cross-file-systems
            --dry-run --verbose --quiet --backup-dir= --progress --no-progress --help --version' -- "$cur"))
        [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace
        return
    fi
    compopt -o filenames
    COMPREPLY=($(compgen -d -- "$cur"))
}
complete -F _record record
