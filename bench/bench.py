#!/usr/bin/env python3
"""Time echoreap on generated node trees against the copy-and-sync floor.

For every case a pristine tree is generated once (gen_node.py, cached by its
parameters). Each repetition then, outside the timing:
  copies the pristine tree to a run directory (from the second repetition
  on: puts back what the previous run changed) and syncs the disk,
and times, in alternating order:
  - the floor: `dd if=AREAS.BBS of=<copy> bs=1M conv=fsync` of the run
    directory's areas file (the copy is removed and the disk synced after);
  - the run: echoreap started in the run directory (as `cd node && echoreap`),
    its console sent to /dev/null; wall time and peak RSS (getrusage of the
    child through wait4);
  - the listing floor: `ls -1 NETMAIL` (sorted, C locale) of the run directory.
The tree left by the last repetition is checked against what a correct run
must produce (new areas file, backups, queue, storage, netmail numbers), from
the generator's manifest, not from echoreap's own output.

Medians, ratios and the issue's targets are printed and written as CSV and
as a Markdown table.
"""

import argparse
import datetime
import hashlib
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "gen_node.py")
MANIFEST = ".bench-manifest.json"

COMMON = dict(single=5000, queued=2000, due=2000, queue_extra=0, netmail=100)
# name, generator parameters, repetitions class ("big" or "small")
CASES = [
    ("lines-10k", dict(COMMON, lines=10_000), "small"),
    ("lines-100k", dict(COMMON, lines=100_000), "small"),
    ("lines-1M", dict(COMMON, lines=1_000_000), "big"),
    ("queue-100k", dict(COMMON, lines=1_000_000, queue_extra=96_000), "big"),
    ("netmail-50k", dict(COMMON, lines=10_000, netmail=50_000), "small"),
]


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def generate(tree, params, seed):
    manifest_path = os.path.join(tree, MANIFEST)
    want = dict(params, seed=seed)
    if os.path.exists(manifest_path):
        with open(manifest_path) as f:
            have = json.load(f)["params"]
        if all(have.get(k) == v for k, v in want.items()):
            return
    log("generating %s ..." % tree)
    cmd = [sys.executable, GEN, "--force", "--seed", str(seed)]
    for k, v in params.items():
        cmd += ["--" + k.replace("_", "-"), str(v)]
    subprocess.run(cmd + [tree], check=True)


def fresh_copy(pristine, run_dir):
    if os.path.exists(run_dir):
        shutil.rmtree(run_dir)
    subprocess.run(["cp", "-a", pristine, run_dir], check=True)
    os.sync()


def restore(pristine, run_dir):
    """Bring a run directory back to the pristine tree, cheaply.

    A run changes only the top-level files, the storage directories under
    MSGS and adds files to NETMAIL, so only those are put back: deleting and
    copying tens of thousands of netmail files for every repetition would
    cost far more than the benchmark itself.
    """
    for name in os.listdir(run_dir):
        path = os.path.join(run_dir, name)
        if name in ("MSGS", "NETMAIL") and os.path.isdir(path):
            continue
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    shutil.rmtree(os.path.join(run_dir, "MSGS"), ignore_errors=True)
    names = [n for n in os.listdir(pristine) if n != "NETMAIL"]
    subprocess.run(["cp", "-a"] + [os.path.join(pristine, n) for n in names] +
                   [run_dir], check=True)
    netmail = os.path.join(run_dir, "NETMAIL")
    keep = set(os.listdir(os.path.join(pristine, "NETMAIL")))
    have = set(os.listdir(netmail))
    for name in have - keep:
        os.remove(os.path.join(netmail, name))
    for name in keep - have:
        shutil.copy2(os.path.join(pristine, "NETMAIL", name), netmail)
    os.sync()


def timed(cmd, cwd=None, env=None):
    """Run cmd, return (seconds, exit status, peak RSS in KiB)."""
    with open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=devnull,
                                stderr=devnull)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    return elapsed, proc.returncode, usage.ru_maxrss


