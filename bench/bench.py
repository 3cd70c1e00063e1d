#!/usr/bin/env python3
"""Time echoreap on generated node trees against the copy-and-sync floor.

For every case a pristine tree is generated once (gen_node.py, cached by its
parameters) and copied to a run directory. Each repetition then:
  - puts back what the previous run changed and syncs the disk (untimed);
  - times the storage floor: `rm -r` of the due areas' storage directories,
    the deletion any correct run must do as well (the storage is put back
    and the disk synced after, untimed);
  - times, in alternating order,
      the floor: `dd if=AREAS.BBS of=<copy> bs=1M conv=fsync` of the run
        directory's areas file (the copy is removed and the disk synced
        after, untimed), and
      the run: echoreap started in the run directory (as
        `cd node && echoreap`), its console sent to /dev/null;
  - times the listing floor: `ls -1 NETMAIL` (sorted, C locale).
Every timed command is started through /usr/bin/time, whose %M gives the
peak RSS of the command alone (the rusage of a child of this script would
count the forked Python interpreter too).

The tree the last repetition left behind is checked against what a correct
run must produce (new areas file, backups, queue, storage, netmail numbers),
worked out from the generator's manifest, not from echoreap's own output.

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
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "gen_node.py")
MANIFEST = ".bench-manifest.json"
TIME = "/usr/bin/time"

COMMON = dict(single=4000, queued=2000, due=1000, queue_extra=0, netmail=100)
# The netmail pair retires nothing, so that the deletion of storage (slow and
# noisy on a disk mounted with online discard) does not hide the search.
QUIET = dict(COMMON, lines=10_000, due=0)
# name, generator parameters, repetitions class ("big" or "small")
CASES = [
    ("lines-10k", dict(COMMON, lines=10_000), "small"),
    ("lines-100k", dict(COMMON, lines=100_000), "small"),
    ("lines-1M", dict(COMMON, lines=1_000_000), "big"),
    # The same million lines with only 50 due areas: the deletion of 1,000
    # storage directories alone costs several dd floors on a disk mounted
    # with online discard, so the 2x target is shown on this case.
    ("lines-1M-due50", dict(COMMON, lines=1_000_000, due=50), "big"),
    # A queue that a run leaves behind holds only areas it met: 100,000
    # entries are 99,950 waiting and 50 due areas (a steady-state queue).
    ("queue-100k", dict(COMMON, lines=1_000_000, single=102_000,
                        queued=99_950, due=50), "big"),
    # Stale entries (areas gone since the last run) are each reported on the
    # console and in the log, which is opened and closed for every line.
    ("stale-100k", dict(COMMON, lines=1_000_000, queue_extra=97_000), "big"),
    ("netmail-100", dict(QUIET, netmail=100), "small"),
    ("netmail-50k", dict(QUIET, netmail=50_000), "small"),
]
SERIES = ("lines-10k", "lines-100k", "lines-1M")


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


def restore_storage(pristine, run_dir):
    shutil.rmtree(os.path.join(run_dir, "MSGS"), ignore_errors=True)
    subprocess.run(["cp", "-a", os.path.join(pristine, "MSGS"), run_dir],
                   check=True)


def restore(pristine, run_dir):
    """Bring a run directory back to the pristine tree, cheaply.

    A run changes only the top-level files and the storage directories under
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
    restore_storage(pristine, run_dir)
    names = [n for n in os.listdir(pristine) if n not in ("NETMAIL", "MSGS")]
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
    """Run cmd under /usr/bin/time: (seconds, exit status, peak RSS KiB)."""
    with tempfile.NamedTemporaryFile("r", prefix="bench-rss-") as rss, \
            open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        rc = subprocess.call([TIME, "-q", "-f", "%M", "-o", rss.name] + cmd,
                             cwd=cwd, env=env, stdout=devnull, stderr=devnull)
        elapsed = time.perf_counter() - start
        text = rss.read().split()
    return elapsed, rc, int(text[-1]) if text else 0


def must(result, what):
    if result[1] != 0:
        sys.exit("%s failed with status %d" % (what, result[1]))
    return result[0]


def time_floor(run_dir, work):
    copy = os.path.join(work, "floor.copy")
    sec = must(timed(["dd", "if=" + os.path.join(run_dir, "AREAS.BBS"),
                      "of=" + copy, "bs=1M", "conv=fsync", "status=none"]),
               "dd")
    os.remove(copy)
    os.sync()
    return sec


def time_storage_floor(pristine, run_dir, manifest):
    dirs = [os.path.join(run_dir, "MSGS", d) for d in manifest["due_dirs"]]
    if not dirs:
        return 0.0
    sec = must(timed(["rm", "-r"] + dirs), "rm")
    restore_storage(pristine, run_dir)
    os.sync()
    return sec


