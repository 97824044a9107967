#!/usr/bin/env bash
# How the jar's loader shares a temporary directory with other JVMs.
#   sharing: several JVMs load the jar at the same moment and all work; a JVM
#     killed with the library in use leaves its directory behind, and the next
#     load removes it but not the directory of a JVM still running, nor one of
#     another user; nothing is left once all have exited.
#   noexec: with the temporary directory mounted noexec the load fails with a
#     message that names the property for another directory, and works with it.
#     (Needs a private mount namespace; exit 77 skips when there is none.)
# Usage: native_extraction_test.sh sharing|noexec JAVA MATTEGEN_JAR TESTS_JAR
set -euo pipefail
mode=$1
java=$2
work=$(mktemp -d)
holders=()
cleanup() {
  for pid in "${holders[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  umount "$work/noexec" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$3" "$work/mattegen.jar"
cp "$4" "$work/tests.jar"
cd "$work"
mkdir tmp
fail() { echo "FAILED: $*"; exit 1; }
jvm=("$java" -Xcheck:jni -XX:-UsePerfData -Djava.library.path= -cp mattegen.jar:tests.jar)

# Starts a JVM that loads the library and keeps it until its input closes;
# prints its pid and waits until the library is loaded.
start_holder() {
  local name=$1
  mkfifo "$name.in"
  "${jvm[@]}" -Djava.io.tmpdir="$work/tmp" tessaly.mattegen.testing.LoadAndWait <"$name.in" >"$name.out" 2>&1 &
  local pid=$!
  exec {fd}>"$name.in"
  eval "${name}_fd=$fd"
  holders+=("$pid")
  for _ in $(seq 300); do
    grep -q '^loaded ' "$name.out" 2>/dev/null && { eval "${name}_pid=$pid"; return 0; }
    kill -0 "$pid" 2>/dev/null || { cat "$name.out"; fail "$name did not load the library"; }
    sleep 0.1
  done
  fail "$name did not load the library in time"
}
directory_of() { sed -n 's/^loaded //p' "$1.out" | xargs dirname; }

case $mode in
sharing)
  pids=()
  for i in 1 2 3 4; do
    "${jvm[@]}" -Djava.io.tmpdir="$work/tmp" tessaly.mattegen.testing.BundledLibraryCheck >"check$i.out" 2>&1 &
    pids+=($!)
  done
  for i in 1 2 3 4; do
    wait "${pids[$((i - 1))]}" || { cat "check$i.out"; fail "JVM $i of 4 started at once failed"; }
  done
  [[ -z $(find tmp -mindepth 1) ]] || fail "left behind by JVMs that exited: $(find tmp -mindepth 1)"

  start_holder killed
  killed_dir=$(directory_of killed)
  kill -9 "$killed_pid"
  wait "$killed_pid" 2>/dev/null || true
  [[ -f $killed_dir/lock ]] || fail "the killed JVM's directory $killed_dir should still be there"
  start_holder running
  running_dir=$(directory_of running)
  if [[ $(id -u) -eq 0 ]]; then
    others=tmp/mattegen-native-1-of-another-user
    mkdir -m 700 "$others"
    touch "$others/lock" "$others/libmattegen_atistream.so"
    chown -R nobody "$others"
  fi
  # The running holder cleaned before the kill was done, or saw the lock
  # still held; a load now must find the killed JVM's directory abandoned.
  "${jvm[@]}" -Djava.io.tmpdir="$work/tmp" tessaly.mattegen.testing.BundledLibraryCheck >after.out 2>&1 \
    || { cat after.out; fail "a load after the kill failed"; }
  [[ ! -e $killed_dir ]] || fail "the killed JVM's directory $killed_dir was not removed"
  [[ -f $running_dir/lock ]] || fail "the running JVM's directory $running_dir was removed"
  if [[ $(id -u) -eq 0 ]]; then
    [[ -f $others/libmattegen_atistream.so ]] || fail "another user's directory was touched"
    rm -rf "$others"
  fi
  eval "exec ${running_fd}>&-"
  wait "$running_pid" || { cat running.out; fail "the running JVM failed"; }
  [[ -z $(find tmp -mindepth 1) ]] || fail "left behind at the end: $(find tmp -mindepth 1)"
  echo "ok: 4 JVMs at once; a killed JVM's leftover removed, a live one's and another user's kept"
  ;;
noexec)
  if [[ -z ${MATTEGEN_IN_PRIVATE_MOUNTS:-} ]]; then
    unshare_args=(-m)
    [[ $(id -u) -eq 0 ]] || unshare_args=(-r -m)
    if ! unshare "${unshare_args[@]}" true 2>/dev/null; then
      echo "skipped: no private mount namespace here (unshare ${unshare_args[*]} fails), so no noexec directory to test with"
      exit 77
    fi
    MATTEGEN_IN_PRIVATE_MOUNTS=1 exec unshare "${unshare_args[@]}" bash "$0" "$@"
  fi
  mkdir noexec exec
  mount -t tmpfs -o noexec,size=256m tmpfs noexec || { echo "skipped: cannot mount a noexec tmpfs"; exit 77; }
  "${jvm[@]}" tessaly.mattegen.tools.BlurDemo --generate-sample sample.png --size 40x40
  status=0
  "${jvm[@]}" -Djava.io.tmpdir="$work/noexec" tessaly.mattegen.tools.BlurDemo sample.png out.png 2>err.txt || status=$?
  cat err.txt
  [[ $status -eq 1 ]] || fail "expected exit 1 with a noexec temporary directory, got $status"
  for fragment in "noexec" "-Dtessaly.mattegen.native.extractDir=" "extracted under $work/noexec"; do
    grep -qF -- "$fragment" err.txt || fail "'$fragment' missing from the error"
  done
  [[ -z $(find noexec -mindepth 1) ]] || fail "the failed load left $(find noexec -mindepth 1)"
  "${jvm[@]}" -Djava.io.tmpdir="$work/noexec" -Dtessaly.mattegen.native.extractDir="$work/exec" \
    tessaly.mattegen.tools.BlurDemo sample.png out.png || fail "the load from the named directory failed"
  [[ -s out.png ]] || fail "no output from the named directory's library"
  echo "ok: the noexec error names the property, and the named directory works"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
