#!/usr/bin/env bash
# The Spark example as a real job on a real cluster: a standalone master and two
# workers (2 cores each) as JVMs of their own on 127.0.0.1, from Spark jars that
# Maven resolves, and the job submitted with mattegen.jar shipped to the
# executors. Every output must be byte for byte what `java -jar mattegen.jar`
# writes for the same input and settings.
#   1. cpu backend, default fill colour, a region: frames filled in two executor
#      processes, two task threads at once in one of them, the library extracted
#      once per executor JVM and nothing of it left when the executors exit;
#   2. -Dbrook.backend=cal in the executors' JVM options, a fixed fill colour, the
#      whole image, and a temporary directory that cannot hold the library (a
#      noexec tmpfs where the test may mount one in a private mount namespace,
#      else a directory that does not exist): the extraction directory property
#      given beside it is used, and the passes ran as compiled native code; one
#      frame is not a PNG: the job names it, writes the others and exits 1;
#   3. a worker and its executor killed while the job is under way: Spark runs
#      the lost tasks again on the other worker and no output is partial;
#   4. the same job again over the same output directory, with the job's own
#      --backend cal: the same bytes.
# Usage: spark_cluster_test.sh MVN JAVA MATTEGEN_JAR MATTEGEN_POM EXAMPLE_DIR SPARK_HOME_POM_DIR REPOSITORY
set -euo pipefail
# As root, the whole test runs in a mount namespace of its own, where it can
# mount a noexec temporary directory for the executors of job 2.
if [[ -z ${MATTEGEN_IN_PRIVATE_MOUNTS:-} && $(id -u) -eq 0 ]] && unshare -m true 2>/dev/null; then
  MATTEGEN_IN_PRIVATE_MOUNTS=1 exec unshare -m bash "$0" "$@"
fi
mvn=$1
JAVA=$2
jar=$(realpath "$3") pom=$(realpath "$4") example=$(realpath "$5") spark_home_pom=$(realpath "$6")
repository=$(realpath -m "$7")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/maven_central.sh"
require_maven_central "$JAVA"
work=$(mktemp -d)
CLUSTER_DIR=$work/cluster
mkdir -p "$CLUSTER_DIR"
# shellcheck source=spark_cluster.sh
source "$here/spark_cluster.sh"
show_logs() {
  for log in "$CLUSTER_DIR"/*.log; do
    echo "---- $(basename "$log") (last lines)"
    grep -vE ' INFO ' "$log" | tail -n 15 || true
  done
}
finish() {
  local code=$?
  cluster_stop
  umount "$work/noexec" 2>/dev/null || true
  [[ $code -eq 0 ]] || show_logs
  rm -rf "$work"
  exit "$code"
}
trap finish EXIT
fail() { echo "FAILED: $*"; exit 1; }
# (Maven itself on the quick compiler: a build of this size spends less processor time so.)
export MAVEN_OPTS="-Dmaven.repo.local=$repository -XX:TieredStopAtLevel=1 -XX:+UseSerialGC"

# The job, built as its users build it, and a SPARK_HOME of the same Spark.
cluster_build_job "$mvn" "$jar" "$pom" "$example" "$spark_home_pom" "$work" || exit 1
app=$CLUSTER_APP

# The demo, as a command that xargs can run four at a time.
printf '#!/bin/sh\nexec "%s" %s -Djava.awt.headless=true -Djava.library.path= -jar "%s" "$@" >/dev/null\n' \
  "$JAVA" "$CLUSTER_SERVICE_OPTIONS" "$jar" >"$work/demo"
chmod +x "$work/demo"
# make_frames DIR SIZE...: keyed samples of these sizes, frame_0000.png on.
make_frames() {
  local dir=$1 i=0
  shift
  mkdir -p "$dir"
  for size in "$@"; do
    printf -- '--generate-sample %s/frame_%04d.png --size %s\n' "$dir" "$i" "$size"
    i=$((i + 1))
  done | xargs -P 4 -L 1 "$work/demo" || fail "the demo could not make the frames of $dir"
}
# expect DIR OUT SETTINGS...: what the demo writes for every frame of DIR, in
# one run of it (whose outputs are those of one run per frame, byte for byte).
expect() {
  local dir=$1 out=$2
  shift 2
  "$work/demo" --output-dir "$out" "$dir" "$@" --quiet || fail "the demo failed on the frames of $dir"
}
# same_outputs EXPECTED OUT: byte-identical files, and nothing else.
same_outputs() {
  [[ $(ls -A "$2") == "$(ls -A "$1")" ]] || fail "$2 holds [$(ls -A "$2" | tr '\n' ' ')], expected [$(ls -A "$1" | tr '\n' ' ')]"
  for f in "$1"/*; do cmp -s "$f" "$2/$(basename "$f")" || fail "$2/$(basename "$f") differs from the demo's output"; done
}
# column REPORT NAME: one column of a job's report, without its header.
column() { awk -F'\t' -v name="$2" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) c = i; next } { print $c }' "$1"; }
# executors_gone DIR: waits until the executors that extracted the library
# into DIR have exited and taken their copies with them.
executors_gone() {
  for _ in $(seq 300); do
    [[ -z $(find "$1" -mindepth 1 -maxdepth 1 2>/dev/null) ]] && return 0
    sleep 0.1
  done
  fail "left behind in $1 after the executors exited: $(find "$1" -mindepth 1 | tr '\n' ' ')"
}
# once_per_executor REPORT DIR: at least two executor processes, each of which
# loaded the library once, from a directory of its own under DIR.
once_per_executor() {
  local processes
  processes=$(column "$1" pid | sort -u | wc -l)
  [[ $processes -ge 2 ]] || fail "$1: the frames were filled in $processes executor process(es), not two or more"
  local libraries
  libraries=$(paste <(column "$1" pid) <(column "$1" library) | sort -u)
  [[ $(cut -f1 <<<"$libraries" | uniq -d) == "" ]] || fail "$1: an executor loaded the library from two places: $libraries"
  while IFS=$'\t' read -r pid library; do
    [[ $library == "$2"/mattegen-native-"$pid"-*/libmattegen_atistream.so ]] \
      || fail "$1: executor process $pid loaded $library, not a copy of its own under $2"
  done <<<"$libraries"
}
# concurrent_tasks REPORT: two frames of different task threads overlapped in time in one executor.
concurrent_tasks() {
  paste <(column "$1" pid) <(column "$1" start_ns) <(column "$1" end_ns) <(column "$1" thread) | sort -k1,1n -k2,2n \
    | awk -F'\t' '$1 == pid && $2 < end && $4 != thread { found = 1 }
                  $1 != pid || $3 > end { pid = $1; end = $3; thread = $4 }
                  END { exit !found }' \
    || fail "$1: no executor ran two task threads at once"
}

