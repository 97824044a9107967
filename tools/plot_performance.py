#!/usr/bin/python3
"""Draws docs/performance.png from the JSON output of blur_peers_bench.

Usage: tools/plot_performance.py RESULTS.json [OUTPUT.png]

Left: time of one call against the radius on a 3840x2160 frame (whole
pool). Right: time against the pixel count at radius 10. Every series comes
from the same run of the benchmark binary.
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

UNIT = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    # With repetitions, each case is drawn at its median.
    medians = [r for r in runs if r.get("run_type") == "aggregate" and r.get("aggregate_name") == "median"]
    out = []
    for r in medians or runs:
        if (not medians and r.get("run_type", "iteration") != "iteration") or "error_occurred" in r:
            continue
        parts = r["run_name"].split("/") if medians else r["name"].split("/")
        out.append({
            "family": parts[0],
            "args": [int(p) for p in parts[1:] if p.lstrip("-").isdigit()],
            "ms": r["real_time"] * UNIT[r.get("time_unit", "ns")],
            "radius": r.get("radius"),
            "pixels": r.get("pixels"),
        })
    return out


def series(runs, families, key, threads_arg=None):
    points = {}
    for r in runs:
        if r["family"] not in families:
            continue
        if threads_arg is not None and (len(r["args"]) < 2 or r["args"][threads_arg] != 0):
            continue
        if r["pixels"] is not None and key == "radius" and r["pixels"] != 3840 * 2160:
            continue
        points[r[key]] = r["ms"]
    xs = sorted(points)
    return xs, [points[x] for x in xs]


def main():
    path = sys.argv[1]
    output = sys.argv[2] if len(sys.argv) > 2 else "docs/performance.png"
    runs = load(path)
    fig, (left, right) = plt.subplots(1, 2, figsize=(12, 6))

    for label, families, style in [
        ("ours (CPU backend), whole call, scattered keying", {"BM_Ours", "BM_OursRadiusSweep"}, "o-"),
        ("ours, without host preparation", {"BM_OursPipeline"}, "^-"),
        ("ours, frame keyed as one disc", {"BM_OursDisc"}, "v-"),
        ('ours, "cal" backend (compiled pass programs)', {"BM_OursCal"}, "P-"),
        ("OpenCV GaussianBlur", {"BM_OpenCvGaussianBlur", "BM_OpenCvGaussianBlurRadiusSweep"}, "s--"),
        ("OpenCV sepFilter2D", {"BM_OpenCvSepFilter2D"}, "d:"),
    ]:
        xs, ys = series(runs, families, "radius", threads_arg=1)
        if xs:
            left.plot(xs, ys, style, label=label)
    xs, ys = series(runs, {"BM_Literal"}, "radius")
    if xs:
        left.plot(xs, ys, "x-", label="literal transcription (1 thread)")
    bound = [r["ms"] for r in runs if r["family"] == "BM_MemoryBound" and r["args"][1] == 0]
    if bound:
        left.axhline(bound[0], color="grey", linewidth=1, label="memory bound (5 image copies)")
    left.set_xlabel("radius")
    left.set_ylabel("ms per call, 3840x2160")
    left.set_yscale("log")
    left.set_title("time against radius (all threads)")
    left.grid(True, which="both", alpha=0.3)
    left.legend(fontsize=8, loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=2)

    for label, family, style in [
        ("ours (CPU backend)", "BM_OursPixels", "o-"),
        ('ours, "cal" backend', "BM_OursCalPixels", "P-"),
        ("OpenCV GaussianBlur", "BM_OpenCvGaussianBlurPixels", "s--"),
    ]:
        xs, ys = series(runs, {family}, "pixels")
        if xs:
            right.plot([x / 1e6 for x in xs], ys, style, label=label)
    # Both axes logarithmic: the backends differ eightfold, and a cost
    # linear in pixels shows as a line of slope one.
    right.set_xscale("log")
    right.set_yscale("log")
    right.set_xlabel("megapixels")
    right.set_ylabel("ms per call, radius 10")
    right.set_title("time against pixel count (all threads)")
    right.grid(True, which="both", alpha=0.3)
    right.legend(fontsize=8, loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=2)

    fig.tight_layout()
    fig.savefig(output, dpi=110)
    print("wrote", output)


if __name__ == "__main__":
    main()
