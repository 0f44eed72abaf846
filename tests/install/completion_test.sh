#!/usr/bin/env bash
# Usage: completion_test.sh COMPLETION-FILE BIN-DIR
# Completes command lines of krvctl, krvsim and krvreg as bash would, with the built programs
# on PATH and a fresh KRV_ROOT that has COM5: and COM7:, and compares the offered words.
set -uo pipefail
completion=$1
export PATH="$2:$PATH"
KRV_ROOT=$(mktemp -d)
export KRV_ROOT
trap 'rm -rf "$KRV_ROOT"' EXIT
mkdir -p "$KRV_ROOT/dev"
ln -s /dev/null "$KRV_ROOT/dev/COM5:"
ln -s /dev/null "$KRV_ROOT/dev/COM7:"
# shellcheck source=/dev/null
source "$completion"
status=0

# offers "LINE" "WORD..." : completing the last word of LINE (empty after a blank) offers
# exactly these words, in any order.
offers() {
  local line=$1 expected got
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _krv_complete
  # Joined by paste, not xargs, which would run echo on a word such as --version.
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort -u | paste -sd' ' -)
  expected=$(printf '%s\n' $2 | sort -u | paste -sd' ' -)
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$line' offers [$got], wanted [$expected]"
    status=1
  fi
}

# offers_options "LINE": completing LINE offers options, each a bare --name.
offers_options() {
  local line=$1 word
  read -r -a COMP_WORDS <<<"$line"
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _krv_complete
  [ ${#COMPREPLY[@]} -gt 0 ] || { echo "FAIL: '$line' offers nothing"; status=1; }
  for word in "${COMPREPLY[@]}"; do
    [[ $word =~ ^--[a-z][a-z0-9-]*$ ]] || { echo "FAIL: '$line' offers '$word'"; status=1; }
  done
}

mkdir "$KRV_ROOT/files" && cd "$KRV_ROOT/files" && touch readme run.csv run.sr
offers "krvctl " "info read capture show da gpio attach detach scan"
offers "krvctl --v" "--version"
offers "krvctl capture --ch" "--channel"
offers "krvctl capture --trigger ext" "ext-rising ext-falling"
offers "krvctl capture --samples 1" "1024 16384"
offers "krvctl capture --unit " "us ms"
offers "krvctl gpio " "mode set get voltage"
offers "krvctl gpio set " "A B C D"
offers "krvctl gpio mode A " "input open-drain push-pull adc"
offers "krvctl gpio set C 1 g" "get gpio"
offers "krvctl gpio set --d" "--drive"
offers "krvctl da " "0 1 info read capture show da gpio attach detach scan"
offers "krvctl da 0 1.2 re" "read"
offers "krvctl info --port " "5 7"
offers "krvsim --mo" "--model"
offers "krvsim --model " "KRV-MX10 KRV-AI10 KRV-AO10"
offers "krvsim --wire " "real fast"
offers "krvsim --port " "1 2 3 4 6 8 9"
offers "krvsim --pin D" "D=0 D=1"
# File names where a file is named, in a folder whose names begin like commands do.
offers "krvctl show r" "readme run.csv run.sr"
offers "krvctl show --h" "--help"
offers "krvctl capture --csv r" "readme run.csv run.sr"
offers "krvctl capture --output run." "run.csv run.sr"
offers "krvctl capture --plot " "readme run.csv run.sr"
offers "krvctl capture --format w" "wav"
offers "krvctl capture --format " "analog csv png srzip svg wav"
offers "krvctl capture --format sr" "srzip"
# Only the command's own options, as they are written: nothing from the help's texts.
offers "krvctl capture --w" ""
offers "krvctl capture --ylim " ""
offers_options "krvctl capture --"
offers_options "krvctl attach --"
offers "krvctl attach --w" "--watch --watch-folder"
offers_options "krvsim --"
offers "krvreg " "add query list delete"
offers "krvreg add --d" "--dword"
offers "krvreg list HKLM " ""
[ $status -eq 0 ] && echo "every command line completes as it should"
exit $status
