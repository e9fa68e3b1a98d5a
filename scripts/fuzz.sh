#!/usr/bin/env bash
# Long fuzzing: every libFuzzer target (or the ones named) for SECONDS each,
# JOBS at a time, then a summary of executions, crashes and corpus per target.
#
#   scripts/fuzz.sh [SECONDS] [JOBS] [TARGET...]     (defaults: 600 s, 4 jobs, all)
#
# Runs into the same working folder add up: the summary lists every target
# run there, with the executions and seconds of all its runs together
# (SECONDS 0 runs nothing and only writes the summary).
# Each target runs with the options of tests/fuzz/options/TARGET.options
# (max_len and any other libFuzzer flag, one "name = value" a line) on a
# working corpus in $VORN_FUZZ_OUT/corpus/TARGET (default build/fuzz/run),
# seeded from tests/fuzz/corpus/TARGET and kept between runs, so a later run
# goes on from what an earlier one found. A crash leaves its input in
# artifacts/TARGET/ and the target starts again for the time that is left;
# the summary counts distinct crashing inputs (crash, oom, timeout, leak)
# and the inputs that took more than 10 s (slow-unit-*). Add each one to
# tests/fuzz/corpus/TARGET/ once it is fixed.
#
# Environment:
#   VORN_FUZZ_RUNS=N      also stop a target once it has N executions in all,
#                         counting its earlier runs into the same folder
#   VORN_FUZZ_OUT=DIR     working folder (corpora, artifacts, logs, summary)
#   VORN_FUZZ_NO_BUILD=1  use the fuzz build as it is
#   VORN_FUZZ_BUILD=DIR   the fuzz build to run (default build/fuzz), e.g. a
#                         second one configured from the preset, so that a
#                         rebuild does not replace binaries a run is using
#   VORN_FUZZ_RSS_MB=N    memory limit per target process (default 2560)
#   VORN_FUZZ_FORK=N      run each target as N processes on its corpus
#                         (libFuzzer's -jobs), for the slow targets: JOBS x N
#                         cores in all
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-600}
jobs=${2:-4}
shift $(( $# < 2 ? $# : 2 ))
out=${VORN_FUZZ_OUT:-$root/build/fuzz/run}
runs=${VORN_FUZZ_RUNS:-0}
rss=${VORN_FUZZ_RSS_MB:-2560}
fork=${VORN_FUZZ_FORK:-1}
build=${VORN_FUZZ_BUILD:-$root/build/fuzz}
bin=$build/bin

case $seconds in '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number" >&2; exit 64 ;; esac
case $jobs in '' | *[!0-9]* | 0) echo "fuzz.sh: JOBS must be a whole number above 0" >&2; exit 64 ;; esac
case $fork in '' | *[!0-9]* | 0) echo "fuzz.sh: VORN_FUZZ_FORK must be a whole number above 0" >&2; exit 64 ;; esac

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in tests/fuzz/fuzz_*.cpp; do
    t=${f##*/fuzz_}
    targets+=("${t%.cpp}")
  done
fi

if [ "${VORN_FUZZ_NO_BUILD:-}" != "1" ] && [ "$seconds" -gt 0 ]; then
  cmake --preset fuzz -B "$build" >/dev/null
  cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"
fi

mkdir -p "$out/corpus" "$out/artifacts" "$out/logs"
targets_to_run=("${targets[@]}")

# The extra corpora ctest replays with a target's seeds.
extra_for() {
  case $1 in
    tar_stream) echo "$root/tests/third_party/corpus/tar-libarchive" ;;
    resource_map | level_list) echo "$root/tests/third_party/corpus/json-testsuite" ;;
  esac
}

max_len_for() {
  local f=$root/tests/fuzz/options/$1.options
  if [ -f "$f" ]; then sed -n 's/^max_len *= *//p' "$f"; else echo 4096; fi
}

# Every other "key = value" of the target's options file, as -key=value.
options_for() {
  local f=$root/tests/fuzz/options/$1.options
  [ -f "$f" ] && sed -n '/^max_len/d; s/^\([a-z_]*\) *= *\(.*\)$/-\1=\2/p' "$f"
  return 0
}

# Executions of one libFuzzer process by its log: the final statistics, or,
# when a crash ended it before them, its last progress line.
executions_in() {
  local n
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -1)
  [ -n "$n" ] || n=$(grep -ao '^#[0-9]*' "$1" | tail -1 | tr -d '#')
  echo "${n:-0}"
}

