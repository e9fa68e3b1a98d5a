#!/usr/bin/env bash
# Sets everything up and runs the demo: an embedded dev server with demo
# content and the launcher against it. Builds only what the demo runs (the
# executables, the application folder with its font module, the demo game
# module and its signing key), not the test suite or the benchmarks.
# Arguments go to scripts/run-demo.sh (--keep, --fresh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vornzone vornzone_app vornzone-devserver vornpack vornzone-tool \
  vorn_demo_game vorn_demo_keys
exec bash scripts/run-demo.sh build/release "$@"
