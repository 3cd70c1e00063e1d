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
import fcntl
import hashlib
import json
import os
import platform
import re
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
# A hub's million lines: storage paths in lower case under msg/, which also
# holds the directories (three messages each) of 1,000 areas in use. Passthrough
# areas keep no messages, so their directories mostly do not exist.
HUB = dict(COMMON, lines=1_000_000, storage_folder="msg",
           lower_case_storage=True, in_use_dirs=1000, msgs_per_dir=3)
# Series for the cost per event: each event is a due passthrough area whose
# storage directory does not exist; 2,000 areas wait in the queue besides.
EVENTS = dict(HUB, queued=2000)


def events(lines, due):
    return dict(EVENTS, lines=lines, single=due + 2000, due=due,
                due_without_dir=due)


# name, generator parameters, repetitions class ("big" or "small"), and how
# its system calls are counted: "total" (one run as it is) or "events" (also
# without the log and with all but a few due areas made to wait, which gives
# the calls per log line and per retired area; see count_syscalls).
CASES = [
    ("lines-10k", dict(COMMON, lines=10_000), "small", "total"),
    ("lines-100k", dict(COMMON, lines=100_000), "small", "total"),
    ("lines-1M", dict(COMMON, lines=1_000_000), "big", "total"),
    # The same million lines with only 50 due areas: the deletion of 1,000
    # storage directories alone costs several dd floors on a disk mounted
    # with online discard, so the target against dd alone is shown here.
    ("lines-1M-due50", dict(COMMON, lines=1_000_000, due=50), "big", "total"),
    # A queue that a run leaves behind holds only areas it met: 100,000
    # entries are 99,950 waiting and 50 due areas (a steady-state queue).
    ("queue-100k", dict(COMMON, lines=1_000_000, single=102_000,
                        queued=99_950, due=50), "big", "total"),
    # Stale entries (areas gone since the last run) are each reported on the
    # console and in the log.
    ("stale-100k", dict(COMMON, lines=1_000_000, queue_extra=97_000), "big",
     "total"),
    ("netmail-100", dict(QUIET, netmail=100), "small", "total"),
    ("netmail-50k", dict(QUIET, netmail=50_000), "small", "total"),
    # A busy night on a hub: 5,000 due passthrough areas without a storage
    # directory, 10,000 areas newly queued, 2,000 waiting.
    ("hub-due5k-nodir", dict(HUB, single=17_000, due=5000,
                             due_without_dir=5000), "big", "events"),
    # The same with a queue of 100,000 entries (95,000 waiting).
    ("hub-due5k-queue-100k", dict(HUB, single=110_000, queued=95_000,
                                  due=5000, due_without_dir=5000), "big",
     "events"),
    # 1,000 due areas, each with a storage directory of three messages.
    ("hub-due1k-3files", dict(HUB), "big", "events"),
    # 100,000 queue entries of which 97,000 are stale, each a log line; the
    # 1,000 due areas have no storage directory, so no deletion hides the
    # cost of the log.
    ("hub-stale-97k", dict(HUB, queue_extra=97_000, due_without_dir=1000),
     "big", "events"),
    # Time against events at 1,000,000 lines, and against lines at 5,000
    # events.
    ("events-1M-500", events(1_000_000, 500), "big", "total"),
    ("events-1M-5k", events(1_000_000, 5000), "big", "events"),
    ("events-1M-50k", events(1_000_000, 50_000), "big", "total"),
    ("events-100k-5k", events(100_000, 5000), "small", "total"),
    ("events-10k-5k", events(10_000, 5000), "small", "total"),
]
SERIES = ("lines-10k", "lines-100k", "lines-1M")
EVENT_SERIES = ("events-1M-500", "events-1M-5k", "events-1M-50k")
LINE_SERIES = ("events-10k-5k", "events-100k-5k", "events-1M-5k")
# --quick divides every count by this, for a check of the whole benchmark in
# a minute or two; its times say nothing about the targets.
QUICK_DIVISOR = 100
COUNTS = ("lines", "single", "queued", "due", "queue_extra", "netmail",
          "due_without_dir", "in_use_dirs")
WAITING_DATE = "12-31-2099"


