#!/usr/bin/env bash
# Runs the demo from a built tree: demo content packed with vornpack, served by
# vornzone-devserver on 127.0.0.1 (dripped at a phone-like rate so the update
# can be watched), and the launcher against it in test mode (no sign-in):
# splash, configuration and version, resource map and strings, the update of a
# new player's files under the loading screen, then the demo game module,
# signed with the build's demo key, checked and started: the player's camp.
#
#   scripts/run-demo.sh [BUILD_DIR] [--keep]      (default build/release)
#
# With a display it opens the launcher's window (close it, or press the game's
# exit button, to end); without one (no DISPLAY, or one that cannot be
# reached), or with VORN_DEMO_HEADLESS=1, it runs headless, screenshots the
# game's first frame and ends by itself.
#
# The demo works in a temporary folder (VORN_DEMO_DIR names another). When it
# ends it removes the bulky part of it (assets, server content, the launcher's
# storage: about 135 MB) and keeps the logs and screenshots; --keep or
# VORN_DEMO_KEEP=1 keeps everything.
# VORN_DEMO_RATE sets the server's bytes per second (default 8000000).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/release
KEEP="${VORN_DEMO_KEEP:-}"
for arg in "$@"; do
  case "$arg" in
    --keep) KEEP=1 ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run-demo: unknown option $arg (see 'scripts/run-demo.sh --help')" >&2; exit 64 ;;
    *) BUILD="$arg" ;;
  esac
done
BIN="$BUILD/bin"
for exe in vornzone vornzone-devserver vornpack vornzone-tool; do
  [ -x "$BIN/$exe" ] || { echo "run-demo: $BIN/$exe is not built (run scripts/demo.sh)" >&2; exit 1; }
done
for f in app lib/VornMobileClasses.swf keys/demo-module.key; do
  [ -e "$BUILD/$f" ] || { echo "run-demo: $BUILD/$f is not built (run scripts/demo.sh)" >&2; exit 1; }
done

WORK="${VORN_DEMO_DIR:-$(mktemp -d /tmp/vornzone-demo.XXXXXX)}"
mkdir -p "$WORK"
SERVER_PID=""

# What is left when the demo ends: the server stopped, and the bulk removed
# unless the folder is to be kept.
finish() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
  if [ -z "$KEEP" ]; then
    rm -rf "$WORK/assets" "$WORK/content" "$WORK/storage" "$WORK/cache" "$WORK/app"
  fi
}
trap finish EXIT

# The demo's resources and the game module, packed into server content.
make_content() {
  rm -rf "$WORK/assets" "$WORK/content" "$WORK/storage" "$WORK/cache" "$WORK/shots"
  python3 examples/demo-content/make_assets.py "$WORK/assets" >/dev/null
  cp "$BUILD/lib/VornMobileClasses.swf" "$WORK/assets/VornMobileClasses.swf"
}

# The game module is signed with the build's demo key (its public half is in
# the packaged settings.json); the launcher runs no module whose signature
# does not check.
pack_content() {
  "$BIN/vornpack" --assets "$WORK/assets" --out "$WORK/content" --label demo-1 \
    --sign-key "$BUILD/keys/demo-module.key" >/dev/null
}

# Starts the dev server on a free port; sets SERVER_PID and URL.
start_server() {
  "$BIN/vornzone-devserver" --content "$WORK/content" --port 0 --request-log "$WORK/requests.jsonl" \
    --fault "drip:${VORN_DEMO_RATE:-8000000}" > "$WORK/server.out" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$WORK/server.out" 2>/dev/null && break
    sleep 0.05
  done
  URL="$(sed -n 's/^listening on //p' "$WORK/server.out" | head -1)"
  [ -n "$URL" ] || { echo "run-demo: the dev server did not start:" >&2; cat "$WORK/server.out" >&2; exit 1; }
  echo "demo: dev server at $URL"
}

# The packaged application folder, pointed at the dev server, in test mode.
make_app_dir() {
  rm -rf "$WORK/app"
  cp -r "$BUILD/app" "$WORK/app"
  sed -i "s#<domain>.*</domain>#<domain>$URL</domain>#; s#<defaultShard>.*</defaultShard>#<defaultShard></defaultShard>#; s#</config>#  <test/>\n</config>#" \
    "$WORK/app/mobile-config.xml"
}

LAUNCHER_ARGS=()
run_windowed() {
  echo "demo: opening the launcher's window (Escape is Back; close the window or press the game's exit to end)"
  "$BIN/vornzone" "${LAUNCHER_ARGS[@]}" || true
}

run_headless() {
  cat > "$WORK/script.json" <<'JSON'
[{"waitFor": "VornMobileApp.preloadResources()", "timeout": 30000},
 {"sleep": 2500}, {"screenshot": "update"},
 {"waitFor": "VornMobileApp.preloadGUI(event)", "timeout": 120000},
 {"waitFor": "DemoGame: the camp screen is ready", "timeout": 30000},
 {"sleep": 500}, {"screenshot": "game"},
 {"tapOn": "exit", "timeout": 5000}]
JSON
  echo "demo: running headless"
  "$BIN/vornzone" --headless "${LAUNCHER_ARGS[@]}" --script "$WORK/script.json" --timeout 180
}

echo "demo: working in $WORK"
make_content
pack_content
start_server
make_app_dir
LAUNCHER_ARGS=(--app-dir "$WORK/app" --storage "$WORK/storage" --cache "$WORK/cache" --screenshots "$WORK/shots"
               --log "$WORK/console.log")
# Asked, not guessed from DISPLAY: a DISPLAY that names no reachable server
# is no window, and the windowed demo would wait for ever for its closing.
if [ -n "${VORN_DEMO_HEADLESS:-}" ]; then
  run_headless
elif "$BIN/vornzone-tool" display >/dev/null 2>"$WORK/display.err"; then
  run_windowed
else
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: $(sed 's/^vornzone-tool display: //' "$WORK/display.err")"
  fi
  run_headless
fi

echo "demo: the launcher's console:  $WORK/console.log"
echo "demo: server requests:         $WORK/requests.jsonl"
echo "demo: screenshots:             $WORK/shots/"
ls "$WORK/shots" 2>/dev/null | sed 's/^/  /'
if [ -z "$KEEP" ]; then
  echo "demo: content and storage are removed when the demo ends (--keep or VORN_DEMO_KEEP=1 keeps them)"
fi
