#!/bin/bash
# Checks of the installed form:
#   install_test.sh man|completion|zsh-completion|fish-completion|install|package|dist VARNOK SOURCE_DIR BUILD_DIR VERSION
# Exits 77 (skipped) with a line saying why when a tool it needs is missing.
set -euo pipefail
what=$1 varnok=$2 source=$3 build=$4 version=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
need() { command -v "$1" >/dev/null || skip "$1 is not installed"; }

check_man() {
  need groff
  local page=$source/man/varnok.1 warnings
  warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
  [ -z "$warnings" ] || fail "groff warnings: $warnings"
  # Every option of --help is documented.
  local help options
  help=$("$varnok" --help)
  options=$(grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' <<<"$help" | tr -d ' ,' | sort -u)
  [ -n "$options" ] || fail "no options found in --help"
  for option in $options; do
    local escaped=${option//-/\\\\-}
    grep -qE -- "$escaped" "$page" || fail "option $option of --help is missing from the man page"
  done
  echo "man page: renders cleanly, documents $(wc -w <<<"$options") options"
}

# Completion is tried in an interactive bash under tmux, so that bash
# itself splits the typed line (at blanks and at "=") and readline inserts
# and lists what the completion offers.
tmux_bash() {  # tmux arguments...: runs them against the test's own server
  tmux -S "$scratch/tmux.socket" "$@"
}

# type_with_tabs KEYS TABS: types KEYS and presses Tab TABS times.
type_with_tabs() {
  tmux_bash send-keys -t test -l "$1"
  for _ in $(seq "$2"); do
    tmux_bash send-keys -t test Tab
    sleep 0.2
  done
}

# clear_line: clears the typed line and the screen.
clear_line() {
  tmux_bash send-keys -t test C-e C-u
  tmux_bash send-keys -t test "clear" Enter
  sleep 0.2
}

# type_and_expect KEYS TABS PATTERN: types KEYS, presses Tab TABS times,
# and waits up to 10 s for the screen to match the extended regular
# expression PATTERN; then clears the line.
type_and_expect() {
  local keys=$1 tabs=$2 pattern=$3 screen=""
  type_with_tabs "$keys" "$tabs"
  for _ in $(seq 50); do
    screen=$(tmux_bash capture-pane -t test -p)
    if grep -qE -- "$pattern" <<<"$screen"; then break; fi
    sleep 0.2
  done
  clear_line
  grep -qE -- "$pattern" <<<"$screen" || fail "'$keys' then Tab: no match for /$pattern/ in:
$screen"
}

# type_and_refuse KEYS TABS PATTERN: types KEYS, presses Tab TABS times,
# and fails when the screen a second later matches PATTERN; then clears
# the line.
type_and_refuse() {
  local keys=$1 tabs=$2 pattern=$3 screen=""
  type_with_tabs "$keys" "$tabs"
  sleep 1
  screen=$(tmux_bash capture-pane -t test -p)
  clear_line
  if grep -qE -- "$pattern" <<<"$screen"; then
    fail "'$keys' then Tab: /$pattern/ offered in:
$screen"
  fi
}

# start_shell WIDTH SHELL...: an interactive SHELL under tmux, WIDTH
# columns wide, whose home is a tree of two directories and two files.
start_shell() {
  local width=$1 tree=$scratch/tree
  shift
  mkdir -p "$tree/data_dir" "$tree/docs"
  : >"$tree/data.txt"
  : >"$tree/my file.txt"
  tmux_bash new-session -d -s test -x "$width" -y 40 \
    "env -i HOME=$tree HISTFILE=/dev/null TERM=xterm PS1='$ ' $*"
  trap 'tmux_bash kill-server 2>/dev/null; sleep 0.2; rm -rf "$scratch"' EXIT
}

# The options of --help, one a line, in C order: what every shell's
# completion must offer, so that none drifts from the program.
help_options() {
  "$varnok" --help | grep -oE '^ +(-[a-zA-Z], )?--?[a-zA-Z][a-zA-Z0-9-]*' |
    grep -oE -- '--?[a-zA-Z][a-zA-Z0-9-]*' | LC_ALL=C sort
}

check_completion() {
  need tmux
  local tree=$scratch/tree
  start_shell 700 bash --norc --noprofile -i
  : >"$tree/my other.txt"
  tmux_bash send-keys -t test "cd '$tree' && source '$source/completion/varnok.bash' && clear" Enter
  sleep 0.5
  type_and_expect "varnok --fi" 1 '^\$ varnok --filename$'
  local every_option
  every_option=$(help_options | sed 's/[.]/\\./g' | paste -sd ' ' | sed 's/ / +/g')
  type_and_expect "varnok -" 2 "$every_option"
  # Names with a blank stay whole, when completed and when listed.
  type_and_expect "varnok -f my" 3 'my file\.txt +my other\.txt'
  type_and_expect "varnok -f my\\ f" 1 '^\$ varnok -f my\\ file\.txt$'
  type_and_expect "varnok --filename=my\\ o" 1 '^\$ varnok --filename=my\\ other\.txt$'
  type_and_expect "varnok --filename=" 2 'data\.txt +data_dir/ +docs/ +my file\.txt +my other\.txt'
  type_and_expect "varnok --directory=do" 1 '^\$ varnok --directory=docs/$'
  type_and_expect "varnok -d d" 2 '^data_dir/ +docs/$'
  type_and_expect "varnok -o d" 2 '^data_dir/ +docs/$'
  type_and_expect "varnok --sensors T1MBH,T3" 1 '^\$ varnok --sensors T1MBH,T3MBH$'
  type_and_expect "varnok --sensors=T2MBH,T" 2 'T2MBH,T1MBH +T2MBH,T3MBH +T2MBH,T4MBH$'
  type_and_expect "varnok --sensors T1MBH,T4MBH,T" 2 'T1MBH,T4MBH,T2MBH +T1MBH,T4MBH,T3MBH$'
  type_and_refuse "varnok --from " 2 '--decompress|-V'
  type_and_refuse "varnok --to=" 2 '--decompress|-V'
  type_and_expect "varnok --order " 2 '^instant +second$'
  type_and_expect "varnok --timestamps " 2 '^as-read +epoch +iso +iso-utc$'
  type_and_expect "varnok --tab" 1 '^\$ varnok --table$'
  echo "completion: options, files after -f, directories after -d and -o, also after = and with blanks, sensor lists without repeats, orders, nothing after --from and --to"
}

# zsh's completion system under tmux, as a user's interactive zsh runs it.
check_zsh_completion() {
  need tmux
  need zsh
  local tree=$scratch/tree
  start_shell 200 zsh -f -i
  tmux_bash send-keys -t test "cd '$tree' && fpath=('$source/completion' \$fpath) && autoload -Uz compinit && compinit -u -D && clear" Enter
  sleep 1
  type_and_expect "varnok --fi" 1 '^\$ varnok --filename='
  type_and_expect "varnok -" 2 '--keep-going +-k +-- pass over bad lines'
  # Every long option of --help, as zsh itself lists them.
  local option screen
  type_with_tabs "varnok --" 2
  sleep 1
  screen=$(tmux_bash capture-pane -t test -p)
  clear_line
  for option in $(help_options | grep -- '^--'); do
    grep -qE -- "(^| )${option}( |$)" <<<"$screen" ||
      fail "zsh offers no $option after 'varnok --' in:
$screen"
  done
  type_and_expect "varnok -f my" 1 '^\$ varnok -f my\\ file\.txt'
  type_and_expect "varnok -d d" 2 'data_dir/ +docs/'
  type_and_expect "varnok --sensors=T" 2 'T1MBH +T2MBH +T3MBH +T4MBH'
  # -f may be given again.
  type_and_expect "varnok -f data.txt -f my" 1 '^\$ varnok -f data\.txt -f my\\ file\.txt'
  echo "zsh completion: options with their help, files after -f, directories after -d, sensors"
}

# fish answers for its completion engine itself: complete -C.
check_fish_completion() {
  need fish
  local tree=$scratch/tree
  mkdir -p "$tree/data_dir"
  : >"$tree/data.txt"
  answers() {  # COMMAND LINE: fish's completions of it
    (cd "$tree" && HOME=$tree fish --no-config -c "source '$source/completion/varnok.fish'; complete -C '$1'")
  }
  [ "$(answers 'varnok --fi')" = "--filename	file with accompanying ZRK data" ] ||
    fail "fish: 'varnok --fi' gives: $(answers 'varnok --fi')"
  [ "$(answers 'varnok --' | cut -f1 | LC_ALL=C sort)" = "$(help_options | grep -- '^--')" ] ||
    fail "fish: the long options differ from --help's: $(answers 'varnok --' | cut -f1)"
  [ "$(answers 'varnok -f da' | cut -f1 | sort | tr '\n' ' ')" = "data.txt data_dir/ " ] ||
    fail "fish: files after -f: $(answers 'varnok -f da')"
  [ "$(answers 'varnok -d da' | cut -f1)" = "data_dir/" ] ||
    fail "fish: directories after -d: $(answers 'varnok -d da')"
  [ "$(answers 'varnok --sensors ' | cut -f1 | tr '\n' ' ')" = "T1MBH T2MBH T3MBH T4MBH " ] ||
    fail "fish: sensors: $(answers 'varnok --sensors ')"
  [ "$(answers 'varnok --sensors T4MBH,T2' | cut -f1)" = "T4MBH,T2MBH" ] ||
    fail "fish: the second sensor of a list: $(answers 'varnok --sensors T4MBH,T2')"
  [ "$(answers 'varnok --order ' | cut -f1 | sort | tr '\n' ' ')" = "instant second " ] ||
    fail "fish: orders: $(answers 'varnok --order ')"
  echo "fish completion: options, files after -f, directories after -d, sensors"
}

# Builds the package from the build directory $1 into $2 and prints its path.
build_package() {
  local from=$1 out=$2 epoch
  epoch=$("$source/scripts/source-date-epoch.sh")
  (cd "$from" && SOURCE_DATE_EPOCH=$epoch cpack -G DEB -B "$out" >"$out.log" 2>&1) ||
    fail "cpack failed: $(cat "$out.log")"
  local deb=$out/varnok_${version}_amd64.deb
  [ -f "$deb" ] || fail "no $deb: $(ls "$out")"
  echo "$deb"
}

# make install and make uninstall into a staging directory that already
# holds a directory of its own: uninstall removes every file and every
# directory install made, leaves the one that was there, and succeeds
# again with nothing left. fish finds the completion under /usr/local with
# the one setting README gives.
check_install() {
  local root=$scratch/root
  mkdir -p "$root/usr/local/share/man"
  "$source/scripts/install.sh" install "$build" /usr/local "$root" >/dev/null ||
    fail "install.sh install"
  [ -x "$root/usr/local/bin/varnok" ] || fail "no varnok in /usr/local/bin"
  [ -f "$root/usr/local/share/fish/vendor_completions.d/varnok.fish" ] ||
    fail "no fish completion installed"
  if command -v fish >/dev/null; then
    local dir=$root/usr/local/share/fish/vendor_completions.d answer
    answer=$(HOME=$scratch PATH="$root/usr/local/bin:$PATH" env -u XDG_DATA_DIRS fish --no-config -c \
      "set -p fish_complete_path '$dir'; complete -C 'varnok --fi'")
    grep -q '^--filename' <<<"$answer" || fail "fish under /usr/local: '$answer'"
  fi
  "$source/scripts/install.sh" uninstall "$build" "$root" >/dev/null ||
    fail "install.sh uninstall"
  local left
  left=$(cd "$root" && find . -mindepth 1 | sort | tr '\n' ' ')
  [ "$left" = "./usr ./usr/local ./usr/local/share ./usr/local/share/man " ] ||
    fail "uninstall left: $left"
  "$source/scripts/install.sh" uninstall "$build" "$root" >/dev/null ||
    fail "a second uninstall fails"
  echo "install: uninstall removes its files and directories, and again succeeds"
}

check_package() {
  need cpack
  need dpkg-deb
  need dpkg-shlibdeps
  local deb again
  deb=$(build_package "$build" "$scratch/out")
  sleep 1  # a second apart, so that any time stamp that leaks in shows
  again=$(build_package "$build" "$scratch/again")
  [ "$(sha256sum <"$deb")" = "$(sha256sum <"$again")" ] ||
    fail "two builds of the package differ"
  [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section is not utils"
  dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "no shared library dependencies"
  # cairo is loaded only for --plot, so the linker's list cannot name it.
  dpkg-deb -f "$deb" Depends | grep -q libcairo2 || fail "the package does not depend on cairo"
  [ "$(dpkg-deb -f "$deb" Suggests)" = bash-completion ] ||
    fail "the package does not suggest bash-completion, which its completion needs"
  # The long description: lines of one leading space, none preformatted.
  if dpkg-deb -f "$deb" Description | tail -n +2 | grep -q '^  '; then
    fail "the Description has preformatted lines"
  fi
  dpkg -x "$deb" "$scratch/root"
  local installed=$scratch/root/usr/bin/varnok
  [ "$("$installed" -V)" = "varnok $version" ] || fail "installed varnok -V"
  if readelf -S "$installed" | grep -qE ' \.(comment|note) '; then
    fail "the installed program keeps its .comment or .note section"
  fi
  mkdir "$scratch/run"
  (cd "$scratch/run" && "$installed" -f "$source/samples/ZRK_010125_A-000.txt" >/dev/null) ||
    fail "installed varnok cannot convert the sample"
  [ -s "$scratch/run/ZRK_010125_A-000_T1ZRK.csv" ] || fail "no CSV from the installed varnok"
  (cd "$scratch/run" && "$installed" -q -f "$source/samples/ZRK_010125_A-000.txt" \
    --plot chart.png >/dev/null) || fail "installed varnok cannot draw the sample"
  [ "$(head -c 4 "$scratch/run/chart.png" | od -An -c | tr -d ' ')" = '211PNG' ] ||
    fail "the installed varnok's chart is no PNG"
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$scratch/root/usr/share/man/man1/varnok.1.gz" 2>&1 | grep -q "EXIT STATUS" ||
      fail "man -l cannot render the installed page"
  else
    echo "man is not installed: the installed page is not rendered"
  fi
  [ -f "$scratch/root/usr/share/bash-completion/completions/varnok" ] || fail "no completion installed"
  [ -f "$scratch/root/usr/share/zsh/vendor-completions/_varnok" ] ||
    fail "no zsh completion where zsh looks under /usr"
  # Under another prefix zsh looks in site-functions.
  DESTDIR=$scratch/local cmake --install "$build" --prefix /usr/local >/dev/null ||
    fail "cmake --install under /usr/local failed"
  [ -f "$scratch/local/usr/local/share/zsh/site-functions/_varnok" ] ||
    fail "no zsh completion where zsh looks under /usr/local"
  need lintian
  local report root_flag=()
  [ "$(id -u)" -ne 0 ] || root_flag=(--allow-root)
  # hardening-no-fortify-functions is informational and, as its description
  # says, may be a false positive: an optimiser that leaves no libc call the
  # checks apply to (a None build at -O2 with Debian's flags) gives it.
  # Whether fortification was asked for is checked on the build itself.
  if grep -q -- ' -O[123s]' "$build/compile_commands.json" 2>/dev/null; then
    grep -q -- '_FORTIFY_SOURCE' "$build/compile_commands.json" ||
      fail "an optimised build without _FORTIFY_SOURCE"
  fi
  report=$(lintian "${root_flag[@]}" --pedantic --display-info --tag-display-limit 0 \
    --suppress-tags hardening-no-fortify-functions "$deb" 2>&1) ||
    fail "lintian failed: $report"
  [ -z "$report" ] || fail "lintian tags: $report"
  echo "package: $(basename "$deb") is reproducible, lintian-silent, installs and runs"
}

# The release tarball, unpacked outside git, builds the same program and
# the same package as this checkout, converts the sample alike and installs.
check_dist() {
  git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    skip "not a git checkout: there is no tarball to make"
  need cpack
  [ -z "$(git -C "$source" status --porcelain --untracked-files=no)" ] ||
    skip "uncommitted changes: the tarball holds the last commit, not this tree"
  local tarball
  tarball=$("$source/scripts/dist.sh" 2>/dev/null) || fail "make dist failed"
  tarball=$source/$tarball
  local listing
  listing=$(tar -tzf "$tarball")
  grep -q "^varnok-$version/LICENSE$" <<<"$listing" || fail "no LICENSE in the tarball"
  if grep -qE "^varnok-$version/(debian|\.git)/" <<<"$listing"; then
    fail "the tarball holds debian/ or .git/"
  fi
  local first
  first=$(sha256sum <"$tarball")
  sleep 1
  "$source/scripts/dist.sh" >/dev/null 2>&1
  [ "$(sha256sum <"$tarball")" = "$first" ] || fail "two tarballs of one commit differ"
  tar -xzf "$tarball" -C "$scratch"
  local unpacked=$scratch/varnok-$version
  # The same build type and flags as this build directory, so that the two
  # programs can be compared byte for byte.
  cmake -S "$unpacked" -B "$scratch/build" -G Ninja -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE="$(cmake_cache CMAKE_BUILD_TYPE)" \
    -DCMAKE_CXX_FLAGS_RELEASE="$(cmake_cache CMAKE_CXX_FLAGS_RELEASE)" >"$scratch/configure.log" 2>&1 ||
    fail "the tarball does not configure: $(cat "$scratch/configure.log")"
  cmake --build "$scratch/build" >"$scratch/build.log" 2>&1 ||
    fail "the tarball does not build: $(tail -20 "$scratch/build.log")"
  cmp -s "$scratch/build/varnok" "$varnok" || fail "the tarball builds another program"
  mkdir "$scratch/ours" "$scratch/theirs"
  (cd "$scratch/ours" && "$varnok" -f "$source/samples/ZRK_010125_A-000.txt" -s >out.txt)
  (cd "$scratch/theirs" && "$scratch/build/varnok" -f "$unpacked/samples/ZRK_010125_A-000.txt" -s >out.txt)
  diff -r "$scratch/ours" "$scratch/theirs" >/dev/null || fail "the tarball's program converts otherwise"
  DESTDIR=$scratch/staged cmake --install "$scratch/build" --prefix /usr >/dev/null ||
    fail "the tarball does not install"
  [ -x "$scratch/staged/usr/bin/varnok" ] || fail "no program installed from the tarball"
  local ours theirs
  ours=$(build_package "$build" "$scratch/ours-deb")
  theirs=$(build_package "$scratch/build" "$scratch/theirs-deb")
  [ "$(sha256sum <"$ours")" = "$(sha256sum <"$theirs")" ] ||
    fail "the tarball's package differs from this checkout's"
  echo "dist: $(basename "$tarball") builds the same program and package, converts and installs"
}

cmake_cache() {  # NAME: its value in this build directory's cache
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}

case $what in
  man) check_man ;;
  completion) check_completion ;;
  zsh-completion) check_zsh_completion ;;
  fish-completion) check_fish_completion ;;
  install) check_install ;;
  package) check_package ;;
  dist) check_dist ;;
  *) fail "unknown check $what" ;;
esac
