#!/usr/bin/env bash
# Usage: man_pages_test.sh VERSION PAGE... -- PROGRAM...   (the pages and their programs, in
# the same order)
# Each manual page formats without a single warning from man and groff, carries the system's
# version, has the sections a reader looks for, and holds every option and command that its
# program's --help (and each command's own --help) names, each command in a section of its
# own; `man -k krv` finds every page.
set -uo pipefail
version=$1; shift
pages=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do pages+=("$1"); shift; done
shift
programs=("$@")
if [ ${#pages[@]} -ne ${#programs[@]} ]; then
  echo "FAIL: ${#pages[@]} pages, ${#programs[@]} programs"
  exit 1
fi
status=0
fail() { echo "FAIL: $*"; status=1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The commands below PROGRAM WORDS...: the names CLI11's --help lists under "Subcommands:"
# (at the line's start, or indented with their text beside them), one a line.
commands() {
  "$@" --help 2>/dev/null | awk '/^Subcommands:/ {on = 1; next}
    on && /^[a-z][a-z-]*$/ {print; next} on && /^  [a-z][a-z-]*  / {print $1}' | sort -u
}
# Every --option that PROGRAM WORDS... --help names.
options() { "$@" --help 2>/dev/null | grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }

for i in "${!pages[@]}"; do
  page=${pages[$i]} program=${programs[$i]}
  name=$(basename "$page" .1)
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name: man --warnings: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES \
    "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || fail "$name: no $section section"
  done
  grep -Eq "^ +$name +- " <<<"$text" || fail "$name: NAME does not start with '$name - '"
  grep -q "KRV adapter system $version" <<<"$text" || fail "$name: not version $version"
  grep -q "KRV_ROOT" <<<"$text" || fail "$name: KRV_ROOT is not described"
  # Options are items of their own: the option at the start of a line of the page.
  for option in $(options "$program"); do
    grep -Eq "^ +(-[a-z], )?$option( |$)" <<<"$text" || fail "$name: $option is not an item"
  done
  for command in $(commands "$program"); do
    grep -Eq "^   $command( |$)" <<<"$text" || fail "$name: no section for the command $command"
    for option in $(options "$program" "$command"); do
      grep -q -- "$option" <<<"$text" || fail "$name: $command's $option is missing"
    done
    for nested in $(commands "$program" "$command"); do
      grep -Eq "^   $command $nested( |$)" <<<"$text" ||
        fail "$name: no section for the command $command $nested"
      for option in $(options "$program" "$command" "$nested"); do
        grep -q -- "$option" <<<"$text" || fail "$name: $command $nested's $option is missing"
      done
    done
  done
done

# man -k: an index over the pages as they are installed.
mkdir -p "$scratch/man/man1"
for page in "${pages[@]}"; do gzip -9nc "$page" >"$scratch/man/man1/$(basename "$page").gz"; done
mandb -q -c "$scratch/man" >/dev/null 2>&1
found=$(MANPATH=$scratch/man man -k krv 2>/dev/null)
for page in "${pages[@]}"; do
  name=$(basename "$page" .1)
  grep -q "^$name (1) " <<<"$found" || fail "man -k krv does not find $name: $found"
done
[ $status -eq 0 ] && echo "${#pages[@]} manual pages format cleanly and hold every option"
exit $status
