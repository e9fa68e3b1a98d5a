#!/usr/bin/env bash
# Runs the demo from an existing build folder (see scripts/demo.sh).
set -euo pipefail
BUILD="${1:-build/release}"
BIN="$BUILD/bin"
if [ -x "$BIN/vornzone" ]; then
  exec "$BIN/vornzone" --help
fi
echo "The launcher executable is not built yet; the platform core's tests run instead."
exec "$BIN/vorn_unit_tests" --gtest_brief=1
