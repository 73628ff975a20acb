#!/usr/bin/env python3
"""Writes CONTRIBUTING.md's list of pairs from one run of the benchmarks.

Every side-by-side comparison (bench/sidebyside.h: the counters ratio,
ratio_lo and ratio_hi) that the run reports becomes one row, in the order the
program runs them; the line above the table says when, on how many cores and
at what load the run was taken. The table sits between the markers
"<!-- pairs: begin -->" and "<!-- pairs: end -->"; nothing else in the file
changes.

    tools/bench/pairs_table.py                   # runs build/bench/benchmarks --benchmark_filter=Vs
    tools/bench/pairs_table.py --json run.json   # a run saved with --benchmark_out=run.json

Comparisons that draw need a display: run the script under xvfb-run (the
run inherits DISPLAY). A comparison that ends with an error (the two sides
disagree) stops the script: a table is written only from a clean run.
"""
import argparse
import json
import os
import subprocess
import sys
import time

BEGIN = "<!-- pairs: begin -->"
END = "<!-- pairs: end -->"


def run_benchmarks(program, filt):
    out = subprocess.run([program, "--benchmark_filter=" + filt, "--benchmark_format=json"],
                         check=True, stdout=subprocess.PIPE, text=True)
    return json.loads(out.stdout)


def rows(run):
    table = []
    for b in run.get("benchmarks", []):
        if b.get("error_occurred"):
            sys.exit("pairs_table: %s ended with an error: %s" % (b["name"], b.get("error_message", "")))
        if "ratio" not in b:
            continue
        name = b.get("run_name", b["name"])
        # A benchmark run for a fixed number of iterations carries it in its name.
        name = name.split("/iterations:")[0]
        lo, hi = b.get("ratio_lo"), b.get("ratio_hi")
        spread = "%.2f-%.2f" % (lo, hi) if lo is not None and hi is not None else "-"
        table.append("| `%s` | %.2f | %s |" % (name, b["ratio"], spread))
    return table


def describe(run):
    ctx = run.get("context", {})
    when = ctx.get("date", time.strftime("%Y-%m-%d"))[:10]
    cores = ctx.get("num_cpus", os.cpu_count())
    load = ctx.get("load_avg") or list(os.getloadavg())
    load_text = ", ".join("%.1f" % x for x in load[:3])
    return ("Taken on %s on %s cores at a load of %s (1, 5 and 15 minute averages), by "
            "`tools/bench/pairs_table.py`." % (when, cores, load_text))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--json", help="a saved run (--benchmark_out) instead of a new one")
    p.add_argument("--benchmarks", default="build/bench/benchmarks", help="the benchmark program")
    p.add_argument("--filter", default="Vs", help="the benchmark filter of the run")
    p.add_argument("--contributing", default="CONTRIBUTING.md", help="the file to write the table into")
    args = p.parse_args()
    if args.json:
        with open(args.json) as f:
            run = json.load(f)
    else:
        run = run_benchmarks(args.benchmarks, args.filter)
    table = rows(run)
    if not table:
        sys.exit("pairs_table: the run holds no comparison")
    with open(args.contributing) as f:
        text = f.read()
    a, b = text.find(BEGIN), text.find(END)
    if a < 0 or b < a:
        sys.exit("pairs_table: %s has no %s ... %s" % (args.contributing, BEGIN, END))
    block = "\n".join([BEGIN, describe(run), "", "| pair | ratio | spread |", "|---|---|---|"] + table + [END])
    with open(args.contributing, "w") as f:
        f.write(text[:a] + block + text[b + len(END):])
    print("pairs_table: %d pairs written to %s" % (len(table), args.contributing))


if __name__ == "__main__":
    main()
