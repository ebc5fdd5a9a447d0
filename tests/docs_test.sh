#!/bin/bash
# The commands README.md and the manual show, run as shown on the bundled
# sample: each must succeed (status 0, or 3 with -k). The data paths they
# name are copies of the sample; a command whose other tool (jq, lz4cat,
# systemd-run) is missing, or one that shows a form with placeholders, is
# left out and said so.
#   docs_test.sh VARNOK SOURCE_DIR
set -uo pipefail
varnok=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

sample=$source/samples/ZRK_010125_A-000.txt
mkdir -p "$scratch/bin" "$scratch/work/samples" "$scratch/work/data" "$scratch/work/sd"
ln -s "$varnok" "$scratch/bin/varnok"
cd "$scratch/work" || exit 1
for copy in samples/ZRK_010125_A-000.txt data/ZRK_010125_A-000.txt ZRK_010125_A-000.txt \
  ZRK_020125_A-000.txt sd/ZRK_010125_A-000.txt; do
  cp "$sample" "$copy"
done
gzip -c "$sample" >x.gz
if command -v lz4 >/dev/null; then lz4 -q -c "$sample" >x.lz4; fi

commands() {
  # Inline code of README that runs varnok.
  # shellcheck disable=SC2016 # the backquotes are Markdown's
  grep -oE '`[^`]*varnok -[^`]*`' "$source/README.md" | tr -d '`'
  # Lines of README's code blocks that run it, less their comments; the
  # synopsis, which describes each form after a wide gap, is no command.
  awk '/^```/{inside = !inside; next} inside && /(^|[ (])varnok -/' "$source/README.md" |
    grep -vE '   +[a-z]' | sed 's/ *#.*$//'
  awk '/^```/{inside = !inside; next} inside && /(^|[ (])varnok -/' "$source/README.md" |
    grep -E '#' | sed 's/ *#.*$//'
  # The manual's examples.
  grep -E '^\.B varnok ' "$source/man/varnok.1" | sed 's/^\.B //; s/\\-/-/g'
}

ran=0 failed=0
while IFS= read -r shown; do
  [ -n "$shown" ] || continue
  case $shown in
  *FILE_DATA* | *DIRECTORY_DATA* | *...*) continue ;;
  esac
  missing=""
  for tool in jq lz4cat systemd-run; do
    if [[ $shown == *"$tool "* || $shown == *"$tool" ]] && ! command -v "$tool" >/dev/null; then
      missing=$tool
    fi
  done
  # A scope of the user's own service manager needs a login session.
  if [[ $shown == systemd-run* ]] && ! systemctl --user show-environment >/dev/null 2>&1; then
    missing="a user service manager"
  fi
  if [ -n "$missing" ]; then
    echo "left out (no $missing): $shown"
    continue
  fi
  command=${shown//\/data\/sd/sd}
  command=${command//\/archive\/sd/sd}
  PATH="$scratch/bin:$PATH" timeout 120 bash -o pipefail -c "$command" >"$scratch/out" 2>&1
  status=$?
  ran=$((ran + 1))
  if [ "$status" -eq 0 ] || { [ "$status" -eq 3 ] && [[ $shown == *" -k "* ]]; }; then
    echo "ran: $shown"
  else
    echo "FAILED with status $status: $shown"
    head -5 "$scratch/out"
    failed=1
  fi
done < <(commands | sort -u)
[ "$ran" -gt 0 ] || { echo "FAILED: no command found"; exit 1; }
exit "$failed"
