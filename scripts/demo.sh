#!/usr/bin/env bash
# Sets everything up and runs the demo: an embedded dev server with demo
# content and the launcher against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec bash scripts/run-demo.sh build/release "$@"
