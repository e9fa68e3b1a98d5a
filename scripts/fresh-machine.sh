#!/usr/bin/env bash
# Tries the README's two commands on a fresh Debian 12 machine: a minimal root
# made with debootstrap (Debian's minbase and sudo, nothing else) from this
# machine's own apt sources, a clean clone of the repository at HEAD (not the
# working tree), and then, as a user with sudo and/or as root,
#   bash scripts/demo.sh     (headless, ended by a timeout if it hangs)
#   bash scripts/test.sh
# Both must succeed, and the test run must skip nothing: the script prints the
# CTest summary and every skipped test with its reason, and fails if one was
# skipped.
#
#   scripts/fresh-machine.sh [--as user|root|both] [--work DIR] [--keep]
#                            [--jobs N] [--demo-timeout S] [--test-timeout S]
#
#   --as            who runs the commands (default both: first "player", a user
#                   with sudo, then root, each on a root of its own)
#   --work DIR      the working folder (default a new /tmp/vornzone-fresh.XXXXXX);
#                   a base root left there by an earlier run is reused
#   --keep          keep the roots and the clone (several GB); without it they
#                   are removed and the logs stay (with --work, the base root
#                   and the package cache stay too, for the next run)
#   --jobs N        parallel build jobs (CMAKE_BUILD_PARALLEL_LEVEL, default 6)
#   --demo-timeout  seconds for the whole demo command, build included (2400)
#   --test-timeout  seconds for the whole test command, build included (5400)
#
# Needs root (it asks sudo otherwise) and reaches only Debian's package
# registry. Everything it mounts (/proc, /sys, /dev, /dev/pts, /dev/shm) lives
# in a private mount namespace and is unmounted on every way out; the commands
# run in a PID namespace of their own, so nothing they start outlives them. The
# roots' package downloads share one cache folder below --work.

# One block, read whole before it runs: editing the script while it runs (it
# runs for half an hour) cannot change what it does.
{
set -euo pipefail

usage() { sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'; }

ORIG_ARGS=("$@")
AS=both WORK="" WORK_GIVEN="" KEEP="" JOBS=6 DEMO_TIMEOUT=2400 TEST_TIMEOUT=5400
while [ $# -gt 0 ]; do
  opt="$1" val="" has_val=""
  case "$opt" in --*=*) val="${opt#*=}" opt="${opt%%=*}" has_val=1 ;; esac
  case "$opt" in
    -h|--help) usage; exit 0 ;;
    --keep) KEEP=1 ;;
    --as|--work|--jobs|--demo-timeout|--test-timeout)
      if [ -z "$has_val" ]; then
        [ $# -ge 2 ] || { echo "fresh-machine: $opt needs a value (see 'scripts/fresh-machine.sh --help')" >&2; exit 64; }
        val="$2"
        shift
      fi
      case "$opt" in
        --as) AS="$val" ;;
        --work) WORK="$val" WORK_GIVEN=1 ;;
        --jobs) JOBS="$val" ;;
        --demo-timeout) DEMO_TIMEOUT="$val" ;;
        --test-timeout) TEST_TIMEOUT="$val" ;;
      esac ;;
    *) echo "fresh-machine: unknown argument $opt (see 'scripts/fresh-machine.sh --help')" >&2; exit 64 ;;
  esac
  shift
done
case "$AS" in user|root|both) ;; *) echo "fresh-machine: --as is user, root or both (see 'scripts/fresh-machine.sh --help')" >&2; exit 64 ;; esac
for n in "$JOBS" "$DEMO_TIMEOUT" "$TEST_TIMEOUT"; do
  [[ "$n" =~ ^[1-9][0-9]*$ ]] || { echo "fresh-machine: '$n' is not a positive whole number (see 'scripts/fresh-machine.sh --help')" >&2; exit 64; }
done
[ -z "$WORK_GIVEN" ] || [ -n "$WORK" ] || { echo "fresh-machine: --work needs a folder" >&2; exit 64; }

REPO="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  exec sudo bash "$0" "${ORIG_ARGS[@]}"
fi

for tool in debootstrap unshare pivot_root git; do
  if ! command -v "$tool" >/dev/null; then
    case "$tool" in
      debootstrap)
        echo "fresh-machine: installing debootstrap"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null ;;
      *) echo "fresh-machine: $tool is needed" >&2; exit 1 ;;
    esac
  fi
done

