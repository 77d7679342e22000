#!/usr/bin/env python3
"""Runs every benchmark program of bench/ and prints one table: operation, baseline,
library, ratio. The baselines (raw GL calls, memcpy, an empty loop) are measured in the
same run as the library's operations. Google Benchmark's JSON of each program, and the
table, are written beside each other in <build>/bench/results/.

A benchmark names its baselines with the label "baseline=<name>[,<name>...]"
(state.SetLabel); the benchmarks written before that convention are paired in PAIRS below.
Ratio is library time over baseline time: below 1 the library is faster. A baseline may be
a peer library doing the same job (its name holds "Peer"). For threaded runs, time is wall
time per iteration of all threads together, so a ratio of 0.25 against one thread is a
speed-up of 4; the note gives the speed-up.

    scripts/bench-table.py [--build DIR] [--filter REGEX] [--repetitions N] [-- extra benchmark arguments]

Each benchmark runs N times (default 5) in random order and is reported by its median.
"""
import argparse
import json
import os
import re
import subprocess
import sys

# Operation -> baselines, by benchmark name (without arguments).
PAIRS = {
    "BM_LoggingSiteOff": ["BM_EmptyLoop"],
    "BM_Bind_StillBound": ["BM_Raw_glBindTexture"],
    "BM_SetFilter_Unchanged": ["BM_Raw_glTexParameteri_MinMag"],
    "BM_SetData_1080p_BGRA8": ["BM_Raw_glTexSubImage2D_1080p_BGRA8", "BM_Memcpy_1080p_BGRA8"],
    "BM_SetFloat4Unchanged": ["BM_RawUniform4fBaseline"],
    "BM_DumpTexture": ["BM_Raw_glReadPixels", "BM_Raw_memcpy"],
    "BM_SetRenderTarget_Unchanged": ["BM_Raw_glBindFramebuffer"],
    "BM_PooledTextureCycle": ["BM_RawTextureCycle", "BM_Peer_MovitTextureCycle"],
}
# Programs run once more on another Mesa driver, for the benchmarks matching the pattern:
# llvmpipe rasterises the contexts of one display one at a time, softpipe lets each
# context render on its own thread, so the threaded frame shows what the library allows
# where the driver does not hold threads back.
DRIVER_RUNS = [("threads_bench", "softpipe", "Frame")]
BASELINE_WORDS = re.compile(r"Raw|Baseline|Memcpy|memcpy|EmptyLoop|Peer|OneThread")
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def base_name(run_name):
    return run_name.split("/", 1)[0]


def arguments(run_name):
    """The run's arguments (/256/1080, /threads:4), without the options every run repeats."""
    parts = run_name.split("/")[1:]
    return "/".join(p for p in parts if not p.startswith("min_time") and p != "real_time")


def shown_name(run_name):
    # Drop the options every run repeats; keep real arguments such as threads:4.
    parts = [p for p in run_name.split("/") if not p.startswith("min_time") and p not in ("real_time",)]
    return "/".join(parts)


def format_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def format_ratio(ratio):
    return "%.2f" % ratio if ratio >= 0.01 else "%.2g" % ratio


def find_programs(bench_dir):
    programs = []
    for name in sorted(os.listdir(bench_dir)):
        path = os.path.join(bench_dir, name)
        if os.path.isfile(path) and os.access(path, os.X_OK) and name.endswith("_bench"):
            programs.append(path)
    return programs


def run_program(path, filter_regex, extra, repetitions, env=None):
    command = [path, "--benchmark_format=json"]
    if repetitions > 1:
        # Repetitions in random order, so that no operation or baseline always runs first (on a
        # cold cache and clock) and each pair is compared on medians.
        command += ["--benchmark_repetitions=%d" % repetitions, "--benchmark_enable_random_interleaving=true",
                    "--benchmark_report_aggregates_only=true"]
    if filter_regex:
        command.append("--benchmark_filter=" + filter_regex)
    command += extra
    print("running %s%s ..." % (os.path.basename(path), " on " + env["GALLIUM_DRIVER"] if env else ""),
          file=sys.stderr, flush=True)
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          env=dict(os.environ, **env) if env else None)
    if "Failed to match any benchmarks" in done.stdout + done.stderr:
        return {"benchmarks": []}
    if done.returncode != 0:
        tail = done.stderr.strip().splitlines()[-1:] or ["no output"]
        print("  %s failed (status %d): %s" % (os.path.basename(path), done.returncode, tail[0]),
              file=sys.stderr)
        return None
    try:
        return json.loads(done.stdout)
    except json.JSONDecodeError:
        print("  %s wrote no JSON" % os.path.basename(path), file=sys.stderr)
        return None


def op_name(run_name):
    name = shown_name(run_name)
    return name[3:] if name.startswith("BM_") else name


def time_ns(b):
    return b["real_time"] * TO_NS[b.get("time_unit", "ns")]


def measured_runs(results):
    """One entry per benchmark run: the median of its repetitions where there were several."""
    runs = []
    for b in results.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") != "median":
                continue
            b = dict(b, name=b.get("run_name", b["name"]))
        runs.append(b)
    return runs