def time_floor(run_dir, work):
    copy = os.path.join(work, "floor.copy")
    sec, rc, _ = timed(["dd", "if=" + os.path.join(run_dir, "AREAS.BBS"),
                        "of=" + copy, "bs=1M", "conv=fsync", "status=none"])
    if rc != 0:
        sys.exit("dd failed with status %d" % rc)
    os.remove(copy)
    os.sync()
    return sec


def time_listing(run_dir):
    env = dict(os.environ, LC_ALL="C")
    sec, rc, _ = timed(["ls", "-1", os.path.join(run_dir, "NETMAIL")], env=env)
    if rc != 0:
        sys.exit("ls failed with status %d" % rc)
    return sec


def file_digest(path, transform=None):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        if transform is None:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        else:
            transform(f, h)
    return h.hexdigest()


def verify(pristine, run_dir, manifest, run_dates):
    """Return a list of problems with the tree a run left behind."""
    problems = []

    def check(cond, text):
        if not cond:
            problems.append(text)

    due = set(manifest["due_tags"])

    def expected_areas(f, h):
        # The first line stays as read; later lines lose tabs; due areas go.
        first = True
        for raw in f:
            if first:
                h.update(raw)
                first = False
                continue
            line = raw.replace(b"\t", b" ")
            words = line.split()
            if (len(words) >= 2 and line.lstrip(b" ").startswith(b"#") and
                    words[1].upper().decode() in due):
                continue
            h.update(line)

    areas = os.path.join(run_dir, "AREAS.BBS")
    check(os.path.exists(areas), "AREAS.BBS missing")
    if os.path.exists(areas):
        check(file_digest(areas) ==
              file_digest(os.path.join(pristine, "AREAS.BBS"), expected_areas),
              "new AREAS.BBS differs from the pristine file less the due areas")
    bak = os.path.join(run_dir, "AREAS.Bak")
    check(os.path.exists(bak) and file_digest(bak) ==
          file_digest(os.path.join(pristine, "AREAS.BBS")),
          "AREAS.Bak is not the old areas file")
    check(not os.path.exists(os.path.join(run_dir, "Echoreap.$$$")),
          "Echoreap.$$$ left behind")
    qbak = os.path.join(run_dir, "Echoreap.Bak")
    check(os.path.exists(qbak) and file_digest(qbak) ==
          file_digest(os.path.join(pristine, "Echoreap.Que")),
          "Echoreap.Bak is not the old queue file")
    que = os.path.join(run_dir, "Echoreap.Que")
    if os.path.exists(que):
        with open(que, "rb") as f:
            got = f.read()
        ok = False
        for d in run_dates:
            want = (b"; Format: <area name> <date marked inactive>\r\n;\r\n" +
                    b"".join(t.encode() + b" 12-31-2099\r\n"
                             for t in manifest["waiting_tags_queue_order"]) +
                    b"".join(t.encode() + b" " + d.encode() + b"\r\n"
                             for t in manifest["new_tags_file_order"]))
            ok = ok or got == want
        check(ok, "Echoreap.Que does not hold the waiting and the new areas")
    else:
        check(False, "Echoreap.Que missing")
    left = [d for d in manifest["due_dirs"]
            if os.path.exists(os.path.join(run_dir, "MSGS", d))]
    check(not left, "%d storage directories of due areas left" % len(left))
    before = set(os.listdir(os.path.join(pristine, "NETMAIL")))
    new = sorted(set(os.listdir(os.path.join(run_dir, "NETMAIL"))) - before)
    h = manifest["netmail_highest"]
    first = max(h + 1, 2)
    want = sorted("%d.msg" % n for n in
                  range(first, first + 1 + len(manifest["due_uplinks"])))
    check(new == want, "new netmail files %s, expected %s" % (new[:6], want))
    return problems