# The machine's own sources: the first stanza of the deb822 file names the
# mirror and the release debootstrap starts from; the root gets the whole file.
SOURCES=/etc/apt/sources.list.d/debian.sources
[ -r "$SOURCES" ] || { echo "fresh-machine: no $SOURCES to take the Debian mirror from" >&2; exit 1; }
MIRROR="$(awk '/^URIs:/ {print $2; exit}' "$SOURCES")"
SUITE="$(awk '/^Suites:/ {print $2; exit}' "$SOURCES")"
KEYRING="$(awk '/^Signed-By:/ {print $2; exit}' "$SOURCES")"
[ -n "$MIRROR" ] && [ -n "$SUITE" ] || { echo "fresh-machine: $SOURCES names no URIs or Suites" >&2; exit 1; }
[ "$SUITE" = bookworm ] || echo "fresh-machine: note: the machine's release is $SUITE, not bookworm (Debian 12)"

if [ -z "$WORK" ]; then
  WORK="$(mktemp -d /tmp/vornzone-fresh.XXXXXX)"
else
  mkdir -p "$WORK"
fi
WORK="$(cd "$WORK" && pwd)"
case "$WORK" in /|/tmp|/work|/work/tmp|/home|/root|/usr*|/etc*|/var|/boot*)
  echo "fresh-machine: $WORK is not a folder to build a root in" >&2; exit 64 ;;
esac
BASE="$WORK/base"
LOGS="$WORK/logs"
mkdir -p "$LOGS" "$WORK/apt-archives/partial"

# Anything mounted below the working folder, as this namespace sees it. The
# mounts are made in private namespaces, so this is empty unless something
# went badly wrong; nothing below WORK is deleted while it is not.
mounts_below_work() { awk -v w="$WORK/" 'index($2 "/", w) == 1 {print $2}' /proc/self/mounts; }

INNER_PID=""
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  # The PID namespace's first process: killing it ends everything in it, and
  # with it the mount namespace and its mounts.
  if [ -n "$INNER_PID" ] && kill -0 "$INNER_PID" 2>/dev/null; then
    kill -TERM "$INNER_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$INNER_PID" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$INNER_PID" 2>/dev/null || true
    wait "$INNER_PID" 2>/dev/null || true
  fi
  if [ -n "$(mounts_below_work)" ]; then
    echo "fresh-machine: still mounted below $WORK, left as it is:" >&2
    mounts_below_work >&2
  elif [ -z "$KEEP" ]; then
    echo "fresh-machine: removing the roots (--keep keeps them)"
    rm -rf "$WORK"/root-* "$WORK/clone"
    if [ -z "$WORK_GIVEN" ]; then rm -rf "$BASE" "$WORK/apt-archives"; fi
  fi
  echo "fresh-machine: logs in $LOGS"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

now() { date +%s; }
took() { local s=$(( $(now) - $1 )); printf '%dm%02ds' $((s / 60)) $((s % 60)); }
START=$(now)

# 1. The base root: Debian's minbase and sudo. debootstrap mounts /proc and
# /sys in the target itself; in a mount namespace of its own those mounts go
# when it ends, however it ends.
if [ ! -e "$BASE/.fresh-machine-complete" ]; then
  rm -rf "$BASE"
  echo "fresh-machine: debootstrap $SUITE from $MIRROR into $BASE (log: $LOGS/debootstrap.log)"
  t=$(now)
  if ! unshare --mount --propagation private -- \
      debootstrap --variant=minbase --include=sudo ${KEYRING:+--keyring="$KEYRING"} \
      "$SUITE" "$BASE" "$MIRROR" >"$LOGS/debootstrap.log" 2>&1; then
    tail -20 "$LOGS/debootstrap.log" >&2
    echo "fresh-machine: debootstrap failed" >&2
    exit 1
  fi
  rm -f "$BASE/etc/apt/sources.list"
  cp "$SOURCES" "$BASE/etc/apt/sources.list.d/debian.sources"
  # What an installed machine has and a bare debootstrap lacks: name
  # resolution, a hosts file, and services that do not start inside a root
  # that is not a booted system.
  cp /etc/resolv.conf "$BASE/etc/resolv.conf"
  printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n::1\tlocalhost ip6-localhost ip6-loopback\n' "$(hostname)" \
    >"$BASE/etc/hosts"
  printf '#!/bin/sh\nexit 101\n' >"$BASE/usr/sbin/policy-rc.d"
  chmod 755 "$BASE/usr/sbin/policy-rc.d"
  touch "$BASE/.fresh-machine-complete"
  echo "fresh-machine: base root ready in $(took "$t") ($(du -sh --exclude=proc --exclude=sys "$BASE" 2>/dev/null | cut -f1))"