def time_listing(run_dir):
    env = dict(os.environ, LC_ALL="C")
    return must(timed(["ls", "-1", os.path.join(run_dir, "NETMAIL")], env=env),
                "ls")


def file_digest(path, transform=None):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        if transform is None:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
        else:
            transform(f, h)
    return h.hexdigest()


def verify(pristine, run_dir, manifest, run_dates, codes):
    """Return a list of problems with the tree a run left behind."""
    problems = []

    def check(cond, text):
        if not cond:
            problems.append(text)

    due = set(manifest["due_tags"])
    removed = bool(due)
    check(codes == {2 if removed else 0},
          "exit status %s, expected %d" % (sorted(codes), 2 if removed else 0))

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

    old_areas = os.path.join(pristine, "AREAS.BBS")
    areas = os.path.join(run_dir, "AREAS.BBS")
    bak = os.path.join(run_dir, "AREAS.Bak")
    if not os.path.exists(areas):
        check(False, "AREAS.BBS missing")
    elif removed:
        check(file_digest(areas) == file_digest(old_areas, expected_areas),
              "new AREAS.BBS is not the old one less the due areas")
        check(os.path.exists(bak) and
              file_digest(bak) == file_digest(old_areas),
              "AREAS.Bak is not the old areas file")
    else:
        check(file_digest(areas) == file_digest(old_areas),
              "AREAS.BBS changed although no area was removed")
        check(not os.path.exists(bak), "AREAS.Bak made without a removal")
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
    first = max(manifest["netmail_highest"] + 1, 2)
    count = 1 + len(manifest["due_uplinks"]) if removed else 0
    want = sorted("%d.msg" % n for n in range(first, first + count))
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
    fstype, source = fs.split()
    options = ""
    with open("/proc/mounts") as f:
        best = ""
        for line in f:
            dev, mnt, typ, opts = line.split()[:4]
            if dev == source and work.startswith(mnt) and len(mnt) >= len(best):
                best, options = mnt, opts
    return ("%s, %d CPUs, %d MiB RAM, Linux %s; work dir %s on %s %s (%s)" %
            (cpu, os.cpu_count(), mem, platform.release(), work, fstype,
             source, options))


def median(values):
    return statistics.median(values) if values else float("nan")


def measure(name, params, reps, a, work):
    pristine = os.path.join(work, "trees", name)
    generate(pristine, params, a.seed)
    with open(os.path.join(pristine, MANIFEST)) as f:
        manifest = json.load(f)
    run_dir = os.path.join(work, "run")
    runs, floors, storage, lists, rss = [], [], [], [], []
    codes, run_dates = set(), set()
    log("%s: %d repetitions" % (name, reps))
    fresh_copy(pristine, run_dir)
    for rep in range(reps):
        if rep:
            restore(pristine, run_dir)
        storage.append(time_storage_floor(pristine, run_dir, manifest))
        order = ["floor", "run"] if rep % 2 == 0 else ["run", "floor"]
        for what in order:
            if what == "floor":
                floors.append(time_floor(run_dir, work))
            elif not a.floor_only:
                run_dates.add(datetime.date.today().strftime("%m-%d-%Y"))
                sec, rc, kib = timed([a.echoreap], cwd=run_dir)
                run_dates.add(datetime.date.today().strftime("%m-%d-%Y"))
                runs.append(sec)
                rss.append(kib)
                codes.add(rc)
                os.sync()
        lists.append(time_listing(run_dir))
    problems = []
    if not a.floor_only:
        problems = verify(pristine, run_dir, manifest, run_dates, codes)
        for text in problems:
            log("  WRONG: " + text)
    shutil.rmtree(run_dir)
    run, floor, rm = median(runs), median(floors), median(storage)
    row = dict(case=name, lines=params["lines"], single=params["single"],
               due=params["due"], queue_entries=manifest["queue_entries"],
               netmail=params["netmail"], reps=reps,
               run_median_s=run,
               run_min_s=min(runs) if runs else float("nan"),
               floor_median_s=floor, ratio=run / floor,
               storage_floor_median_s=rm, ratio_full=run / (floor + rm),
               list_median_s=median(lists),
               peak_rss_kib=max(rss) if rss else 0,
               exit_status="/".join(str(c) for c in sorted(codes)),
               correct=("n/a" if a.floor_only else
                        "yes" if not problems else "NO"))
    log("  run %.4f s  floor %.4f s  ratio %.2f  storage %.4f s  "
        "list %.4f s  rss %d KiB" % (run, floor, row["ratio"], rm,
                                     row["list_median_s"], row["peak_rss_kib"]))
    return row


