#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: unit, integration, e2e and
# the fuzz-corpus replays. Usage: scripts/test.sh [dev|asan|release] [ctest args...]
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET="${1:-dev}"
shift || true
bash scripts/setup.sh
cmake --preset "$PRESET" >/dev/null
cmake --build --preset "$PRESET"
# Tests start their own servers on 127.0.0.1; nothing else is needed.
ctest --preset "$PRESET" "$@"
