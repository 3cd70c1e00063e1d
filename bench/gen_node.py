#!/usr/bin/env python3
"""Generate a seeded, reproducible FidoNet node tree for benchmarking echoreap.

The tree holds everything a run reads: AreaFix.Ctl, Echoreap.Cfg, an AREAS.BBS
style areas file, a kill queue and a netmail directory. The same arguments and
seed always give the same bytes.

Areas file layout (N lines in all, CR LF line ends):
  - line 1: the tosser's header line ("<station> ! <sysop>"), never examined;
  - comment lines (about 4 %) and a few empty lines;
  - S single-node areas (only the uplink in their node list):
      D of them are due (queued on 01-01-2000, so any run date retires them),
      Q of them are waiting (queued on 12-31-2099, so their age is negative
        on any run date and they keep waiting),
      the rest are new (not queued; the run adds them to the queue);
  - every other line is an in-use area with two to seven nodes.
Storage directories lie in one folder (MSGS by default). Only the due areas
and, when asked, a number of in-use areas get one (a few *.msg files each),
so a million-line tree does not need a million directories. Some or all of
the due areas can be left without one: their path points into the folder,
which exists, but their own directory does not (a passthrough area that
never kept a message).

The queue file holds the Q + D entries plus E stale ones (half for in-use
areas of the file, half for areas that are gone), shuffled.

The netmail directory holds M stored messages. Message numbers stay within
1..32000 so that every name is a signed 16-bit message number; beyond 32000
files the names repeat numbers with leading zeros (00012.msg), which counts
12 like 12.msg.

A hidden file OUTDIR/.bench-manifest.json records the parameters and what a
correct run must leave behind (used by bench.py to check each run).
"""

import argparse
import json
import os
import random
import shutil
import struct
import sys

OWN_ADDRESS = "2:5020/9999"
SYSOP = "Bench Sysop"
UPLINKS = [  # (address, password); the first feeds most areas
    ("2:5020/1", "SECRET1"),
    ("2:463/68", "PASS WORD"),
    ("2:5030/115", "Uplink3"),
]
UPLINK_WEIGHTS = [6, 3, 1]
DUE_DATE = "01-01-2000"
WAITING_DATE = "12-31-2099"
NETMAIL_MAX_NUMBER = 32000
MANIFEST = ".bench-manifest.json"

PREFIXES = ["R50", "SU", "RU", "FIDO", "NET", "EU", "Z2", "COMP", "N5020", "OS2",
            "DEV", "BBS", "TALK", "HAM", "SCI", "REC"]
WORDS = ["LINUX", "TALK", "GENERAL", "SYSOP", "HARDWARE", "SOFTWARE", "MODEM",
         "NEWS", "FILES", "HUMOR", "MUSIC", "MOVIES", "BOOKS", "PHOTO", "RADIO",
         "SPACE", "CHESS", "GAMES", "CODE", "PASCAL", "C", "ASM", "FORTH",
         "NETWORK", "SECURITY", "VIRUS", "ANNOUNCE", "ECHOLIST", "NODELIST",
         "BINKLEY", "SQUISH", "FRONTDOOR", "TOSSER", "POINTS", "REGION",
         "ELECTRON", "SCIFI", "HISTORY", "CARS", "TRAVEL", "COOKING", "PETS",
         "GARDEN", "SPORT", "FOOTBALL", "HOCKEY", "WEATHER", "JOBS", "FORSALE"]
NETS = [5020, 5030, 463, 450, 5000, 5010, 5022, 5025, 5053, 5080, 4641, 469,
        467, 460, 5001, 5015, 5054, 5061, 5075, 5083]
COMMENTS = ["; ----- {w} group -----", "; Areas fed from {a}",
            "; {w} and {v} echoes, linked on request",
            "; ====================================================",
            "; Passthrough areas of region {n}, see echolist for details",
            "; {w}: moderated, rules posted monthly"]


def base36(value, width):
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    text = ""
    while value:
        value, rest = divmod(value, 36)
        text = digits[rest] + text
    return text.rjust(width, "0")