def report(rows, a, work):
    by = {r["case"]: r for r in rows}
    targets = []

    def target(text, value, limit):
        targets.append((text, "%.2f" % value, "%.2f" % limit,
                        "met" if value <= limit else "MISSED"))

    if not a.floor_only:
        if "lines-1M-due50" in by:
            target("1,000,000 lines, 50 due: run / floor",
                   by["lines-1M-due50"]["ratio"], 2)
        if "lines-1M" in by:
            target("1,000,000 lines, 1,000 due: run / (floor + storage rm)",
                   by["lines-1M"]["ratio_full"], 2)
        if {"lines-1M", "lines-10k"} <= by.keys():
            target("peak RSS, 1,000,000 lines / 10,000 lines",
                   by["lines-1M"]["peak_rss_kib"] /
                   by["lines-10k"]["peak_rss_kib"], 1.2)
        if "queue-100k" in by:
            target("100,000 queue entries, 1,000,000 lines: run / floor",
                   by["queue-100k"]["ratio"], 3)
        if "stale-100k" in by:
            targets.append(("(no target) 97,000 stale queue entries, "
                            "1,000,000 lines: run / floor",
                            "%.2f" % by["stale-100k"]["ratio"], "-", "-"))
        if {"netmail-50k", "netmail-100"} <= by.keys():
            big, small = by["netmail-50k"], by["netmail-100"]
            target("50,000 netmail messages: added run time / added "
                   "listing time",
                   (big["run_median_s"] - small["run_median_s"]) /
                   (big["list_median_s"] - small["list_median_s"]), 1)
        bad = [r["case"] for r in rows if r["correct"] != "yes"]
        targets.append(("every run leaves the correct files",
                        "wrong: " + ", ".join(bad) if bad else "all correct",
                        "all correct", "MISSED" if bad else "met"))

    md = ["| case | lines | due | queue entries | netmail msgs | run (s) | "
          "floor dd (s) | run / floor | storage rm (s) | run / (dd + rm) | "
          "listing (s) | peak RSS (KiB) | correct |",
          "|" + "---|" * 13]
    for r in rows:
        md.append("| %s | %d | %d | %d | %d | %.4f | %.4f | %.2f | %.4f | "
                  "%.2f | %.4f | %d | %s |"
                  % (r["case"], r["lines"], r["due"], r["queue_entries"],
                     r["netmail"], r["run_median_s"], r["floor_median_s"],
                     r["ratio"], r["storage_floor_median_s"],
                     r["ratio_full"], r["list_median_s"], r["peak_rss_kib"],
                     r["correct"]))
    if targets:
        md += ["", "| target | measured | limit | |", "|---|---|---|---|"]
        md += ["| %s | %s | %s | %s |" % t for t in targets]
    if set(SERIES) <= by.keys() and not a.floor_only:
        (r10, r100, r1m), (f10, f100, f1m) = (
            [by[k][f] for k in SERIES] for f in ("run_median_s",
                                                 "floor_median_s"))
        md += ["", "Cost per line of the areas file (slope between sizes): "
               "run %.3f us (10k to 100k), %.3f us (100k to 1M); floor "
               "%.3f us (10k to 100k), %.3f us (100k to 1M)."
               % ((r100 - r10) / 0.09, (r1m - r100) / 0.9,
                  (f100 - f10) / 0.09, (f1m - f100) / 0.9)]
    out = ["Machine: " + machine_info(work), "",
           "Measured on %s with `bench/run_bench.sh`; medians of %d "
           "repetitions (1,000,000-line cases) or %d (others)."
           % (datetime.date.today().isoformat(), a.reps, a.reps_small), ""]
    out += md
    with open(a.md, "w") as f:
        f.write("\n".join(out) + "\n")
    print("\n".join(out))
    return all(t[3] in ("met", "-") for t in targets)


def main(argv):
    p = argparse.ArgumentParser(description="echoreap scaling benchmark")
    p.add_argument("--echoreap", help="the binary to time")
    p.add_argument("--floor-only", action="store_true",
                   help="time only the floors (dd, rm of storage, listing)")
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
    if a.echoreap:
        a.echoreap = os.path.abspath(a.echoreap)
    if not os.access(TIME, os.X_OK):
        p.error("%s is missing (Debian package time)" % TIME)
    wanted = a.cases.split(",")
    unknown = set(wanted) - {c[0] for c in CASES}
    if unknown:
        p.error("unknown cases: " + ", ".join(sorted(unknown)))
    work = os.path.abspath(a.work)
    os.makedirs(os.path.join(work, "trees"), exist_ok=True)

    rows = [measure(name, params, a.reps if size == "big" else a.reps_small,
                    a, work)
            for name, params, size in CASES if name in wanted]
    fields = list(rows[0].keys())
    with open(a.csv, "w") as f:
        f.write(",".join(fields) + "\n")
        for r in rows:
            f.write(",".join(("%.6f" % r[k]) if isinstance(r[k], float)
                             else str(r[k]) for k in fields) + "\n")
    return 0 if report(rows, a, work) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