def machine_info(work):
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    mem = 0
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                mem = int(line.split()[1]) // 1024
    fs = subprocess.run(["df", "--output=fstype,source", work],
                        capture_output=True, text=True).stdout.split("\n")[1]
    return ("%s, %d CPUs, %d MiB RAM, Linux %s, work dir %s on %s" %
            (cpu, os.cpu_count(), mem, platform.release(), work,
             " ".join(fs.split())))


def median(values):
    return statistics.median(values) if values else float("nan")


def main(argv):
    p = argparse.ArgumentParser(description="echoreap scaling benchmark")
    p.add_argument("--echoreap", help="the binary to time")
    p.add_argument("--floor-only", action="store_true",
                   help="time only the dd and listing floors")
    p.add_argument("--work", default="/var/tmp/echoreap-bench")
    p.add_argument("--reps", type=int, default=5,
                   help="repetitions of the 1,000,000-line cases")
    p.add_argument("--reps-small", type=int, default=15,
                   help="repetitions of the smaller cases")
    p.add_argument("--seed", type=int, default=20261223)
    p.add_argument("--cases", default=",".join(c[0] for c in CASES))
    p.add_argument("--csv", default=os.path.join(HERE, "results.csv"))
    p.add_argument("--md", default=os.path.join(HERE, "results.md"))
    a = p.parse_args(argv)
    if not a.floor_only and not a.echoreap:
        p.error("--echoreap is required unless --floor-only")
    echoreap = os.path.abspath(a.echoreap) if a.echoreap else None
    wanted = a.cases.split(",")
    unknown = set(wanted) - {c[0] for c in CASES}
    if unknown:
        p.error("unknown cases: " + ", ".join(sorted(unknown)))
    os.makedirs(os.path.join(a.work, "trees"), exist_ok=True)
    work = os.path.abspath(a.work)

    rows = []
    for name, params, size in CASES:
        if name not in wanted:
            continue
        pristine = os.path.join(work, "trees", name)
        generate(pristine, params, a.seed)
        with open(os.path.join(pristine, MANIFEST)) as f:
            manifest = json.load(f)
        run_dir = os.path.join(work, "run")
        reps = a.reps if size == "big" else a.reps_small
        runs, floors, lists, rss, codes = [], [], [], [], set()
        run_dates = set()
        log("%s: %d repetitions" % (name, reps))
        fresh_copy(pristine, run_dir)
        for rep in range(reps):
            if rep:
                restore(pristine, run_dir)
            order = ["floor", "run"] if rep % 2 == 0 else ["run", "floor"]
            for what in order:
                if what == "floor":
                    floors.append(time_floor(run_dir, work))
                elif not a.floor_only:
                    run_dates.add(datetime.date.today().strftime("%m-%d-%Y"))
                    sec, rc, kib = timed([echoreap], cwd=run_dir)
                    run_dates.add(datetime.date.today().strftime("%m-%d-%Y"))
                    runs.append(sec)
                    rss.append(kib)
                    codes.add(rc)
                    os.sync()
            lists.append(time_listing(run_dir))
        problems = []
        if not a.floor_only:
            if codes != {2}:
                problems.append("exit status %s, expected 2" % sorted(codes))
            problems += verify(pristine, run_dir, manifest, run_dates)
            for text in problems:
                log("  WRONG: " + text)
        shutil.rmtree(run_dir)
        row = dict(case=name, lines=params["lines"], single=params["single"],
                   queue_entries=manifest["queue_entries"],
                   netmail=params["netmail"], reps=reps,
                   run_median_s=median(runs),
                   run_min_s=min(runs) if runs else float("nan"),
                   floor_median_s=median(floors),
                   ratio=median(runs) / median(floors),
                   list_median_s=median(lists),
                   peak_rss_kib=max(rss) if rss else 0,
                   exit_status="/".join(str(c) for c in sorted(codes)),
                   correct=("n/a" if a.floor_only else
                            "yes" if not problems else "NO"))
        rows.append(row)
        log("  run %.4f s  floor %.4f s  ratio %.2f  list %.4f s  rss %d KiB"
            % (row["run_median_s"], row["floor_median_s"], row["ratio"],
               row["list_median_s"], row["peak_rss_kib"]))

    fields = list(rows[0].keys())
    with open(a.csv, "w") as f:
        f.write(",".join(fields) + "\n")
        for r in rows:
            f.write(",".join(("%.6f" % r[k]) if isinstance(r[k], float)
                             else str(r[k]) for k in fields) + "\n")

    by = {r["case"]: r for r in rows}
    targets = []

    def target(text, value, limit, fmt="%.2f"):
        targets.append((text, fmt % value, fmt % limit,
                        "met" if value <= limit else "MISSED"))

    if not a.floor_only:
        if "lines-1M" in by:
            target("1,000,000 lines: run / floor", by["lines-1M"]["ratio"], 2)
        if "lines-1M" in by and "lines-10k" in by:
            target("peak RSS 1,000,000 lines / 10,000 lines",
                   by["lines-1M"]["peak_rss_kib"] /
                   by["lines-10k"]["peak_rss_kib"], 1.2)
        if "queue-100k" in by:
            target("100,000 queue entries, 1,000,000 lines: run / floor",
                   by["queue-100k"]["ratio"], 3)
        if "netmail-50k" in by and "lines-10k" in by:
            extra = (by["netmail-50k"]["run_median_s"] -
                     by["lines-10k"]["run_median_s"])
            target("50,000 netmail messages: added run time / listing time",
                   extra / by["netmail-50k"]["list_median_s"], 1)
        bad = [r["case"] for r in rows if r["correct"] != "yes"]
        targets.append(("every run leaves the correct files",
                        "wrong: " + ", ".join(bad) if bad else "all correct",
                        "all correct", "MISSED" if bad else "met"))

    head = ("| case | lines | queue entries | netmail msgs | run median (s) | "
            "floor median (s) | run / floor | listing (s) | peak RSS (KiB) | "
            "correct |")
    md = [head, "|" + "---|" * 10]
    for r in rows:
        md.append("| %s | %d | %d | %d | %.4f | %.4f | %.2f | %.4f | %d | %s |"
                  % (r["case"], r["lines"], r["queue_entries"], r["netmail"],
                     r["run_median_s"], r["floor_median_s"], r["ratio"],
                     r["list_median_s"], r["peak_rss_kib"], r["correct"]))
    if targets:
        md += ["", "| target | measured | limit | |", "|---|---|---|---|"]
        md += ["| %s | %s | %s | %s |" % t for t in targets]
    shape = []
    if {"lines-10k", "lines-100k", "lines-1M"} <= by.keys() and \
            not a.floor_only:
        r10, r100, r1m = (by[k]["run_median_s"]
                          for k in ("lines-10k", "lines-100k", "lines-1M"))
        f10, f1m = by["lines-10k"]["floor_median_s"], \
            by["lines-1M"]["floor_median_s"]
        shape.append("Cost per added line, 100k to 1M lines: run %.3f us, "
                     "floor %.3f us; 10k to 100k: run %.3f us."
                     % ((r1m - r100) / 900_000 * 1e6,
                        (f1m - f10) / 990_000 * 1e6,
                        (r100 - r10) / 90_000 * 1e6))
    info = machine_info(work)
    out = ["Machine: " + info, "",
           "Run on %s with `bench/run_bench.sh`; repetitions: %d (1M-line "
           "cases), %d (others); medians." %
           (datetime.date.today().isoformat(), a.reps, a.reps_small), ""]
    out += md + ([""] + shape if shape else [])
    with open(a.md, "w") as f:
        f.write("\n".join(out) + "\n")
    print("\n".join(out))
    return 0 if all(t[3] == "met" for t in targets) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
