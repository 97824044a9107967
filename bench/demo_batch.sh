#!/usr/bin/env bash
# A shot through the demo: one batch run (--output-dir) against a shell loop of
# single runs over the same frames, interleaved in rounds on the same machine,
# with the frames per second of each and their ratio. Both write the same bytes.
# Usage: bench/demo_batch.sh [FRAMES] [WxH] [ROUNDS] [JOBS]
# (defaults 50 frames of 640x480, 3 rounds, --jobs of the demo's default).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
demo=$here/../tools/mattegen-demo
frames=${1:-50}
size=${2:-640x480}
rounds=${3:-3}
jobs=(); [[ -n "${4:-}" ]] && jobs=(--jobs "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/shot"
"$demo" --generate-sample "$work/shot/frame_0001.png" --size "$size" --quiet
for i in $(seq 2 "$frames"); do
  cp "$work/shot/frame_0001.png" "$work/shot/$(printf 'frame_%04d.png' "$i")"
done
seconds() { date +%s.%N; }
echo "$frames frames of $size, radius 12, $(nproc) cores"
for round in $(seq 1 "$rounds"); do
  rm -rf "$work/batch" "$work/loop"
  mkdir "$work/loop"
  start=$(seconds)
  "$demo" --output-dir "$work/batch" "$work/shot" --radius 12 --quiet "${jobs[@]}"
  batch=$(awk -v a="$(seconds)" -v b="$start" 'BEGIN { print a - b }')
  start=$(seconds)
  for f in "$work"/shot/*.png; do
    "$demo" "$f" "$work/loop/$(basename "$f")" --radius 12 --quiet
  done
  loop=$(awk -v a="$(seconds)" -v b="$start" 'BEGIN { print a - b }')
  diff -r "$work/batch" "$work/loop" >/dev/null || { echo "FAILED: the batch and the loop wrote different bytes"; exit 1; }
  awk -v r="$round" -v n="$frames" -v b="$batch" -v l="$loop" 'BEGIN {
    printf "round %d: batch %.2f s (%.1f frames/s), loop of single runs %.2f s (%.1f frames/s), batch %.1fx faster\n",
      r, b, n / b, l, n / l, l / b }'
done
