# bash completion for varnok
_varnok() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    -f | --filename)
      COMPREPLY=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null
      return
      ;;
    -d | --directory)
      COMPREPLY=($(compgen -d -- "$cur"))
      compopt -o filenames 2>/dev/null
      return
      ;;
  esac
  case $cur in
    --filename=* | --directory=*)
      local option=${cur%%=*} value=${cur#*=}
      if [ "$option" = --filename ]; then
        COMPREPLY=($(compgen -f -- "$value"))
      else
        COMPREPLY=($(compgen -d -- "$value"))
      fi
      compopt -o filenames 2>/dev/null
      return
      ;;
  esac
  COMPREPLY=($(compgen -W '-f --filename -d --directory -s -h --help -V --version' -- "$cur"))
}
complete -F _varnok varnok
