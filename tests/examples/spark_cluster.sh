# A Spark standalone cluster on 127.0.0.1, for the cluster test and the
# throughput benchmark: a master and workers as JVMs of their own, started from
# a SPARK_HOME whose jars/ came from Maven Central, and jobs submitted to it as
# spark-submit does. Sourced; the caller sets SPARK_HOME, JAVA and CLUSTER_DIR
# and calls cluster_stop on every way out (each process runs in a process group
# of its own, so that stopping a worker stops the executors it started).

export SPARK_LOCAL_IP=127.0.0.1
# What a distribution's scripts set for its launcher, which workers use to build
# executors' command lines.
export SPARK_SCALA_VERSION=2.12
cluster_pids=()

# cluster_build_job MVN JAR POM EXAMPLE_DIR SPARK_HOME_POM_DIR DIR: installs
# mattegen.jar into the Maven repository that MAVEN_OPTS names, builds the
# Spark example in DIR/app as its users build it, and makes DIR/spark-home of
# the same Spark's jars. Sets CLUSTER_APP (the job's jar) and exports SPARK_HOME.
cluster_build_job() {
  local mvn=$1 jar=$2 pom=$3 example=$4 spark_home_pom=$5 dir=$6
  local mvn_quiet=("$mvn" -B -q --no-transfer-progress -Dstyle.color=never)
  "${mvn_quiet[@]}" install:install-file -Dfile="$jar" -DpomFile="$pom" \
    || { echo "FAILED: mattegen.jar could not be installed into the Maven repository"; return 1; }
  cp -r "$example" "$dir/app"
  (cd "$dir/app" && "${mvn_quiet[@]}" package) || { echo "FAILED: mvn package of the Spark example failed"; return 1; }
  CLUSTER_APP=$(ls "$dir"/app/target/mattegen-spark-fill-*.jar)
  local spark_version
  spark_version=$(sed -n 's:.*<spark.version>\(.*\)</spark.version>.*:\1:p' "$example/pom.xml")
  export SPARK_HOME=$dir/spark-home
  (cd "$spark_home_pom" && "${mvn_quiet[@]}" dependency:copy-dependencies -Dspark.version="$spark_version" \
    -DoutputDirectory="$SPARK_HOME/jars") || { echo "FAILED: Spark $spark_version did not resolve"; return 1; }
  echo "Spark $spark_version: $(ls "$SPARK_HOME/jars" | wc -l) jars"
}

# The JVM options Spark's own scripts give its JVMs on this Java; read once.
cluster_java_options() {
  if [[ -z ${CLUSTER_MODULE_OPTIONS:-} ]]; then
    CLUSTER_MODULE_OPTIONS=$("$JAVA" -cp "$SPARK_HOME/jars/*" "$(dirname "${BASH_SOURCE[0]}")/SparkModuleOptions.java") \
      || { echo "FAILED: cannot read Spark's JVM options"; return 1; }
  fi
}

# JVM options for the cluster's master, workers and driver, which mostly
# start up and coordinate: the quick compiler alone and one collector thread
# spend less processor time on them (the cluster test gives its executors and
# demo runs the same; the throughput benchmark's executors keep the defaults).
# No JVM option changes a pixel.
CLUSTER_SERVICE_OPTIONS="-XX:TieredStopAtLevel=1 -XX:+UseSerialGC -XX:-UsePerfData"

# cluster_spawn NAME CLASS ARGS...: starts a Spark JVM in a new process group,
# its output in $CLUSTER_DIR/NAME.log; its pid in ${NAME}_pid.
cluster_spawn() {
  local name=$1 class=$2
  shift 2
  # shellcheck disable=SC2046
  setsid "$JAVA" $CLUSTER_MODULE_OPTIONS $CLUSTER_SERVICE_OPTIONS -Xmx384m -cp "$SPARK_HOME/jars/*" "$class" "$@" \
    >"$CLUSTER_DIR/$name.log" 2>&1 </dev/null &
  local pid=$!
  disown "$pid"
  cluster_pids+=("$pid")
  printf -v "${name}_pid" %s "$pid"
}

