#!/usr/bin/python3
"""Draws docs/thread_scaling.png from the JSON output of concurrent_calls_bench.

Usage: tools/plot_thread_scaling.py RESULTS.json [OUTPUT.png]

Calls per second of all calling threads together, relative to one thread,
against the number of threads, one line per image size and backend. Every
point is the median of the run's repetitions.
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def load(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    medians = [r for r in runs if r.get("aggregate_name") == "median"] or [
        r for r in runs if r.get("run_type", "iteration") == "iteration"]
    lines = {}
    for r in medians:
        # BM_CpuCallsFromThreads/256/256/real_time/threads:4
        parts = r["run_name"].split("/")
        backend = "cal" if parts[0].startswith("BM_Cal") else "cpu"
        size = f"{parts[1]}x{parts[2]}"
        threads = int(parts[-1].split(":")[1])
        lines.setdefault((backend, size), {})[threads] = r["items_per_second"]
    return lines


def main():
    lines = load(sys.argv[1])
    output = sys.argv[2] if len(sys.argv) > 2 else "docs/thread_scaling.png"
    fig, ax = plt.subplots(figsize=(7, 4.5))
    top = 1
    for (backend, size), points in sorted(lines.items()):
        threads = sorted(points)
        scaling = [points[t] / points[threads[0]] for t in threads]
        top = max(top, threads[-1])
        ax.plot(threads, scaling, marker="o", linestyle="--" if backend == "cal" else "-",
                label=f"{size} ({backend})")
    ax.plot([1, top], [1, top], color="grey", linewidth=0.8, label="one call per thread, no loss")
    ax.set_xlabel("calling threads")
    ax.set_ylabel("calls per second / one thread's")
    ax.set_title("Blur calls from several threads at once, radius 10")
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(output, dpi=110)


if __name__ == "__main__":
    main()