sizes_small=(320x240 352x288 400x300 480x270 512x384 640x360 333x250 720x480 368x240 500x500 640x480 800x450)
sizes_large=()
for i in $(seq 0 15); do sizes_large+=("$((1920 - 4 * i))x$((1080 - 2 * i))"); done
settings_a=(--radius 9 --mix 850 --region 8,16,230,310)
settings_b=(--radius 12 --fill 00336699)
make_frames "$work/small" "${sizes_small[@]}"
make_frames "$work/large" "${sizes_large[@]}"
expect "$work/small" "$work/expected-a" "${settings_a[@]}"
expect "$work/small" "$work/expected-b" "${settings_b[@]}"
expect "$work/large" "$work/expected-large" "${settings_a[@]}"

cluster_start 2 2 1g
class=tessaly.mattegen.examples.spark.FillFrames

echo "1. cpu backend, default fill colour, a region"
mkdir -p "$work/exec-tmp"
cluster_submit run1 "$app" "$class" --jars "$jar" \
  --conf "spark.executor.extraJavaOptions=-Xcheck:jni $CLUSTER_SERVICE_OPTIONS -Djava.io.tmpdir=$work/exec-tmp" \
  -- --input "$work/small" --output "$work/out1" "${settings_a[@]}" --report "$work/report1.tsv"
wait "$run1_pid" || fail "job 1 failed"
same_outputs "$work/expected-a" "$work/out1"
once_per_executor "$work/report1.tsv" "$work/exec-tmp"
concurrent_tasks "$work/report1.tsv"
[[ $(column "$work/report1.tsv" runtime | sort -u) == "backend cpu" ]] || fail "job 1 did not run on the cpu backend"
[[ -z $(column "$work/report1.tsv" ran | sort -u) ]] || fail "job 1 ran pass programs on the cpu backend"
executors_gone "$work/exec-tmp"

# A frame that cannot be decoded, among the others: named, and the rest written.
echo "not a PNG" >"$work/small/frame_0099.png"
unusable_tmp=$work/no-such-directory unusable="a temporary directory that does not exist"
if [[ -n ${MATTEGEN_IN_PRIVATE_MOUNTS:-} ]] && mkdir "$work/noexec" \
  && mount -t tmpfs -o noexec,size=64m tmpfs "$work/noexec" 2>/dev/null; then
  unusable_tmp=$work/noexec unusable="a noexec temporary directory"