# cluster_wait_for NAME PATTERN [SECONDS]: waits until NAME's log has a line matching PATTERN.
cluster_wait_for() {
  local name=$1 pattern=$2 seconds=${3:-120}
  local pid_var=${name}_pid
  for ((i = 0; i < seconds * 10; i++)); do
    grep -qE "$pattern" "$CLUSTER_DIR/$name.log" 2>/dev/null && return 0
    kill -0 "${!pid_var}" 2>/dev/null || { tail -n 30 "$CLUSTER_DIR/$name.log"; echo "FAILED: $name exited"; return 1; }
    sleep 0.1
  done
  tail -n 30 "$CLUSTER_DIR/$name.log"
  echo "FAILED: $name did not log /$pattern/ in $seconds s"
  return 1
}

# cluster_start WORKERS CORES MEMORY: a master and WORKERS workers; sets CLUSTER_URL.
cluster_start() {
  local workers=$1 cores=$2 memory=$3
  cluster_java_options || return 1
  mkdir -p "$CLUSTER_DIR/local"
  export SPARK_LOCAL_DIRS=$CLUSTER_DIR/local
  cluster_spawn master org.apache.spark.deploy.master.Master --host 127.0.0.1 --port 0 --webui-port 0
  cluster_wait_for master 'Starting Spark master at spark://' || return 1
  CLUSTER_URL=$(sed -n 's/.*Starting Spark master at \(spark:[^ ]*\).*/\1/p' "$CLUSTER_DIR/master.log" | head -n 1)
  for ((w = 1; w <= workers; w++)); do
    mkdir -p "$CLUSTER_DIR/worker$w"
    cluster_spawn "worker$w" org.apache.spark.deploy.worker.Worker --host 127.0.0.1 --port 0 --webui-port 0 \
      --cores "$cores" --memory "$memory" --work-dir "$CLUSTER_DIR/worker$w" "$CLUSTER_URL"
  done
  for ((w = 1; w <= workers; w++)); do
    cluster_wait_for "worker$w" 'Successfully registered with master' || return 1
  done
}

# cluster_submit NAME APP_JAR CLASS [SPARK OPTIONS...] -- [JOB ARGS...]: starts
# a job in client mode, as spark-submit does (the caller ships mattegen.jar with
# --jars); its output in $CLUSTER_DIR/NAME.log, its driver's pid in ${NAME}_pid:
# `wait` on it for the job's exit code.
cluster_submit() {
  local name=$1 app=$2 class=$3
  shift 3
  local spark=()
  while [[ $# -gt 0 && $1 != -- ]]; do spark+=("$1"); shift; done
  [[ ${1:-} == -- ]] && shift
  # shellcheck disable=SC2046
  setsid "$JAVA" $CLUSTER_MODULE_OPTIONS $CLUSTER_SERVICE_OPTIONS -Xmx512m -cp "$SPARK_HOME/jars/*" \
    org.apache.spark.deploy.SparkSubmit --master "$CLUSTER_URL" --deploy-mode client --class "$class" \
    --conf spark.ui.enabled=false --conf spark.executor.memory=512m "${spark[@]}" "$app" "$@" \
    >"$CLUSTER_DIR/$name.log" 2>&1 </dev/null &
  local pid=$!
  cluster_pids+=("$pid")
  printf -v "${name}_pid" %s "$pid"
}

# cluster_kill NAME: kills NAME's JVM and every process it started, at once.
cluster_kill() {
  local pid_var=${1}_pid
  kill -9 -- "-${!pid_var}" 2>/dev/null || true
}

cluster_stop() {
  for pid in "${cluster_pids[@]}"; do kill -9 -- "-$pid" 2>/dev/null || true; done
  cluster_pids=()
}