def scaled(params, divisor):
    return {k: (max(1, v // divisor) if k in COUNTS and v else v)
            for k, v in params.items()}


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def generate(tree, params, seed):
    manifest_path = os.path.join(tree, MANIFEST)
    want = dict(params, seed=seed)
    if os.path.exists(manifest_path):
        with open(manifest_path) as f:
            manifest = json.load(f)
        have = manifest["params"]
        # A tree made by an older generator lacks what verify needs.
        if ("events_file_order" in manifest and
                all(have.get(k) == v for k, v in want.items())):
            return
    log("generating %s ..." % tree)
    cmd = [sys.executable, GEN, "--force", "--seed", str(seed)]
    for k, v in params.items():
        if v is True:
            cmd.append("--" + k.replace("_", "-"))
        elif v is not False:
            cmd += ["--" + k.replace("_", "-"), str(v)]
    subprocess.run(cmd + [tree], check=True)


def fresh_copy(pristine, run_dir):
    if os.path.exists(run_dir):
        shutil.rmtree(run_dir)
    subprocess.run(["cp", "-a", pristine, run_dir], check=True)
    os.sync()


def restore_storage(pristine, run_dir, manifest):
    """Put back the due areas' storage directories (only those: the
    directories of areas in use stay as they are, and verify checks them)."""
    folder = manifest["storage_folder"]
    os.makedirs(os.path.join(run_dir, folder), exist_ok=True)
    dirs = manifest["due_dirs"]
    for name in dirs:
        path = os.path.join(run_dir, folder, name)
        if os.path.lexists(path):
            shutil.rmtree(path)
    for i in range(0, len(dirs), 2000):
        subprocess.run(["cp", "-a"] +
                       [os.path.join(pristine, folder, n)
                        for n in dirs[i:i + 2000]] +
                       [os.path.join(run_dir, folder)], check=True)


def restore(pristine, run_dir, manifest):
    """Bring a run directory back to the pristine tree, cheaply.

    A run changes only the top-level files and the due areas' storage
    directories and adds files to NETMAIL, so only those are put back:
    deleting and copying tens of thousands of netmail files for every
    repetition would cost far more than the benchmark itself.
    """
    kept = ("NETMAIL", manifest["storage_folder"])
    for name in os.listdir(run_dir):
        path = os.path.join(run_dir, name)
        if name in kept and os.path.isdir(path):
            continue
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    restore_storage(pristine, run_dir, manifest)
    names = [n for n in os.listdir(pristine) if n not in kept]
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


def storage_paths(run_dir, manifest):
    return [os.path.join(run_dir, manifest["storage_folder"], d)
            for d in manifest["due_dirs"]]


def time_storage_floor(pristine, run_dir, manifest):
    dirs = storage_paths(run_dir, manifest)
    if not dirs:
        return 0.0
    sec = must(timed(["rm", "-r"] + dirs), "rm")
    restore_storage(pristine, run_dir, manifest)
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


def next_retirement(manifest, run_dates):
    """The texts the closing line "Next retirement: TAG on MM-DD-YYYY" may
    have (one per run date), or None when no area waits: the new areas go
    DAYS days after the run date, before the waiting ones (queued on
    12-31-2099); among equals the first in the queue goes first."""
    days = datetime.timedelta(days=manifest["params"]["days"])
    if manifest["new_tags_file_order"]:
        tag = manifest["new_tags_file_order"][0]
        goes = [datetime.datetime.strptime(d, "%m-%d-%Y").date() + days
                for d in run_dates]
    elif manifest["waiting_tags_queue_order"]:
        tag = manifest["waiting_tags_queue_order"][0]
        goes = [datetime.date(2099, 12, 31) + days]
    else:
        return None
    return {"Next retirement: %s on %s" % (tag, g.strftime("%m-%d-%Y"))
            for g in goes}


def expected_log(manifest, run_dates):
    """The (class, text) of every log line a correct run writes, in order;
    a text given as a set may be any of its members.

    The "Begin " line is matched on its first word only (the rest is the
    program's version)."""
    want = [("+", "Begin ")]
    removed = 0
    for event in manifest["events_file_order"]:
        if event[0] == "N":
            want.append(("+", "Adding %s to Kill que" % event[1]))
            continue
        _, tag, uplink, path, has_dir = event
        removed += 1
        want.append(("+", "Deleting %s from %s" % (tag, uplink)))
        if not has_dir:
            want += [(":", "Warning: Could not delete files in " + path),
                     (":", "Warning: Directory %s not removed" % path)]
    want.append(("+", "%d area%s removed" % (removed, "s" if removed > 1
                                              else "")
                  if removed else "No areas removed"))
    want += [(":", "Removing echo %s from que file" % tag)
             for tag in manifest["stale_tags_queue_order"]]
    closing = next_retirement(manifest, run_dates)
    if closing is not None:
        want.append(("+", closing))
    want.append(("+", "End"))
    return want


LOG_LINE = re.compile(rb"([+:!]) (\d\d) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|"
                      rb"Nov|Dec) (\d\d):([0-5]\d):([0-5]\d) ECHOREAP (.*)")


def check_log(path, manifest, run_dates):
    """Problems of the log a run wrote, against expected_log."""
    if not os.path.exists(path):
        return ["Echoreap.Log missing"]
    with open(path, "rb") as f:
        data = f.read()
    if not data.endswith(b"\r\n"):
        return ["Echoreap.Log does not end with CR LF"]
    lines = data[:-2].split(b"\r\n")
    if lines[0] != b"":
        return ["Echoreap.Log does not start with an empty line"]
    want = expected_log(manifest, run_dates)
    if len(lines) - 1 != len(want):
        return ["Echoreap.Log has %d lines, expected %d"
                % (len(lines) - 1, len(want))]
    for n, (line, (cls, text)) in enumerate(zip(lines[1:], want), 2):
        m = LOG_LINE.fullmatch(line)
        ok = (m is not None and m.group(1).decode() == cls and
              int(m.group(4)) < 24 and 1 <= int(m.group(2)) <= 31)
        got = m.group(7).decode("latin-1") if m else ""
        if text == "Begin ":
            ok = ok and got.startswith(text)
        elif isinstance(text, set):
            ok = ok and got in text
        else:
            ok = ok and got == text
        if not ok:
            return ["Echoreap.Log line %d is %r, expected %s %s"
                    % (n, line[:90], cls,
                       " or ".join(sorted(text)) if isinstance(text, set)
                       else text)]
    return []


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
        # Every line that stays is kept as read, tabs and all; due areas go.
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
            h.update(raw)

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
    folder = os.path.join(run_dir, manifest["storage_folder"])
    left = [d for d in manifest["due_dirs"]
            if os.path.lexists(os.path.join(folder, d))]
    check(not left, "%d storage directories of due areas left" % len(left))
    check(os.path.isdir(folder), "the storage folder %s is gone"
          % manifest["storage_folder"])
    made = [d for d in manifest["due_missing_dirs"]
            if os.path.lexists(os.path.join(folder, d))]
    check(not made, "%d storage directories made that did not exist"
          % len(made))
    files = {"%d.msg" % n for n in range(1, manifest["params"]
                                         ["msgs_per_dir"] + 1)}
    hurt = [d for d in manifest["in_use_dirs"]
            if not os.path.isdir(os.path.join(folder, d)) or
            set(os.listdir(os.path.join(folder, d))) != files]
    check(not hurt, "%d storage directories of areas in use changed (%s)"
          % (len(hurt), ", ".join(hurt[:3])))
    problems += check_log(os.path.join(run_dir, "Echoreap.Log"), manifest,
                          run_dates)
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


def strace_calls(cmd, cwd, out):
    """Run cmd under `strace -c -f`: (exit status, system calls in all)."""
    with open(os.devnull, "wb") as devnull:
        rc = subprocess.call(["strace", "-c", "-f", "-o", out] + cmd,
                             cwd=cwd, stdout=devnull, stderr=devnull)
    with open(out) as f:
        for line in reversed(f.read().splitlines()):
            words = line.split()
            if words and words[-1] == "total":
                return rc, int(words[3])
    sys.exit("strace wrote no total to " + out)


def rewrite_lines(path, change):
    """Rewrite a CR LF text file line by line through change(line)."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    with open(path, "wb") as f:
        f.write(b"\r\n".join(change(line) for line in lines))


def drop_log_setting(run_dir):
    rewrite_lines(os.path.join(run_dir, "Echoreap.Cfg"),
                  lambda l: b"; no log" if l.upper().startswith(b"LOG ")
                  else l)


def postpone_due(run_dir, tags):
    """Date the queue entries of the given areas in the future, so that
    those areas wait instead of being retired. The dates have the same
    length, so the queue file keeps its size."""
    tags = {t.encode() for t in tags}

    def change(line):
        tag, _, date = line.partition(b" ")
        return tag + b" " + WAITING_DATE.encode() if tag in tags else line
    rewrite_lines(os.path.join(run_dir, "Echoreap.Que"), change)


def count_syscalls(pristine, run_dir, manifest, mode, a, name):
    """System calls of untimed runs under `strace -c -f`.

    Every case: the calls of one run as it is. Mode "events" also runs it
    without the LOG setting, and, with and without it, with all but the
    first few due areas (in file order) made to wait through a later queue
    date. These runs read and write the same lines and the same queue, so
      calls per log line     = (run - run without log) / log lines of the run
      calls per retired area = (run - run with few due) / (due - few),
    once without the log (the target) and once with it (what an area costs
    with its log lines). `rm -r` of the due areas' storage directories gives
    the calls per directory that the deletion itself needs.
    The strace summaries are kept in BENCH_WORK/strace/.
    """
    out_dir = os.path.join(a.work, "strace")
    os.makedirs(out_dir, exist_ok=True)
    nan = float("nan")
    due = manifest["due_tags"]
    want_rc = 2 if due else 0
    problems = []

    def one(variant, log_on=True, few=None):
        restore(pristine, run_dir, manifest)
        if not log_on:
            drop_log_setting(run_dir)
        if few is not None:
            postpone_due(run_dir, due[few:])
        rc, calls = strace_calls([a.echoreap], run_dir,
                                 os.path.join(out_dir, "%s.%s.txt"
                                              % (name, variant)))
        if rc != want_rc:
            problems.append("exit status %d under strace (%s), expected %d"
                            % (rc, variant, want_rc))
        return calls

    row = dict(syscalls=one("run"), syscalls_nolog=nan, log_lines=nan,
               calls_per_log_line=nan, retired_counted=0,
               calls_per_retired=nan, calls_per_retired_with_log=nan,
               rm_calls_per_dir=nan)
    if mode != "events":
        return row, problems
    row["syscalls_nolog"] = one("nolog", log_on=False)
    row["log_lines"] = len(expected_log(
        manifest, {datetime.date.today().strftime("%m-%d-%Y")}))
    row["calls_per_log_line"] = ((row["syscalls"] - row["syscalls_nolog"]) /
                                 row["log_lines"])
    few = max(1, len(due) // 100)
    if len(due) > few:
        counted = len(due) - few
        row["retired_counted"] = counted
        row["calls_per_retired"] = (
            row["syscalls_nolog"] - one("few-nolog", log_on=False, few=few)
        ) / counted
        row["calls_per_retired_with_log"] = (
            row["syscalls"] - one("few", few=few)) / counted
    dirs = storage_paths(run_dir, manifest)
    if dirs:
        restore(pristine, run_dir, manifest)
        rc, calls = strace_calls(["rm", "-r"] + dirs, None,
                                 os.path.join(out_dir, name + ".rm.txt"))
        row["rm_calls_per_dir"] = calls / len(dirs)
    return row, problems


def measure(name, params, reps, mode, a, work):
    pristine = os.path.join(work, a.trees, name)
    generate(pristine, params, a.seed)
    with open(os.path.join(pristine, MANIFEST)) as f:
        manifest = json.load(f)
    run_dir = os.path.join(work, "run-quick" if a.quick else "run")
    runs, floors, storage, lists, rss = [], [], [], [], []
    codes, run_dates = set(), set()
    log("%s: %d repetitions" % (name, reps))
    fresh_copy(pristine, run_dir)
    for rep in range(reps):
        if rep:
            restore(pristine, run_dir, manifest)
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
    counts = {}
    if not a.floor_only and not a.no_syscalls:
        counts, more = count_syscalls(pristine, run_dir, manifest, mode, a,
                                      name)
        problems += more
    for text in problems:
        log("  WRONG: " + text)
    shutil.rmtree(run_dir)
    run, floor, rm = median(runs), median(floors), median(storage)
    row = dict(case=name, lines=params["lines"], single=params["single"],
               due=params["due"],
               due_without_dir=len(manifest["due_missing_dirs"]),
               new=len(manifest["new_tags_file_order"]),
               stale=len(manifest["stale_tags_queue_order"]),
               queue_entries=manifest["queue_entries"],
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
    row.update(counts)
    log("  run %.4f s  floor %.4f s  ratio %.2f  storage %.4f s  "
        "list %.4f s  rss %d KiB" % (run, floor, row["ratio"], rm,
                                     row["list_median_s"], row["peak_rss_kib"]))
    if counts:
        log("  system calls %d; per log line %.2f, per retired area %.2f "
            "(%.2f with its log lines)"
            % (counts["syscalls"], counts["calls_per_log_line"],
               counts["calls_per_retired"],
               counts["calls_per_retired_with_log"]))
    return row


def fmt(value, form="%.2f"):
    """A number for the Markdown tables; "-" where nothing was measured."""
    if isinstance(value, float) and value != value:
        return "-"
    return form % value


def slopes(by, names, x, y, scale):
    """Differences of y over x between neighbours of a series, times scale."""
    rows = [by[n] for n in names]
    return ["%s (%s to %s)" % (fmt((b[y] - r[y]) / (b[x] - r[x]) * scale),
                               "{:,}".format(r[x]), "{:,}".format(b[x]))
            for r, b in zip(rows, rows[1:])]


def report(rows, a, work):
    by = {r["case"]: r for r in rows}
    targets = []

    def target(text, value, limit):
        targets.append((text, fmt(value), "%.2f" % limit,
                        "met" if value <= limit else "MISSED"))

    def ratio(case, key, text, limit):
        if case in by:
            target(text, by[case][key], limit)

    if not a.floor_only:
        # A case with storage counts the rm -r of that storage in its floor:
        # the deletions are made in place, in the scan's order.
        ratio("lines-1M-due50", "ratio_full",
              "1,000,000 lines, 50 due: run / (floor + storage rm)", 1.3)
        ratio("lines-1M", "ratio_full",
              "1,000,000 lines, 1,000 due: run / (floor + storage rm)", 2)
        ratio("hub-due5k-nodir", "ratio",
              "1,000,000 lines, 5,000 due without storage, 10,000 newly "
              "queued: run / floor", 2)
        ratio("hub-due5k-queue-100k", "ratio",
              "the same with 100,000 queue entries: run / floor", 3)
        ratio("hub-due1k-3files", "ratio_full",
              "1,000,000 lines, 1,000 due with 3 files each: run / (floor + "
              "storage rm)", 1.3)
        ratio("hub-stale-97k", "ratio",
              "1,000,000 lines, 100,000 queue entries (97,000 stale), with a "
              "log: run / floor", 3)
        ratio("queue-100k", "ratio_full",
              "100,000 queue entries, 1,000,000 lines: run / (floor + storage "
              "rm)", 3)
        if {"lines-1M", "lines-100k"} <= by.keys():
            target("peak RSS, 1,000,000 lines / 100,000 lines",
                   by["lines-1M"]["peak_rss_kib"] /
                   by["lines-100k"]["peak_rss_kib"], 1.1)
        if {"lines-1M", "lines-10k"} <= by.keys():
            target("peak RSS, 1,000,000 lines / 10,000 lines",
                   by["lines-1M"]["peak_rss_kib"] /
                   by["lines-10k"]["peak_rss_kib"], 1.2)
        if "stale-100k" in by:
            targets.append(("(no target) 97,000 stale queue entries and "
                            "1,000 due with storage, 1,000,000 lines: run / "
                            "floor", fmt(by["stale-100k"]["ratio"]), "-", "-"))
        if {"netmail-50k", "netmail-100"} <= by.keys():
            big, small = by["netmail-50k"], by["netmail-100"]
            target("50,000 netmail messages: added run time / added "
                   "listing time",
                   (big["run_median_s"] - small["run_median_s"]) /
                   (big["list_median_s"] - small["list_median_s"]), 1)
        counted = [r for r in rows if r.get("retired_counted")]
        nodir = [r for r in counted if r["due_without_dir"] == r["due"]]
        if nodir:
            worst = max(nodir, key=lambda r: r["calls_per_retired"])
            target("system calls per retired area without storage, no log "
                   "(most: %s)" % worst["case"],
                   worst["calls_per_retired"], 8)
        logged = [r for r in rows if r.get("log_lines", 0) > 0]
        if logged:
            worst = max(logged, key=lambda r: r["calls_per_log_line"])
            target("system calls per log line (most: %s)" % worst["case"],
                   worst["calls_per_log_line"], 2)
        bad = [r["case"] for r in rows if r["correct"] != "yes"]
        targets.append(("every run leaves the correct files",
                        "wrong: " + ", ".join(bad) if bad else "all correct",
                        "all correct", "MISSED" if bad else "met"))

    md = ["| case | lines | due | due without storage | newly queued | "
          "queue entries | netmail msgs | run (s) | floor dd (s) | "
          "run / floor | storage rm (s) | run / (dd + rm) | listing (s) | "
          "peak RSS (KiB) | system calls | calls / retired area | "
          "calls / log line | correct |",
          "|" + "---|" * 18]
    for r in rows:
        md.append("| %s | %d | %d | %d | %d | %d | %d | %.4f | %.4f | %.2f | "
                  "%.4f | %.2f | %.4f | %d | %s | %s | %s | %s |"
                  % (r["case"], r["lines"], r["due"], r["due_without_dir"],
                     r["new"], r["queue_entries"], r["netmail"],
                     r["run_median_s"], r["floor_median_s"], r["ratio"],
                     r["storage_floor_median_s"], r["ratio_full"],
                     r["list_median_s"], r["peak_rss_kib"],
                     fmt(r.get("syscalls", float("nan")), "%d"),
                     fmt(r.get("calls_per_retired", float("nan"))),
                     fmt(r.get("calls_per_log_line", float("nan"))),
                     r["correct"]))
    counted = [r for r in rows if r.get("log_lines", 0) > 0]
    if counted:
        md += ["", "System calls (`strace -c -f`, untimed runs; see "
               "bench/README.md for how they are attributed):", "",
               "| case | calls in the run | without the log | log lines | "
               "per log line | retired areas counted | per retired area, "
               "no log | per retired area, with its log lines | "
               "`rm -r` per storage directory |", "|" + "---|" * 9]
        for r in counted:
            md.append("| %s | %d | %d | %d | %s | %d | %s | %s | %s |"
                      % (r["case"], r["syscalls"], r["syscalls_nolog"],
                         r["log_lines"], fmt(r["calls_per_log_line"]),
                         r["retired_counted"], fmt(r["calls_per_retired"]),
                         fmt(r["calls_per_retired_with_log"]),
                         fmt(r["rm_calls_per_dir"])))
    if targets:
        md += ["", "| target | measured | limit | |", "|---|---|---|---|"]
        md += ["| %s | %s | %s | %s |" % t for t in targets]
    if not a.floor_only:
        if set(SERIES) <= by.keys():
            md += ["", "Cost per line of the areas file (slope between "
                   "sizes, us): run %s; floor %s."
                   % ("; ".join(slopes(by, SERIES, "lines", "run_median_s",
                                       1e6)),
                      "; ".join(slopes(by, SERIES, "lines", "floor_median_s",
                                       1e6)))]
        if set(EVENT_SERIES) <= by.keys():
            line = ("Cost per event at {:,} lines (a retired area without "
                    "storage; slope between event counts): run, us: %s"
                    .format(by[EVENT_SERIES[0]]["lines"]) % (
                       "; ".join(slopes(by, EVENT_SERIES, "due",
                                        "run_median_s", 1e6))))
            if "syscalls" in by[EVENT_SERIES[0]]:
                line += "; system calls: %s" % "; ".join(
                    slopes(by, EVENT_SERIES, "due", "syscalls", 1))
            md += ["", line + "."]
        if set(LINE_SERIES) <= by.keys():
            md += ["", "Cost per line at {:,} events (slope between sizes, "
                   "us): run %s; floor %s."
                   .format(by[LINE_SERIES[0]]["due"]) % (
                      "; ".join(slopes(by, LINE_SERIES, "lines",
                                       "run_median_s", 1e6)),
                      "; ".join(slopes(by, LINE_SERIES, "lines",
                                       "floor_median_s", 1e6)))]
    out = ["Machine: " + machine_info(work), "",
           "Measured on %s with `bench/run_bench.sh%s`; medians of %d "
           "repetitions (1,000,000-line cases) or %d (others)."
           % (datetime.date.today().isoformat(),
              " --quick" if a.quick else "", a.reps, a.reps_small), ""]
    if a.quick:
        out += ["Quick check: every count divided by %d. The times and "
                "ratios say nothing about the targets." % QUICK_DIVISOR, ""]
    out += md
    with open(a.md, "w") as f:
        f.write("\n".join(out) + "\n")
    print("\n".join(out))
    if a.quick:
        return all(t[3] != "MISSED" for t in targets
                   if t[0] == "every run leaves the correct files")
    return all(t[3] in ("met", "-") for t in targets)


def main(argv):
    p = argparse.ArgumentParser(description="echoreap scaling benchmark")
    p.add_argument("--echoreap", help="the binary to time")
    p.add_argument("--floor-only", action="store_true",
                   help="time only the floors (dd, rm of storage, listing)")
    p.add_argument("--work", default="/var/tmp/echoreap-bench")
    p.add_argument("--reps", type=int,
                   help="repetitions of the 1,000,000-line cases (default 5, "
                        "3 with --quick)")
    p.add_argument("--reps-small", type=int,
                   help="repetitions of the smaller cases (default 15, 3 "
                        "with --quick)")
    p.add_argument("--seed", type=int, default=20261223)
    p.add_argument("--cases", default=",".join(c[0] for c in CASES))
    p.add_argument("--quick", action="store_true",
                   help="every count divided by %d, to check the benchmark "
                        "end to end; results go to BENCH_WORK/quick/"
                        % QUICK_DIVISOR)
    p.add_argument("--no-syscalls", action="store_true",
                   help="skip the untimed runs under strace")
    p.add_argument("--csv")
    p.add_argument("--md")
    a = p.parse_args(argv)
    if not a.floor_only and not a.echoreap:
        p.error("--echoreap is required unless --floor-only")
    if a.echoreap:
        a.echoreap = os.path.abspath(a.echoreap)
    if not os.access(TIME, os.X_OK):
        p.error("%s is missing (Debian package time)" % TIME)
    if (not a.floor_only and not a.no_syscalls and
            shutil.which("strace") is None):
        p.error("strace is missing (Debian package strace); or give "
                "--no-syscalls")
    wanted = a.cases.split(",")
    unknown = set(wanted) - {c[0] for c in CASES}
    if unknown:
        p.error("unknown cases: " + ", ".join(sorted(unknown)))
    work = a.work = os.path.abspath(a.work)
    os.makedirs(work, exist_ok=True)
    # Two benchmarks in one work directory would share its run directory and
    # each other's processors: the second one is refused.
    lock = open(os.path.join(work, ".lock"), "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        sys.exit("bench.py: another benchmark is running in " + work)
    out_dir = os.path.join(work, "quick") if a.quick else HERE
    os.makedirs(out_dir, exist_ok=True)
    a.csv = a.csv or os.path.join(out_dir, "results.csv")
    a.md = a.md or os.path.join(out_dir, "results.md")
    a.reps = a.reps or (3 if a.quick else 5)
    a.reps_small = a.reps_small or (3 if a.quick else 15)
    a.trees = "trees-quick" if a.quick else "trees"
    os.makedirs(os.path.join(work, a.trees), exist_ok=True)

    rows = [measure(name, scaled(params, QUICK_DIVISOR) if a.quick
                    else params,
                    a.reps if size == "big" else a.reps_small, mode, a, work)
            for name, params, size, mode in CASES if name in wanted]
    fields = []
    for r in rows:
        fields += [k for k in r if k not in fields]
    with open(a.csv, "w") as f:
        f.write(",".join(fields) + "\n")
        for r in rows:
            f.write(",".join(("%.6f" % r[k]) if isinstance(r.get(k), float)
                             else str(r.get(k, "")) for k in fields) + "\n")
    return 0 if report(rows, a, work) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
