#!/usr/bin/env bash
# The first call's time (start of main to the end of the first blur, library
# extraction and loading included) for one or more jars, each in fresh JVMs,
# the jars taking turns so that the machine's noise falls on all alike.
# Prints the median of the runs per jar and backend.
# Usage: bench/java/first_call.sh BENCH_JAR RUNS JAR...
#   e.g. bench/java/first_call.sh build/bench/java/mattegen-bench.jar 15 old/mattegen.jar build/java/mattegen.jar
set -euo pipefail
bench=$1
runs=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for backend in cpu cal; do
  for jar in "$@"; do : >"$tmp/$(echo "$jar" | tr / _).$backend"; done
  for _ in $(seq "$runs"); do
    for jar in "$@"; do
      BROOK_BACKEND=$backend java -Djava.library.path= -Djava.io.tmpdir="$tmp" -cp "$jar:$bench" \
        tessaly.mattegen.bench.FirstCall >>"$tmp/$(echo "$jar" | tr / _).$backend"
    done
  done
  for jar in "$@"; do
    median=$(sort -n "$tmp/$(echo "$jar" | tr / _).$backend" | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
    echo "$backend $jar: median $median ms of $runs runs"
  done
done
