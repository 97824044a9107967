#!/usr/bin/env bash
# Whole calls on the CPU backend and on each engine of the "cal" backend, one
# process per engine (the runtime reads its settings once per process), with
# medians of repetitions. Usage: bench/cal_devices.sh BUILD_DIR [REPETITIONS]
set -euo pipefail
bench=$1/bench/cal_device_bench
repetitions=${2:-3}
run() {  # run LABEL ENV...
  echo "== $1"
  env "${@:2}" "$bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.3 2>/dev/null | grep -E "_median"
}
run "cpu backend" BROOK_BACKEND=cpu
run "cal, OpenCL device" BROOK_BACKEND=cal BROOK_CAL_DEVICE=opencl
run "cal, OpenCL device, element form" BROOK_BACKEND=cal BROOK_CAL_DEVICE=opencl BROOK_CAL_KERNEL_FORM=element
run "cal, compiled" BROOK_BACKEND=cal BROOK_CAL_DEVICE=compiled
run "cal, interpreter" BROOK_BACKEND=cal BROOK_CAL_DEVICE=interpreter
