#!/usr/bin/env bash
# Runs the demo from a built tree: demo content packed with vornpack, served by
# vornzone-devserver on 127.0.0.1 (dripped at a phone-like rate so the update
# can be watched), and the launcher against it in test mode (no sign-in):
# splash, configuration and version, resource map and strings, the update of a
# new player's files under the loading screen, then the demo game module,
# signed with the build's demo key, checked and started: the player's camp.
#
#   scripts/run-demo.sh [BUILD_DIR]      (default build/release)
#
# With a display it opens the launcher's window (close it, or press the game's
# exit button, to end); without one, or with VORN_DEMO_HEADLESS=1, it runs
# headless, screenshots the game's first frame and ends by itself.
# VORN_DEMO_RATE sets the server's bytes per second (default 8000000).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build/release}"
BIN="$BUILD/bin"
for exe in vornzone vornzone-devserver vornpack; do
  [ -x "$BIN/$exe" ] || { echo "run-demo: $BIN/$exe is not built (run scripts/demo.sh)" >&2; exit 1; }
done
for f in lib/VornMobileClasses.swf keys/demo-module.key; do
  [ -f "$BUILD/$f" ] || { echo "run-demo: $BUILD/$f is not built (run scripts/demo.sh)" >&2; exit 1; }
done

WORK="${VORN_DEMO_DIR:-$(mktemp -d /tmp/vornzone-demo.XXXXXX)}"
mkdir -p "$WORK"
SERVER_PID=""
cleanup() { if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi; }
trap cleanup EXIT

echo "demo: content in $WORK"
rm -rf "$WORK/assets" "$WORK/content" "$WORK/storage" "$WORK/cache" "$WORK/shots"
python3 examples/demo-content/make_assets.py "$WORK/assets" >/dev/null
# The game module, signed with the build's demo key (its public half is in the
# packaged settings.json).
cp "$BUILD/lib/VornMobileClasses.swf" "$WORK/assets/VornMobileClasses.swf"
"$BIN/vornpack" --assets "$WORK/assets" --out "$WORK/content" --version demo-1 \
  --sign-key "$BUILD/keys/demo-module.key" >/dev/null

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

# The packaged application folder, pointed at the dev server, in test mode.
rm -rf "$WORK/app"
cp -r "$BUILD/app" "$WORK/app"
sed -i "s#<domain>.*</domain>#<domain>$URL</domain>#; s#<defaultShard>.*</defaultShard>#<defaultShard></defaultShard>#; s#</config>#  <test/>\n</config>#" \
  "$WORK/app/mobile-config.xml"

ARGS=(--app-dir "$WORK/app" --storage "$WORK/storage" --cache "$WORK/cache" --screenshots "$WORK/shots"
      --log "$WORK/console.log")
if [ -z "${VORN_DEMO_HEADLESS:-}" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  echo "demo: opening the launcher's window (Escape is Back, close the window to end)"
  "$BIN/vornzone" "${ARGS[@]}" || true
else
  cat > "$WORK/script.json" <<'JSON'
[{"waitFor": "VornMobileApp.preloadResources()", "timeout": 30000},
 {"sleep": 2500}, {"screenshot": "update"},
 {"waitFor": "VornMobileApp.preloadGUI(event)", "timeout": 120000},
 {"waitFor": "DemoGame: the camp screen is ready", "timeout": 30000},
 {"sleep": 500}, {"screenshot": "game"},
 {"tapOn": "exit", "timeout": 5000}]
JSON
  echo "demo: running headless"
  "$BIN/vornzone" --headless "${ARGS[@]}" --script "$WORK/script.json" --timeout 180
fi

echo "demo: the launcher's console:  $WORK/console.log"
echo "demo: server requests:         $WORK/requests.jsonl"
echo "demo: screenshots:             $WORK/shots/"
ls "$WORK/shots" 2>/dev/null | sed 's/^/  /'