def area_tag(rng, ident):
    # The words hold no "_", and the id after the one "_" has a fixed width,
    # so no tag is the beginning of another one: the queue's prefix lookup
    # finds only the entry of its own area.
    parts = [rng.choice(PREFIXES), rng.choice(WORDS)]
    if rng.random() < 0.5:
        parts.append(rng.choice(WORDS))
    return ".".join(parts) + "_" + base36(ident, 5)


def storage_dir(ident, lower=False):
    name = "A" + base36(ident, 7)
    return name.lower() if lower else name


def node_address(rng):
    text = "2:%d/%d" % (rng.choice(NETS), rng.randint(1, 9999))
    if rng.random() < 0.15:
        text += ".%d" % rng.randint(1, 99)
    return text


def message_header(from_name, to_name, subject, date, dest_node, orig_node,
                   orig_net, dest_net, attribute):
    def field(text, width):
        return text.encode("ascii")[:width].ljust(width, b"\0")
    return (field(from_name, 36) + field(to_name, 36) + field(subject, 72) +
            field(date, 20) +
            struct.pack("<13H", 0, dest_node, orig_node, 0, orig_net,
                        dest_net, 0, 0, 0, 0, 0, attribute, 0))


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--lines", type=int, required=True,
                   help="lines of the areas file, header line included")
    p.add_argument("--single", type=int, required=True,
                   help="single-node (unused) areas")
    p.add_argument("--queued", type=int, default=0,
                   help="single-node areas already waiting in the queue")
    p.add_argument("--due", type=int, default=0,
                   help="single-node areas queued long ago (retired by the run)")
    p.add_argument("--queue-extra", type=int, default=0,
                   help="stale queue entries (in-use or vanished areas)")
    p.add_argument("--netmail", type=int, default=0,
                   help="stored messages already in the netmail directory")
    p.add_argument("--msgs-per-dir", type=int, default=2,
                   help="*.msg files in each storage directory that exists")
    p.add_argument("--due-without-dir", type=int, default=0,
                   help="due areas whose storage directory does not exist "
                        "(the folder that would hold it does)")
    p.add_argument("--in-use-dirs", type=int, default=0,
                   help="in-use *.msg areas that get a storage directory too "
                        "(the run must leave them alone)")
    p.add_argument("--storage-folder", default="MSGS",
                   help="folder of the storage directories")
    p.add_argument("--lower-case-storage", action="store_true",
                   help="write the storage paths in lower case, in the areas "
                        "file and on disk (the run upper-cases them, so every "
                        "lookup has to fold the letters)")
    p.add_argument("--days", type=int, default=3, help="DAYS of Echoreap.Cfg")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--force", action="store_true",
                   help="replace OUTDIR if it holds a tree made by this tool")
    p.add_argument("outdir")
    args = p.parse_args(argv)
    if args.lines < 1 or args.single < 0 or args.queued < 0 or args.due < 0:
        p.error("counts must not be negative and --lines at least 1")
    if args.single > args.lines - 1:
        p.error("--single exceeds the lines after the header line")
    if args.queued + args.due > args.single:
        p.error("--queued + --due exceeds --single")
    if not 0 <= args.due_without_dir <= args.due:
        p.error("--due-without-dir must lie in 0..--due")
    if args.in_use_dirs < 0 or args.msgs_per_dir < 0:
        p.error("counts must not be negative")
    if not args.storage_folder or any(c in args.storage_folder
                                      for c in "/\\ \t"):
        p.error("--storage-folder must be one plain name")
    if not 1 <= args.days <= 30:
        p.error("--days must lie in 1..30 (0 would retire every single area)")
    return args


def prepare_outdir(path, force):
    if os.path.exists(path) and os.listdir(path):
        if not force or not os.path.exists(os.path.join(path, MANIFEST)):
            sys.exit("gen_node.py: %s is not empty (use --force on a tree made "
                     "by this tool)" % path)
        shutil.rmtree(path)
    os.makedirs(path, exist_ok=True)


def write_text(path, lines):
    with open(path, "wb") as f:
        f.write(b"".join(l.encode("ascii") + b"\r\n" for l in lines))


