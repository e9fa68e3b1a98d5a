#!/usr/bin/env bash
# Runs the demo from a built tree: the launcher's whole job on a demo phone
# (examples/profiles/demo-phone.json, one Google account) against
# vornzone-devserver on 127.0.0.1, which serves the demo content packed with
# vornpack (the game module signed with the build's demo key) and stands in
# for the game server's sign-in with examples/demo-content/accounts.json.
#
#   scripts/run-demo.sh [BUILD_DIR] [--keep] [--fresh]     (default build/release)
#
# The first run is the player's first start: the splash, the sign-in of the
# phone's account, which has no character yet, so character creation (a
# nickname checked by the server, a faction and an avatar, Play), the update of a new player's files
# under the loading screen, the game module checked and started, the game.
# The phone and the server's characters are kept in a state folder, so the
# next run is a warm start: the account is remembered and already has its
# character, nothing is downloaded, straight into the game and its shop.
# --fresh (or
# removing the state folder) starts from scratch.
#
# With a display the launcher opens its window and the player drives it
# (type a nickname, press ИГРАТЬ; the game's ВЫХОД or closing the window
# ends it). Without one (no DISPLAY, one that cannot be reached), or with
# VORN_DEMO_HEADLESS=1, an input script plays the player: it types the
# nickname, waits for "Отличный позывной!", picks a faction and an avatar,
# presses Play, opens the shop (the store's prices) and buys, then exits; a
# screenshot is taken of every screen (named ones for the splash, creation,
# update, game and shop; screen-NNN.png at every change of screen). Either way the run
# ends with a summary: files and bytes downloaded, time per stage,
# where the screenshots and logs are.
#
# Folders: the run's own (VORN_DEMO_DIR, default a new temporary folder)
# keeps the logs and screenshots; the bulky rest (assets, server content) is
# removed when the demo ends unless --keep or VORN_DEMO_KEEP=1. The state
# folder (VORN_DEMO_STATE, default BUILD_DIR/demo-state, about 50 MB) holds
# the phone's storage and the server's character database.
# VORN_DEMO_RATE sets the server's bytes per second (default 8000000);
# VORN_DEMO_ASSET_SCALE multiplies the demo assets' sizes (default 1);
# VORN_DEMO_TIMEOUT bounds the headless run in seconds (default 240).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/release
KEEP="${VORN_DEMO_KEEP:-}"
FRESH=""
for arg in "$@"; do
  case "$arg" in
    --keep) KEEP=1 ;;
    --fresh) FRESH=1 ;;
    -h|--help) sed -n '2,38p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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

PROFILE=examples/profiles/demo-phone.json
ACCOUNTS=examples/demo-content/accounts.json
NICK="Стрелок"
WORK="${VORN_DEMO_DIR:-$(mktemp -d /tmp/vornzone-demo.XXXXXX)}"
STATE="${VORN_DEMO_STATE:-$BUILD/demo-state}"
mkdir -p "$WORK"
SERVER_PID=""

# What is left when the demo ends: the server stopped, and the bulk removed
# unless the folder is to be kept. The state folder stays: it is the next
# run's warm start.
finish() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  if [ -z "$KEEP" ]; then
    rm -rf "$WORK/assets" "$WORK/content" "$WORK/app"
  fi
}
trap finish EXIT
# Stopped from outside, it still stops its server.
trap 'exit 143' TERM INT

# A state folder is a warm start only once its phone has been in the game;
# anything less (a first run cut short) starts again from scratch.
choose_start() {
  if [ -n "$FRESH" ] || [ ! -e "$STATE/played" ]; then
    rm -rf "$STATE"
    START=cold
  else
    START=warm
  fi
  mkdir -p "$STATE/phone/storage" "$STATE/phone/cache" "$STATE/server"
}