# One target for its time: libFuzzer again after every crash until the time
# (or the number of runs) is spent. Writes TARGET.result: executions, seconds.
fuzz_one() {
  local t=$1 corpus=$out/corpus/$1 art=$out/artifacts/$1/ log=$out/logs/$1.log
  local len start now left done_runs=0 n part
  len=$(max_len_for "$t")
  mkdir -p "$corpus" "$art"
  [ -n "$(ls -A "$corpus" 2>/dev/null)" ] || cp -r "$root/tests/fuzz/corpus/$t/." "$corpus/"
  : >"$log"
  start=$(date +%s)
  part=0
  local before=0 rn rs
  if [ -f "$out/logs/$t.result" ]; then
    while read -r rn rs; do before=$((before + rn)); done <"$out/logs/$t.result"
  fi
  while :; do
    now=$(date +%s)
    left=$((seconds - (now - start)))
    [ "$left" -gt 0 ] || break
    local args=(-max_total_time="$left" -max_len="$len" -rss_limit_mb="$rss" -artifact_prefix="$art"
                -print_final_stats=1 -close_fd_mask=1 $(options_for "$t"))
    if [ "$runs" -gt 0 ]; then
      [ $((before + done_runs)) -lt "$runs" ] || break
      # Each process of the target gets its share of what is left.
      args+=(-runs=$(( (runs - before - done_runs + fork - 1) / fork )))
    fi
    part=$((part + 1))
    echo "=== part $part: ${args[*]}" >>"$log"
    # Several processes of one target run as libFuzzer's jobs: independent
    # fuzzers on the shared corpus, each logging to fuzz-N.log in the folder
    # it starts in. Its -fork mode ran the targets that set up much per
    # process at half the rate, restarting them for every short job.
    local jobs_dir=$out/logs/$t.jobs
    rm -rf "$jobs_dir"
    mkdir -p "$jobs_dir"
    local multi=()
    [ "$fork" -gt 1 ] && multi=(-jobs="$fork" -workers="$fork")
    (cd "$jobs_dir" && "$bin/fuzz_$t" "${args[@]}" "${multi[@]}" "$corpus" "$root/tests/fuzz/corpus/$t" $(extra_for "$t")) \
      >"$jobs_dir/main.log" 2>&1 || true
    n=0
    local crashed=0 f
    for f in "$jobs_dir"/*.log; do
      [ "$fork" -gt 1 ] && [ "${f##*/}" = main.log ] && { cat "$f" >>"$log.part"; continue; }
      n=$((n + $(executions_in "$f")))
      grep -q "Test unit written" "$f" && crashed=1
      cat "$f" >>"$log.part"
    done
    done_runs=$((done_runs + n))
    rm -rf "$jobs_dir"
    # Keep the head and the end of each part: the statistics and any report.
    { head -n 40 "$log.part"; echo "..."; tail -n 80 "$log.part"; } >>"$log"
    rm -f "$log.part"
    # A part that ended without a crash ended because its time or runs did.
    [ "$crashed" = 1 ] || break
  done
  echo "$done_runs $(( $(date +%s) - start ))" >>"$out/logs/$t.result"
}

running=0
[ "$seconds" -gt 0 ] || targets_to_run=()
for t in "${targets_to_run[@]}"; do
  if [ ! -x "$bin/fuzz_$t" ]; then echo "fuzz.sh: no target $bin/fuzz_$t" >&2; exit 1; fi
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

# Every target this folder has results of, run now or before.
targets=()
for r in "$out"/logs/*.result; do
  [ -e "$r" ] || continue
  t=${r##*/}
  targets+=("${t%.result}")
done

summary=$out/summary.md
{
  echo "# Fuzzing summary"
  echo
  limit=""
  [ "$runs" -gt 0 ] && limit=" (at most $runs executions)"
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), last run $seconds s per target$limit, $jobs at a time, commit $(git rev-parse --short HEAD 2>/dev/null || echo '?')"
  echo
  echo "| target | max_len | seconds | executions | exec/s | crashing inputs | slow inputs | corpus files | corpus bytes |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  total=0
  for t in "${targets[@]}"; do
    n=0
    s=0
    while read -r rn rs; do
      n=$((n + rn))
      s=$((s + rs))
    done <"$out/logs/$t.result"
    crashes=$(find "$out/artifacts/$t" -type f \( -name 'crash-*' -o -name 'oom-*' -o -name 'timeout-*' -o -name 'leak-*' \) | wc -l)
    slow=$(find "$out/artifacts/$t" -type f -name 'slow-unit-*' | wc -l)
    files=$(find "$out/corpus/$t" -type f | wc -l)
    bytes=$(du -sb "$out/corpus/$t" | cut -f1)
    rate=$(( s > 0 ? n / s : 0 ))
    total=$((total + n))
    echo "| $t | $(max_len_for "$t") | $s | $n | $rate | $crashes | $slow | $files | $bytes |"
  done
  echo
  echo "Executions in all: $total"
} >"$summary"
cat "$summary"
