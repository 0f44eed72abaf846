#!/bin/sh
# Usage: make-sync-software.sh BIN-DIR FOLDER
# Sets up a stand-in for the desktop synchronisation software in FOLDER, for the emulated
# system in $KRV_ROOT: its application manager CEAppMgr.exe (from BIN-DIR, the build's bin
# folder, or for an installation's bin folder from ../lib/krv beside it) and the registry
# value that names the folder. Then run setup in the folder that holds SetupMX.ini and
# KRVMX10.CAB, e.g.  (cd build/package && ../bin/setup)
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 BIN-DIR FOLDER" >&2
  exit 2
fi
bin=$1
folder=$2
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
manager=$bin/CEAppMgr.exe
[ -e "$manager" ] || manager=$bin/../lib/krv/CEAppMgr.exe
cp "$manager" "$folder/CEAppMgr.exe"
"$bin/krvreg" add 'HKLM\SOFTWARE\Microsoft\Windows CE Services' InstalledDir "$folder"
echo "synchronisation software in $folder"