def rows_of(program, results):
    """Rows of (program, operation, baseline time, library time, ratio, notes)."""
    runs = measured_runs(results)
    by_base, by_run = {}, {}
    for b in runs:
        by_base.setdefault(base_name(b["name"]), b)
        by_run[(base_name(b["name"]), arguments(b["name"]))] = b
    rows = []
    for b in runs:
        name = base_name(b["name"])
        baselines = list(PAIRS.get(name, []))
        label = b.get("label", "")
        if label.startswith("baseline="):
            baselines = [n for n in label[len("baseline="):].split(",") if n]
        if not baselines and BASELINE_WORDS.search(name):
            continue  # a baseline; it appears beside its operation
        if b.get("error_occurred"):
            rows.append((program, op_name(b["name"]), "-", "-", "-", "error: " + b.get("error_message", "")))
            continue
        ns = time_ns(b)
        note = ""
        if label and not label.startswith("baseline="):
            note = label
        elif "fps" in b:
            note = "%.1f fps" % b["fps"]
        elif "bytes_per_second" in b:
            note = "%.2f GB/s" % (b["bytes_per_second"] / 1e9)
        if not baselines:
            rows.append((program, op_name(b["name"]), "-", format_time(ns), "-", note))
            continue
        for baseline_name in baselines:
            if "/" in baseline_name:
                # One run of a benchmark against another run of it ("BM_X/10"): how it grows.
                if baseline_name == shown_name(b["name"]):
                    continue
                base = by_run.get((base_name(baseline_name), arguments(baseline_name)))
            else:
                # The baseline run with the same arguments, else its first run.
                base = by_run.get((baseline_name, arguments(b["name"]))) or by_base.get(baseline_name)
            if not base or base.get("error_occurred"):
                rows.append((program, op_name(b["name"]), "-", format_time(ns), "-",
                             "baseline %s did not run" % baseline_name))
                continue
            base_ns = time_ns(base)
            notes = ["vs " + op_name(base["name"])]
            if "fps" in base and "fps" in b:
                notes.append("%.1f fps vs %.1f fps" % (b["fps"], base["fps"]))
            if b.get("threads", 1) != base.get("threads", 1) and ns > 0:
                notes.append("speed-up %.2f with %d threads" % (base_ns / ns, b.get("threads", 1)))
            if note and "fps" not in b:
                notes.append(note)
            rows.append((program, op_name(b["name"]), format_time(base_ns), format_time(ns),
                         format_ratio(ns / base_ns) if base_ns > 0 else "-", "; ".join(notes)))
    return rows


def table(rows):
    header = ("program", "operation", "baseline", "library", "ratio", "measured against")
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    lines = []
    for i, r in enumerate([header] + rows):
        lines.append("  ".join(str(c).ljust(widths[j]) for j, c in enumerate(r)).rstrip())
        if i == 0:
            lines.append("  ".join("-" * w for w in widths).rstrip())
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="build folder (default build)")
    parser.add_argument("--filter", default="", help="only benchmarks matching this regular expression")
    parser.add_argument("--repetitions", type=int, default=5,
                        help="repetitions of each benchmark, compared on medians (default 5)")
    parser.add_argument("extra", nargs="*", help="further arguments for every benchmark program")
    args = parser.parse_args()

    bench_dir = os.path.join(args.build, "bench")
    if not os.path.isdir(bench_dir):
        print("bench-table: no folder %s; build first (make build)" % bench_dir, file=sys.stderr)
        return 1
    programs = find_programs(bench_dir)
    if not programs:
        print("bench-table: no benchmark programs in %s" % bench_dir, file=sys.stderr)
        return 1
    out_dir = os.path.join(bench_dir, "results")
    os.makedirs(out_dir, exist_ok=True)

    runs = [(path, os.path.basename(path), args.filter, None) for path in programs]
    for program, driver, pattern in DRIVER_RUNS:
        path = os.path.join(bench_dir, program)
        if path in programs and (not args.filter or re.search(args.filter, "BM_Threads_" + pattern)):
            runs.append((path, "%s (%s)" % (program, driver), pattern, {"GALLIUM_DRIVER": driver}))
    rows, failed = [], []
    for path, program, filter_regex, env in runs:
        results = run_program(path, filter_regex, args.extra, args.repetitions, env)
        if results is None:
            failed.append(program)
            continue
        with open(os.path.join(out_dir, program.replace(" (", "-").rstrip(")") + ".json"), "w") as f:
            json.dump(results, f, indent=2)
        # Repetitions run in random order; list each program's operations by name.
        rows += sorted(rows_of(program, results), key=lambda r: (r[1], r[5]))

    text = table(rows) if rows else "(no benchmarks ran)"
    text += "\n\nratio = library time / baseline time, measured in the same run; below 1 the library is faster."
    print(text)
    with open(os.path.join(out_dir, "table.txt"), "w") as f:
        f.write(text + "\n")
    print("\nJSON and table in %s/" % out_dir)
    if failed:
        print("bench-table: failed: %s" % ", ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