# The demo's resources and the game module, packed into server content; the
# same every run, so a warm start finds nothing new.
make_content() {
  rm -rf "$WORK/assets" "$WORK/content" "$WORK/shots" "$WORK"/*.log "$WORK"/*.jsonl "$WORK"/*.json
  python3 examples/demo-content/make_assets.py "$WORK/assets" --scale "${VORN_DEMO_ASSET_SCALE:-1}" >/dev/null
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
    --accounts "$ACCOUNTS" --characters "$STATE/server/characters.db" \
    --fault "drip:${VORN_DEMO_RATE:-8000000}" > "$WORK/server.out" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 200); do
    grep -q "listening on" "$WORK/server.out" 2>/dev/null && break
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.05
  done
  URL="$(sed -n 's/^listening on //p' "$WORK/server.out" | head -1)"
  [ -n "$URL" ] || { echo "run-demo: the dev server did not start:" >&2; cat "$WORK/server.out" >&2; exit 1; }
  echo "demo: dev server at $URL"
}

# The packaged application folder pointed at the dev server. No default
# shard: the web sign-in page (the account bar's social button) reaches only
# the loopback address itself.
make_app_dir() {
  rm -rf "$WORK/app"
  cp -r "$BUILD/app" "$WORK/app"
  sed -i "s#<domain>.*</domain>#<domain>$URL</domain>#; s#<defaultShard>.*</defaultShard>#<defaultShard></defaultShard>#" \
    "$WORK/app/mobile-config.xml"
}

write_script() {
  if [ "$START" = cold ]; then
    cat > "$WORK/script.json" <<JSON
[{"waitFor": "VornMobileApp.initApp()", "timeout": 30000}, {"screenshot": "1-splash"},
 {"tapOn": "tf", "timeout": 60000}, {"type": "$NICK"},
 {"waitFor": "InputNameGroup.message: Отличный позывной!", "timeout": 20000},
 {"tapOn": "fraction1", "timeout": 5000}, {"tapOn": "avatar4", "timeout": 5000},
 {"sleep": 300}, {"screenshot": "2-create"},
 {"tapOn": "PlayButton", "timeout": 5000},
 {"waitFor": "DownloadTarResourcesCommand.download()", "timeout": 60000},
 {"sleep": 1500}, {"screenshot": "3-update"},
 {"waitFor": "DemoGame: the camp screen is ready", "timeout": 180000},
 {"sleep": 500}, {"screenshot": "4-game"},
 {"tapOn": "shop", "timeout": 5000},
 {"waitFor": "DemoGame: the shop shows the store's prices", "timeout": 10000},
 {"sleep": 300}, {"screenshot": "5-shop"},
 {"tapOn": "buy0", "timeout": 5000}, {"waitFor": "paymentSuccessful", "timeout": 10000},
 {"tapOn": "closePanel", "timeout": 5000}, {"sleep": 300},
 {"tapOn": "exit", "timeout": 5000}]
JSON
  else
    cat > "$WORK/script.json" <<'JSON'
[{"waitFor": "VornMobileApp.initApp()", "timeout": 30000}, {"screenshot": "1-splash"},
 {"waitFor": "DemoGame: the camp screen is ready", "timeout": 120000},
 {"sleep": 500}, {"screenshot": "4-game"},
 {"tapOn": "shop", "timeout": 5000},
 {"waitFor": "DemoGame: the shop shows the store's prices", "timeout": 10000},
 {"sleep": 300}, {"screenshot": "5-shop"},
 {"tapOn": "closePanel", "timeout": 5000}, {"sleep": 300},
 {"tapOn": "exit", "timeout": 5000}]
JSON
  fi
}

STATUS=0
run_windowed() {
  if [ "$START" = cold ]; then
    echo "demo: opening the launcher's window: type a nickname (2 to 12 letters), wait for \"Отличный позывной!\""
    echo "      and press ИГРАТЬ; in the game МАГАЗИН is the shop; ВЫХОД or closing the window ends it (Escape is Back)"
  else
    echo "demo: opening the launcher's window (warm start); ВЫХОД or closing the window ends it"
  fi
  "$BIN/vornzone" "${LAUNCHER_ARGS[@]}" || STATUS=$?
}

run_headless() {
  write_script
  echo "demo: running headless, an input script plays the player"
  "$BIN/vornzone" --headless "${LAUNCHER_ARGS[@]}" --script "$WORK/script.json" --timeout "${VORN_DEMO_TIMEOUT:-240}" || STATUS=$?
}

choose_start
echo "demo: working in $WORK; the phone and the server's characters in $STATE"
if [ "$START" = cold ]; then
  echo "demo: cold start: a new phone, its account has no character yet"
else
  echo "demo: warm start: the phone of the last run (--fresh starts from scratch)"
fi
make_content
pack_content
start_server
make_app_dir
LAUNCHER_ARGS=(--app-dir "$WORK/app" --profile "$PROFILE"
               --storage "$STATE/phone/storage" --cache "$STATE/phone/cache"
               --screenshots "$WORK/shots" --log "$WORK/console.log" --log-times --call-log "$WORK/calls.jsonl")
# The web sign-in page's detour through the OAuth page comes back to this
# server.
export VORN_SETTING_OAUTH_SUCCESS_URL="$URL/oauth/success.html"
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
rm -f "$WORK/display.err"

# The phone has been in the game: the next run starts warm.
if grep -q "DemoGame: the camp screen is ready" "$WORK/console.log" 2>/dev/null; then
  touch "$STATE/played"
fi

python3 scripts/demo-summary.py --start "$START" --work "$WORK"
if [ "$STATUS" -ne 0 ]; then
  echo "demo: the launcher ended with status $STATUS (see $WORK/console.log)" >&2
elif [ ! -e "$STATE/played" ]; then
  echo "demo: the game was not reached; the next run starts from scratch again"
else
  echo "demo: run it again for the warm start; --fresh starts from scratch"
fi
if [ -z "$KEEP" ]; then
  echo "demo: assets and server content are removed now (--keep or VORN_DEMO_KEEP=1 keeps them)"
fi
exit "$STATUS"
