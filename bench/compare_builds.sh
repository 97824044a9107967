#!/usr/bin/env bash
# Usage: compare_builds.sh ROUNDS NAME=BLUR_PEERS_BENCH [NAME=BLUR_PEERS_BENCH ...]
# Runs the peers benchmarks of several builds side by side: each benchmark
# of each build in turn, then the next benchmark, ROUNDS times, so that a
# busy spell of a shared machine falls on all builds alike. 2-thread cases
# run pinned to cores 13 and 14. Prints, per benchmark and build, the fastest
# of the rounds' fastest of 5 repetitions (ms), and the load average seen.
set -euo pipefail
rounds=$1
shift
names=() bins=()
for pair in "$@"; do names+=("${pair%%=*}"); bins+=("${pair#*=}"); done
results=$(mktemp)
trap 'rm -f "$results"' EXIT
fastest='import json,sys; d=json.load(sys.stdin); print(min(b["real_time"] for b in d["benchmarks"] if b.get("run_type")=="iteration"))'
one() {  # one BIN BENCHMARK THREADS NAME
  local pin=()
  [ "$3" = 2 ] && pin=(taskset -c 13,14)
  local load ms
  load=$(cut -d' ' -f1 /proc/loadavg)
  ms=$("${pin[@]}" "$1" --benchmark_filter="^$2\$" --benchmark_repetitions=5 --benchmark_format=json 2>/dev/null |
       python3 -c "$fastest")
  echo "$2 $4 $ms $load" >>"$results"
}
for ((round = 1; round <= rounds; round++)); do
  for threads in 2 0; do
    for radius in 3 10 50; do
      for kind in Ours OursDisc; do
        for i in "${!bins[@]}"; do one "${bins[$i]}" "BM_$kind/$radius/$threads/real_time" "$threads" "${names[$i]}"; done
      done
      one "${bins[0]}" "BM_OpenCvGaussianBlur/$radius/$threads/real_time" "$threads" opencv
    done
    one "${bins[0]}" "BM_MemoryBound/10/$threads/real_time" "$threads" memory
    for pass in 1 2; do
      for i in "${!bins[@]}"; do
        one "${bins[$i]}" "BM_OursPass/3/$threads/$pass/3840/2160/real_time" "$threads" "${names[$i]}"
      done
    done
  done
done
python3 - "$results" <<'PY'
import collections, sys
best, loads = collections.defaultdict(dict), collections.defaultdict(list)
for line in open(sys.argv[1]):
    bench, name, ms, load = line.split()
    best[bench][name] = min(float(ms), best[bench].get(name, float("inf")))
    loads[bench].append(float(load))
for bench, by_name in best.items():
    figures = "  ".join(f"{n} {ms:.2f}" for n, ms in by_name.items())
    print(f"{bench:45s} {figures}  load {min(loads[bench]):.0f}-{max(loads[bench]):.0f}")
PY
