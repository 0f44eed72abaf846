#!/usr/bin/env bash
# Usage: man_pages_test.sh VERSION PAGE...
# Each manual page formats without a single warning from man and groff, carries the system's
# version, and has the sections a reader looks for.
set -uo pipefail
version=$1; shift
status=0
fail() { echo "FAIL: $*"; status=1; }
for page in "$@"; do
  name=$(basename "$page" .1)
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name: man --warnings: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || fail "$name: no $section section"
  done
  grep -Eq "^ +$name +- " <<<"$text" || fail "$name: NAME does not start with '$name - '"
  grep -q "KRV adapter system $version" <<<"$text" || fail "$name: not version $version"
  grep -q -- "--version" <<<"$text" || fail "$name: --version is not listed"
  grep -q "KRV_ROOT" <<<"$text" || fail "$name: KRV_ROOT is not described"
done
[ $status -eq 0 ] && echo "$# manual pages format cleanly"
exit $status
