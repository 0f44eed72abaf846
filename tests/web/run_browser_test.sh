#!/usr/bin/env bash
# Runs browser_test.mjs against the programs in BIN_DIR: puppeteer-core comes from the committed
# package-lock.json, installed with npm ci into NODE_DIR (again only when the lock file changed).
#   run_browser_test.sh BIN_DIR NODE_DIR
# Exit 77 (skipped) only when this machine has no chromium.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
node_dir=$2
export KRV_CHROMIUM=${KRV_CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$KRV_CHROMIUM" ]; then
  echo "SKIPPED: no browser at $KRV_CHROMIUM (scripts/install-deps.sh installs chromium)"
  exit 77
fi
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "FAILED: no $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
mkdir -p "$node_dir"
if [ ! -d "$node_dir/node_modules" ] || ! cmp -s "$here/package-lock.json" "$node_dir/package-lock.json"; then
  cp "$here/package.json" "$here/package-lock.json" "$node_dir/"
  (cd "$node_dir" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$here/browser_test.mjs" "$bin" "$node_dir"