fi
echo "2. -Dbrook.backend=cal, a fixed fill colour, $unusable and the extraction directory property"
mkdir -p "$work/extract"
cluster_submit run2 "$app" "$class" --jars "$jar" \
  --conf "spark.executor.extraJavaOptions=-Xcheck:jni $CLUSTER_SERVICE_OPTIONS -Dbrook.backend=cal -Djava.io.tmpdir=$unusable_tmp -Dtessaly.mattegen.native.extractDir=$work/extract" \
  -- --input "$work/small/frame_%04d.png" --output "$work/out2" "${settings_b[@]}" --report "$work/report2.tsv"
status=0
wait "$run2_pid" || status=$?
[[ $status -eq 1 ]] || fail "job 2, with a frame that is not a PNG, exited with $status, not 1"
grep -q 'FillFrames: frame_0099.png was not filled: .*not an image' "$CLUSTER_DIR/run2.log" \
  || fail "job 2 did not name the frame that is not a PNG"
same_outputs "$work/expected-b" "$work/out2"
sed -i '/^frame_0099.png\t/d' "$work/report2.tsv"
once_per_executor "$work/report2.tsv" "$work/extract"
column "$work/report2.tsv" runtime | grep -qv '^backend cal' && fail "job 2 was not set to the cal backend everywhere"
column "$work/report2.tsv" ran | grep -qv 'pass0 on compiled native code ([0-9]* runs\{0,1\}); .*pass0 on compiled native code' \
  && fail "job 2's passes did not all run as compiled native code: $(column "$work/report2.tsv" ran | sort -u)"
executors_gone "$work/extract"

echo "3. a worker killed while the job is under way"
cluster_submit run3 "$app" "$class" --jars "$jar" \
  --conf "spark.executor.extraJavaOptions=-Xcheck:jni $CLUSTER_SERVICE_OPTIONS -Djava.io.tmpdir=$work/exec-tmp" \
  -- --input "$work/large" --output "$work/out3" "${settings_a[@]}" --report "$work/report3.tsv"
done_at_kill=0
for _ in $(seq 3000); do
  done_at_kill=$( (find "$work/out3" -name 'frame_*.png' 2>/dev/null || true) | wc -l)
  [[ $done_at_kill -ge 1 ]] && break
  kill -0 "$run3_pid" 2>/dev/null || break
  sleep 0.02
done
kill -0 "$run3_pid" 2>/dev/null || fail "job 3 ended before a worker could be killed"
cluster_kill worker1
echo "   killed worker 1 and its executor with $done_at_kill of ${#sizes_large[@]} frames written"
[[ $done_at_kill -lt ${#sizes_large[@]} ]] || fail "job 3 had written every frame before the kill"
wait "$run3_pid" || fail "job 3 failed after losing a worker"
same_outputs "$work/expected-large" "$work/out3"
column "$work/report3.tsv" attempt | grep -qv '^0$' || fail "job 3 ran no task again after the kill"
grep -q 'Lost executor' "$CLUSTER_DIR/run3.log" || fail "job 3's driver did not see an executor lost"

echo "4. the same job again over the same output directory, on the worker left, with --backend cal"
cluster_submit run4 "$app" "$class" --jars "$jar" \
  --conf "spark.executor.extraJavaOptions=-Xcheck:jni $CLUSTER_SERVICE_OPTIONS -Djava.io.tmpdir=$work/exec-tmp" \
  -- --input "$work/large" --output "$work/out3" "${settings_a[@]}" --backend cal --report "$work/report4.tsv"
wait "$run4_pid" || fail "job 4 failed"
same_outputs "$work/expected-large" "$work/out3"
[[ $(column "$work/report4.tsv" runtime | sort -u) == "backend cal"* ]] || fail "job 4's --backend cal did not reach the executors"
[[ $(column "$work/report4.tsv" frame | wc -l) -eq ${#sizes_large[@]} ]] || fail "job 4 did not write every frame again"
# The executors ran with -Xcheck:jni; what it found is in their logs.
executor_logs=("$CLUSTER_DIR"/worker*/app-*/*/std*)
grep -q 'Spark Executor Command: .*-Xcheck:jni' "${executor_logs[@]}" || fail "no executor ran with -Xcheck:jni"
if grep -qE 'WARNING in native method|FATAL ERROR in native method|Warning: Calling other JNI functions' \
  "${executor_logs[@]}"; then
  grep -E -m 3 'in native method|Calling other JNI' "${executor_logs[@]}"
  fail "the JNI checks in an executor found a fault"
fi
echo "ok: the Spark job on a two-worker cluster"