else
  echo "fresh-machine: reusing the base root in $BASE"
fi

# 2. A clean clone of HEAD: what is committed, not the working tree.
HEAD="$(git -C "$REPO" rev-parse HEAD)"
if [ -n "$(git -C "$REPO" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-machine: note: uncommitted changes in $REPO are not in the clone"
fi
rm -rf "$WORK/clone"
git clone --quiet --no-checkout --no-hardlinks "$REPO" "$WORK/clone"
git -C "$WORK/clone" checkout --quiet --detach "$HEAD"
echo "fresh-machine: clone of $(git -C "$WORK/clone" log -1 --format='%h %s' | cut -c1-70)"

# Runs inside a private mount namespace as the first process of a new PID
# namespace: mounts what the commands need into the root, makes it the
# namespace's root (pivot_root, not chroot: a chrooted process may not make
# user namespaces, which a test uses), runs the two commands as $2, and
# unmounts on every way out.
INNER='
set -u
ROOT="$1" WHO="$2" JOBS="$3" DEMO_TIMEOUT="$4" TEST_TIMEOUT="$5"
MOUNTED=()
unmount_all() {
  local i
  for ((i = ${#MOUNTED[@]} - 1; i >= 0; i--)); do
    umount "${MOUNTED[i]}" 2>/dev/null || umount -l "${MOUNTED[i]}" 2>/dev/null || echo "could not unmount ${MOUNTED[i]}" >&2
  done
  MOUNTED=()
}
trap unmount_all EXIT
trap "exit 143" TERM
trap "exit 130" INT
set -e
mount --bind "$ROOT" "$ROOT"
mount -t proc proc "$ROOT/proc";                                  MOUNTED+=(/proc)
mount --bind /sys "$ROOT/sys"; mount -o remount,bind,ro "$ROOT/sys"; MOUNTED+=(/sys)
mount --bind /dev "$ROOT/dev";                                    MOUNTED+=(/dev)
mount --bind /dev/pts "$ROOT/dev/pts";                            MOUNTED+=(/dev/pts)
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$ROOT/dev/shm";     MOUNTED+=(/dev/shm)
mount --bind "$ROOT/../apt-archives" "$ROOT/var/cache/apt/archives"; MOUNTED+=(/var/cache/apt/archives)
cd "$ROOT"
mkdir -p .host
pivot_root . .host
cd /
umount -l /.host
rmdir /.host
set +e
run() {  # NAME TIMEOUT COMMAND: one README command in a login shell of WHO
  local name="$1" limit="$2" cmd="$3" t0 rc
  t0=$(date +%s)
  # In the background, so that a TERM reaches this shell while it waits.
  runuser -l "$WHO" -c "export CMAKE_BUILD_PARALLEL_LEVEL=$JOBS VORN_DEMO_HEADLESS=1; cd ~/vornzone && timeout -k 30 $limit $cmd" \
    >"/fresh-logs/$name.log" 2>&1 </dev/null &
  wait $!
  rc=$?
  echo "$name $rc $(( $(date +%s) - t0 ))" >>/fresh-logs/results
  return $rc
}
run demo "$DEMO_TIMEOUT" "bash scripts/demo.sh"
run test "$TEST_TIMEOUT" "bash scripts/test.sh"
exit 0
'

# Every test CTest did not run (its list in the test command's output), each
# with its reason from CTest's log of the run: GoogleTest prints
# "FILE:LINE: Skipped" and the message before "[  SKIPPED ]".
report_skips() {  # TEST_OUTPUT LAST_TEST_LOG
  python3 - "$1" "$2" <<'PY'
import re, sys
def read(path):
    try:
        return open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return ""
out, log = read(sys.argv[1]), read(sys.argv[2])
listed = re.search(r"The following tests did not run:\n((?:\s+\d+ - .*\n?)+)", out)
names = re.findall(r"\d+ - (\S+) \((\w[^)]*)\)", listed.group(1)) if listed else []
blocks = {}
for block in re.split(r"^(?=\d+/\d+ Testing: )", log, flags=re.M):
    m = re.match(r"\d+/\d+ Testing: (\S+)", block)
    if m:
        blocks[m.group(1)] = block
for name, kind in names:
    why = re.search(r": Skipped\n(.*?)\n\[  SKIPPED \]", blocks.get(name, ""), re.S)
    reason = " ".join(why.group(1).split()) if why else ""
    print(f"  {kind.lower()}: {name}: {reason or '(no reason given; see the CTest log)'}")
print(f"  {len(names)} test(s) did not run")
PY
}

OVERALL=0
SUMMARY=()
run_as() {
  local who="$1" root="$WORK/root-$1" home t rc
  echo "fresh-machine: --- as $who ---"
  rm -rf "$root"
  t=$(now)
  cp -a "$BASE" "$root"
  if [ "$who" = root ]; then
    home="$root/root"
  else
    chroot "$root" useradd --create-home --shell /bin/bash --groups sudo "$who"
    printf '%s ALL=(ALL) NOPASSWD: ALL\n' "$who" >"$root/etc/sudoers.d/$who"
    chmod 440 "$root/etc/sudoers.d/$who"
    home="$root/home/$who"
  fi
  cp -a "$WORK/clone" "$home/vornzone"
  chroot "$root" chown -R "$who:" "${home#"$root"}/vornzone"
  mkdir -p "$root/fresh-logs" "$root/var/cache/apt/archives"
  : >"$root/fresh-logs/results"
  echo "fresh-machine: running 'bash scripts/demo.sh' then 'bash scripts/test.sh' as $who (logs: $root/fresh-logs/)"
  unshare --mount --pid --fork --kill-child=SIGTERM --propagation private -- \
    bash -c "$INNER" inner "$root" "$who" "$JOBS" "$DEMO_TIMEOUT" "$TEST_TIMEOUT" &
  INNER_PID=$!
  wait "$INNER_PID" || true
  INNER_PID=""
  cp "$root/fresh-logs/"*.log "$LOGS/" 2>/dev/null || true
  for f in "$LOGS/demo.log" "$LOGS/test.log"; do [ -e "$f" ] && mv "$f" "${f%.log}-$who.log"; done
  local ctestlog="$home/vornzone/build/dev/Testing/Temporary/LastTest.log"
  [ -e "$ctestlog" ] && cp "$ctestlog" "$LOGS/LastTest-$who.log"

  local ok=1
  while read -r name rc secs; do
    printf 'fresh-machine: %s as %s: status %s after %dm%02ds\n' "$name" "$who" "$rc" $((secs / 60)) $((secs % 60))
    [ "$rc" = 0 ] || { ok=0; [ "$rc" = 124 ] && echo "fresh-machine: $name timed out"; }
    SUMMARY+=("$who $name status $rc $((secs / 60))m$(printf %02d $((secs % 60)))s")
  done <"$root/fresh-logs/results"
  [ "$(wc -l <"$root/fresh-logs/results")" -eq 2 ] || { ok=0; echo "fresh-machine: the run as $who ended early"; }
  if [ -e "$LOGS/demo-$who.log" ]; then
    grep -E '^demo: ' "$LOGS/demo-$who.log" | sed 's/^/  /' | tail -12
  fi
  if [ -e "$LOGS/test-$who.log" ]; then
    grep -E 'tests passed|tests failed out of|Total Test time' "$LOGS/test-$who.log" | sed 's/^/  /'
    sed -n '/The following tests FAILED/,/^$/p' "$LOGS/test-$who.log" | sed 's/^/  /'
    local skips
    skips="$(report_skips "$LOGS/test-$who.log" "$LOGS/LastTest-$who.log")"
    echo "$skips"
    if ! grep -q '^  0 test(s) did not run$' <<<"$skips"; then ok=0; echo "fresh-machine: tests did not run as $who"; fi
  fi
  [ $ok = 1 ] || { OVERALL=1; tail -30 "$LOGS/test-$who.log" 2>/dev/null | sed 's/^/  | /' || true; }
  echo "fresh-machine: as $who: $([ $ok = 1 ] && echo passed || echo FAILED) in $(took "$t")"
  SUMMARY+=("$who: $([ $ok = 1 ] && echo passed || echo FAILED) in $(took "$t")")
  if [ -z "$KEEP" ]; then rm -rf "$root"; fi
}

case "$AS" in
  user) run_as player ;;
  root) run_as root ;;
  both) run_as player; run_as root ;;
esac

echo "fresh-machine: summary (total $(took "$START")):"
printf '  %s\n' "${SUMMARY[@]}"
exit $OVERALL
}
