# bash completion for varnok

_varnok() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local option="" value="" prefix=""
  # Where COMP_WORDBREAKS holds "=", as it does by default, bash hands over
  # "--filename=da" as the words "--filename", "=" and "da".
  if [[ $cur == "=" && $prev == --* ]]; then
    option=$prev
  elif [[ $prev == "=" && $COMP_CWORD -ge 2 ]]; then
    option=${COMP_WORDS[COMP_CWORD - 2]} value=$cur
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*} value=${cur#*=} prefix=${cur%%=*}=
  else
    option=$prev value=$cur
  fi
  local kind name
  case $option in
    -f | --filename | --summary | --plot) kind="file" ;;
    -d | --directory | -o | --output-directory) kind="directory" ;;
  esac
  COMPREPLY=()
  if [[ -n $kind && -z $prefix ]]; then
    # Readline completes the names itself, so names with blanks or quotes
    # are quoted and unquoted as the shell does.
    if [[ $kind == file ]]; then compopt -o default; else compopt -o dirnames; fi
    return
  fi
  if [[ -n $kind ]]; then
    # The whole "--filename=..." is one word here (COMP_WORDBREAKS without "=").
    while IFS= read -r name; do
      COMPREPLY+=("$prefix$name")
    done < <(compgen -A "$kind" -- "$value")
    compopt -o filenames
    return
  fi
  while IFS= read -r name; do
    COMPREPLY+=("$name")
  done < <(compgen -W '-f --filename -d --directory -o --output-directory -s --sensors --from --to --order --iso-8601 -z --decompress -k --keep-going -q --quiet --summary --plot -h --help -V --version' -- "$cur")
}
complete -F _varnok varnok
