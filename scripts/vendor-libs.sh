#!/usr/bin/env bash
# Vendors the pinned page libraries into frontend/vendor/ and refreshes the
# integrity attributes in frontend/index.html (see vendor-libs.mjs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error
node scripts/vendor-libs.mjs