def main(argv):
    a = parse_args(argv)
    rng = random.Random(a.seed)
    prepare_outdir(a.outdir, a.force)
    out = a.outdir

    write_text(os.path.join(out, "AreaFix.Ctl"), [
        "% AreaFix control file of the benchmark node",
        "ADDRESS " + OWN_ADDRESS,
        "SYSOP " + SYSOP,
        "NETMAIL NETMAIL",
        "AREASFILE AREAS.BBS",
    ] + ["FORWARD_LIST ! UPLINK%d.LST %s %s" % (i + 1, addr, pw)
         for i, (addr, pw) in enumerate(UPLINKS)])
    write_text(os.path.join(out, "Echoreap.Cfg"), [
        "LOG Echoreap.Log",
        "DAYS %d" % a.days,
    ])

    # Kinds of the lines after the header: S single, C comment, E empty,
    # the rest in use.
    body = a.lines - 1
    comments = min(body - a.single, body * 4 // 100)
    empties = min(body - a.single - comments, body // 500)
    in_use = body - a.single - comments - empties
    kinds = (["S"] * a.single + ["C"] * comments + ["E"] * empties +
             ["U"] * in_use)
    rng.shuffle(kinds)
    single_fate = ["D"] * a.due + ["Q"] * a.queued + \
        ["N"] * (a.single - a.due - a.queued)
    rng.shuffle(single_fate)

    lower = a.lower_case_storage
    folder = a.storage_folder.lower() if lower else a.storage_folder
    due, waiting, new, in_use_tags = [], [], [], []
    due_uplinks = set()
    due_dirs = []
    in_use_dirs = []  # in-use *.msg areas: candidates for --in-use-dirs
    events = []  # what the scan meets, in file order: new and due areas
    lines = ["Bench Station ! " + SYSOP]
    single_index = 0
    for ident, kind in enumerate(kinds):
        if kind == "C":
            lines.append(rng.choice(COMMENTS).format(
                w=rng.choice(WORDS), v=rng.choice(WORDS),
                a=node_address(rng), n=rng.choice(NETS)))
            continue
        if kind == "E":
            lines.append("")
            continue
        tag = area_tag(rng, ident)
        if kind == "S":
            fate = single_fate[single_index]
            single_index += 1
            uplink = rng.choices(UPLINKS, UPLINK_WEIGHTS)[0][0]
            path = folder + "\\" + storage_dir(ident, lower) + "\\"
            lines.append("#%s %s %s" % (path, tag, uplink))
            if fate == "D":
                due.append(tag)
                due_uplinks.add(uplink)
                due_dirs.append(storage_dir(ident, lower))
                events.append(["D", tag, uplink, path[:-1].upper()])
            elif fate == "Q":
                waiting.append(tag)
            else:
                new.append(tag)
                events.append(["N", tag])
            continue
        nodes = [rng.choices(UPLINKS, UPLINK_WEIGHTS)[0][0]] + \
            [node_address(rng) for _ in range(rng.randint(1, 6))]
        if rng.random() < 0.1:
            path = "$SQUISH\\" + storage_dir(ident)
        else:
            path = folder + "\\" + storage_dir(ident, lower) + "\\"
            in_use_dirs.append(storage_dir(ident, lower))
        sep = "\t" if rng.random() < 0.02 else " "
        lines.append("#%s%s%s %s" % (path, sep, tag, " ".join(nodes)))
        in_use_tags.append(tag)
    write_text(os.path.join(out, "AREAS.BBS"), lines)
    del lines

    # Choices the first versions of this tool did not make draw on a second
    # generator, so that a tree made without them keeps its bytes.
    extra = random.Random(a.seed * 7919 + 17)
    missing = set(extra.sample(range(len(due_dirs)), a.due_without_dir))
    for i, event in enumerate(e for e in events if e[0] == "D"):
        event.append(i not in missing)  # does its storage directory exist?
    due_missing = [d for i, d in enumerate(due_dirs) if i in missing]
    due_dirs = [d for i, d in enumerate(due_dirs) if i not in missing]
    kept_dirs = sorted(extra.sample(in_use_dirs,
                                    min(a.in_use_dirs, len(in_use_dirs))))
    del in_use_dirs

    # Storage: the due areas' directories, the only ones the run deletes,
    # and those of in-use areas, which it must leave alone.
    msgs = os.path.join(out, folder)
    os.makedirs(msgs, exist_ok=True)
    for name in due_dirs + kept_dirs:
        d = os.path.join(msgs, name)
        os.mkdir(d)
        for n in range(1, a.msgs_per_dir + 1):
            with open(os.path.join(d, "%d.msg" % n), "wb") as f:
                f.write(message_header("Somebody", "All", "Echo message %d" % n,
                                       "01 Dec 26  12:00:00", 0, 1, 5020, 0, 0)
                        + b"Hello.\r\0")

    # Queue: waiting and due entries plus stale ones, shuffled.
    stale_in_use = rng.sample(in_use_tags, min(a.queue_extra // 2,
                                               len(in_use_tags)))
    stale_gone = [area_tag(rng, body + i)
                  for i in range(a.queue_extra - len(stale_in_use))]
    entries = ([t + " " + WAITING_DATE for t in waiting] +
               [t + " " + DUE_DATE for t in due] +
               [t + " " + DUE_DATE for t in stale_in_use] +
               [t + " " + WAITING_DATE for t in stale_gone])
    rng.shuffle(entries)
    write_text(os.path.join(out, "Echoreap.Que"),
               ["; Format: <area name> <date marked inactive>", ";"] + entries)
    waiting_set = set(waiting)
    waiting_in_queue_order = [e.split(" ")[0] for e in entries
                              if e.split(" ")[0] in waiting_set]
    stale_set = set(stale_in_use) | set(stale_gone)
    stale_in_queue_order = [e.split(" ")[0] for e in entries
                            if e.split(" ")[0] in stale_set]
    del entries

    # Netmail directory: numbers with gaps within 1..32000, then repeats of
    # numbers with leading zeros; a few names spelled in capitals.
    netmail = os.path.join(out, "NETMAIL")
    os.makedirs(netmail, exist_ok=True)
    distinct = min(a.netmail, NETMAIL_MAX_NUMBER)
    numbers = sorted(rng.sample(range(1, NETMAIL_MAX_NUMBER + 1), distinct))
    names = ["%d.%s" % (n, "MSG" if rng.random() < 0.01 else "msg")
             for n in numbers]
    for i in range(a.netmail - distinct):
        n = numbers[i % distinct]
        names.append("0" * (1 + i // distinct) + "%d.msg" % n)
    for i, name in enumerate(names):
        with open(os.path.join(netmail, name), "wb") as f:
            f.write(message_header("Somebody", SYSOP, "Netmail %d" % i,
                                   "01 Dec 26  12:00:00", 9999, 1, 5020, 5020,
                                   0x0001)
                    + b"\x01MSGID: 2:5020/1 12345678\rHi.\r\0")

    manifest = {
        "params": {"lines": a.lines, "single": a.single, "queued": a.queued,
                   "due": a.due, "queue_extra": a.queue_extra,
                   "netmail": a.netmail, "msgs_per_dir": a.msgs_per_dir,
                   "days": a.days, "seed": a.seed,
                   "due_without_dir": a.due_without_dir,
                   "in_use_dirs": a.in_use_dirs,
                   "storage_folder": a.storage_folder,
                   "lower_case_storage": a.lower_case_storage},
        "queue_entries": a.queued + a.due + a.queue_extra,
        "storage_folder": folder,
        "due_tags": due,
        "due_dirs": due_dirs,
        "due_missing_dirs": due_missing,
        "in_use_dirs": kept_dirs,
        "events_file_order": events,
        "stale_tags_queue_order": stale_in_queue_order,
        "due_uplinks": sorted(due_uplinks),
        "waiting_tags_queue_order": waiting_in_queue_order,
        "new_tags_file_order": new,
        "netmail_highest": max(numbers) if numbers else 0,
    }
    with open(os.path.join(out, MANIFEST), "w") as f:
        json.dump(manifest, f)


if __name__ == "__main__":
    main(sys.argv[1:])
