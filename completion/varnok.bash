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
  local kind name words=""
  case $option in
    -f | --filename | --table | --wide | --summary | --plot) kind="file" ;;
    -d | --directory | -o | --output-directory) kind="directory" ;;
    --sensors) words="T1MBH T2MBH T3MBH T4MBH" ;;
    --order) words="second instant" ;;
    --timestamps) words="as-read iso iso-utc epoch" ;;
    --delimiter) words="; , tab" ;;
    --every) words="10s 1min 1h 1d" ;;
    # A time is typed: nothing to offer, least of all the options.
    --from | --to) COMPREPLY=() && return ;;
  esac
  COMPREPLY=()
  if [[ -n $words ]]; then
    # A list of sensors is completed at its last name, after the last comma.
    local listed=""
    if [[ $option == --sensors && $value == *,* ]]; then
      listed=${value%,*}, value=${value##*,}
      # A sensor already in the list is not offered again.
      local sensor
      for sensor in ${listed//,/ }; do words=${words/$sensor/}; done
    fi
    while IFS= read -r name; do
      COMPREPLY+=("$prefix$listed$name")
    done < <(compgen -W "$words" -- "$value")
    # The list may go on with a comma.
    [[ $option != --sensors ]] || compopt -o nospace
    return
  fi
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
  done < <(compgen -W '-f --filename -d --directory -o --output-directory -s --sensors --from --to --order --iso-8601 --timestamps --delimiter --decimal-comma --every -z --decompress -k --keep-going -q --quiet --table --wide --summary --plot -h --help -V --version' -- "$cur")
}
complete -F _varnok varnok
