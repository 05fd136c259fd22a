#!/usr/bin/env bash
# Runs the libFuzzer targets for a time or a number of executions and prints,
# for each target, the executions, the corpus and the findings.
#
#   tests/fuzz/run.sh [--time SECONDS | --runs N | --build-only] [--workers N]
#                     [--build DIR] [--work DIR] [TARGET...]
#
# Builds the fuzz targets in the build folder (default build-fuzz/) with
# clang, installing it from Debian's packages when it is missing; with
# --build-only that is all (CI builds them so, to keep them building).
# Copies the seeds of tests/fuzz/corpus/TARGET into WORK/TARGET/corpus (default
# BUILD/runs), so that the inputs the fuzzer adds stay out of the
# repository, and runs each target with -fork=N (default 3 workers).
# Findings go to WORK/TARGET/findings; each becomes a regression input under
# tests/fuzz/findings/TARGET once it is understood. Targets run one after
# another; the status is 1 when a run added a finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
time=60
runs=""
workers=3
work=""
build=""
build_only=false
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) time=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --build-only) build_only=true; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(compile font bytecode)
build=$(realpath -m "${build:-$root/build-fuzz}")
work=$(realpath -m "${work:-$build/runs}")

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends clang libclang-rt-dev
fi
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_FUZZ=ON -DORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null
$build_only && exit 0

status=0
for target in "${targets[@]}"; do
  dir=$work/$target
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/logs"
  cp -n "$root/tests/fuzz/corpus/$target/"* "$dir/corpus/"
  # Font inputs stay below 64 KB: a mutant of a whole font costs a hundred
  # times the executions of a subset that holds the same structures, and
  # the seeds hold subsets of the shipped font (ctest replays all of it).
  extra=()
  [ "$target" = font ] && extra=(-max_len=65536)
  # A bytecode run reaches thousands of counters, and the entropic schedule
  # updates every one of them after every execution: more than half of the
  # time. Without it the target runs twice as many inputs in a minute and
  # covers more.
  [ "$target" = bytecode ] && extra=(-entropic=0)
  limit=(-max_total_time="$time")
  [ -n "$runs" ] && limit=(-runs="$runs")
  before=$(ls "$dir/findings" | wc -l)
  # -fork restarts a worker after a finding and goes on. A run started in
  # the background ignores SIGINT: stop it with SIGTERM to the fuzzer.
  (cd "$dir/logs" && "$build/tests/fuzz/fuzz_$target" "${limit[@]}" -fork="$workers" \
      -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/findings/" "${extra[@]}" "$dir/corpus" >"$dir/run.log" 2>&1) || true
  executions=$(grep -E '^#[0-9]+' "$dir/run.log" | tail -1 | sed -E 's/^#([0-9]+).*/\1/')
  after=$(ls "$dir/findings" | wc -l)
  echo "$target: ${executions:-0} executions, $(ls "$dir/corpus" | wc -l) corpus inputs," \
       "$((after - before)) new findings ($after in $dir/findings)"
  # What each finding is, from a run of the input alone.
  for finding in "$dir"/findings/*; do
    [ -f "$finding" ] || continue
    replay=$("$build/tests/fuzz/fuzz_$target" "$finding" 2>&1 || true)
    what=$(grep -m1 -E 'orvane fuzz finding|ERROR: |runtime error|SUMMARY' <<<"$replay" || true)
    echo "    $(basename "$finding"): ${what:-does not fail when run alone}"
  done
  [ "$after" -gt "$before" ] && status=1
done
# A worker that a finding ends leaves its scratch files (FuzzSupport.h).
for scratch in /dev/shm/orvane-fuzz-* "${TMPDIR:-/tmp}"/orvane-fuzz-*; do
  [ -f "$scratch" ] || continue
  pid=${scratch##*/orvane-fuzz-}
  pid=${pid%%-*}
  kill -0 "$pid" 2>/dev/null || rm -f "$scratch"
done
exit $status
