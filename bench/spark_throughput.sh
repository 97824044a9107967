#!/usr/bin/env bash
# Frames per second of 1920x1080 keyed frames at radius 12: the Spark job on a
# two-worker standalone cluster (2 cores each) against the demo over the same
# frames on the same cores, in one JVM (--output-dir) and one JVM per frame. Everything runs pinned to the same CPUS, rounds
# interleaved; prints medians and, from the job's report, where its time goes.
# Needs mvn and Maven Central, like the cluster test.
# Usage: bench/spark_throughput.sh BUILD_DIR [FRAMES] [ROUNDS] [CPUS]
set -euo pipefail
build=$(realpath "$1")
frames=${2:-48}
rounds=${3:-3}
cpus=${4:-0-3}
if [[ -z ${SPARK_BENCH_PINNED:-} ]]; then
  SPARK_BENCH_PINNED=1 exec taskset -c "$cpus" "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
JAVA=${JAVA:-java}
jar=$build/java/mattegen.jar
work=$(mktemp -d)
CLUSTER_DIR=$work/cluster
mkdir -p "$CLUSTER_DIR"
source "$root/tests/examples/spark_cluster.sh"
trap 'cluster_stop; rm -rf "$work"' EXIT
export MAVEN_OPTS="-Dmaven.repo.local=$build/bench/m2-spark"
cluster_build_job mvn "$jar" "$build/java/mattegen.pom" "$root/examples/spark" "$root/tests/examples/spark-home" "$work"
app=$CLUSTER_APP

demo=("$JAVA" -XX:-UsePerfData -Djava.awt.headless=true -jar "$jar")
mkdir -p "$work/in"
"${demo[@]}" --generate-sample "$work/in/frame_0000.png" --size 1920x1080 >/dev/null
for ((i = 1; i < frames; i++)); do cp "$work/in/frame_0000.png" "$work/in/$(printf frame_%04d.png "$i")"; done
settings=(--radius 12)
seconds() { local start=$1; echo "$(( $(date +%s%N) - start ))" | awk '{ printf "%.3f", $1 / 1e9 }'; }

loop_once() {  # one demo JVM per frame, as many at once as there are cores
  rm -rf "$work/out-loop" && mkdir "$work/out-loop"
  local start
  start=$(date +%s%N)
  ls "$work/in" | xargs -P "$(nproc)" -I{} "${demo[@]}" "$work/in/{}" "$work/out-loop/{}" "${settings[@]}" >/dev/null 2>&1
  seconds "$start"
}
batch_once() {  # the demo over the whole directory in one JVM, frames side by side
  rm -rf "$work/out-batch"
  local start
  start=$(date +%s%N)
  "${demo[@]}" --output-dir "$work/out-batch" "$work/in" "${settings[@]}" --quiet >/dev/null
  seconds "$start"
}
cluster_once() {  # the job, from spark-submit's start to its end
  local round=$1
  rm -rf "$work/out-spark"
  local start
  start=$(date +%s%N)
  cluster_submit "bench$round" "$app" tessaly.mattegen.examples.spark.FillFrames --jars "$jar" \
    -- --input "$work/in" --output "$work/out-spark" "${settings[@]}" --report "$work/report$round.tsv"
  local pid_var=bench${round}_pid
  wait "${!pid_var}"
  seconds "$start"
}

cluster_start 2 2 2g
echo "$frames frames of 1920x1080, radius ${settings[*]#--radius }, on CPUs $cpus ($(nproc) cores); load $(cut -d' ' -f1-3 /proc/loadavg)"
loop=() batch=() spark=()
for ((r = 1; r <= rounds; r++)); do
  loop+=("$(loop_once)")
  batch+=("$(batch_once)")
  spark+=("$(cluster_once "$r")")
  echo "round $r: demo per frame ${loop[-1]} s, demo batch ${batch[-1]} s, cluster ${spark[-1]} s"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m_loop=$(median "${loop[@]}") m_batch=$(median "${batch[@]}") m_spark=$(median "${spark[@]}")
echo
echo "| run | median s | frames/s | against the cluster |"
echo "|---|---:|---:|---:|"
for row in "demo, one JVM per frame:$m_loop" "demo, one JVM for all:$m_batch" "Spark job, 2 workers x 2 cores:$m_spark"; do
  label=${row%:*} value=${row##*:}
  awk -v l="$label" -v v="$value" -v f="$frames" -v s="$m_spark" \
    'BEGIN { printf "| %s | %.2f | %.1f | %.2f |\n", l, v, f / v, v / s }'
done
echo
echo "Where the cluster's time goes (last round; per frame, medians, ms; slots = 4):"
report=$work/report$rounds.tsv
for step in read decode fill encode write; do
  col=$(head -n 1 "$report" | tr '\t' '\n' | grep -n "^${step}_ns$" | cut -d: -f1)
  tail -n +2 "$report" | cut -f"$col" | sort -g | awk -v s="$step" '{ v[NR] = $1; t += $1 }
    END { printf "  %-7s median %7.1f  total %7.0f\n", s, v[int((NR + 1) / 2)] / 1e6, t / 1e6 }'
done
awk -F'\t' 'NR > 1 { busy += $8 + $9 + $10 + $11 + $12 } END { printf "  busy in tasks: %.2f s of slot time\n", busy / 1e9 }' "$report"
grep -h 'filled .* frames' "$CLUSTER_DIR/bench$rounds.log" | sed 's/^/  job: /'
