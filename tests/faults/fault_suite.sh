#!/usr/bin/env bash
# Fault-injection suite: echoreap on a node that retires areas, with faults
# injected into its system calls by strace.
#
#   bash fault_suite.sh PATH-TO-ECHOREAP
#
# The sample node has two uplinks and an areas file in which two areas are
# due (GONE fed by 2:280/2, ALSO fed by 2:280/3), one waits (WAIT) and one is
# in use (BUSY); the queue has a stale entry (OLD); there is a log and a
# fanatics report. A run without faults replaces the areas file (the old one
# kept as AREAS.Bak), writes two AreaFix requests, a SysOp report and a
# fanatics report, deletes the two areas' storage, rewrites the queue (the
# old one kept as Echoreap.Bak) and ends with status 3.
#
# Each case runs that node under strace with one fault: a failing write,
# sync, close, rename, link, open, read, delete, truncation, directory read
# or stat at the k-th call of that system call; a lock that another process
# holds (flock refused) at each locking; or SIGKILL at the entry of the k-th
# call of each system call of the sample run (every call it makes). After
# each run:
#   - the areas file is byte for byte the old one or the new one;
#   - the queue is the old one or the new one at its name, or the old one at
#     its backup name;
#   - an areas file without an area's line means that the area's AreaFix
#     request is on disk, complete;
#   - the exit status tells the truth: 3 or 2 only with everything done, 0
#     only with nothing changed, 1 only with one of the program's fatal
#     messages on the console and, while the areas file is the old one,
#     without any file the run created left behind (no request, no report,
#     no "Echoreap.$$$"); a request written while the old areas file is
#     still in place happens only when the run is killed (the requests reach
#     the disk first), and the table counts those runs;
#   - nothing on standard error (a sanitizer report would land there).
# Then a second run without faults must bring the node to where a run
# without faults brings it: the new areas file, the new queue, both requests.
#
# The finishing of an interrupted run: a run is killed right before it names
# its messages, and the next run, which finishes it, has a naming refused at
# each of them: it must stop with status 1 and its warning, the journal and
# the messages not named staying for a third run, which brings the node to
# where a run without faults does. And two runs started together on one
# node, many times (ECHOREAP_FAULT_PAIRS, default 100): one does the work,
# the other is refused by the run lock or comes after; every request and
# report is on disk once, nothing hidden is left.
#
# Many storage areas: a run that deletes the storage of 1,000 areas, killed
# at the k-th unlink or rmdir, leaves no message file or storage directory
# deleted without its area's "Deleting" line in the log.
#
# Also: a file system without hard links (the backups become copies), with
# and without a full disk; locks held by another process before the run
# (areas file, queue, "Echoreap.$$$") and a lock taken on the queue while
# the run is under way; an areas file that is a symbolic link; and, for a
# power loss, the order of the sample run's calls: every file the new state
# needs is synced, and every directory entry, before the rename that makes
# that state the node's.
#
# The summary table shows, for each kind of fault, how the runs ended. The
# last line reads "N passed, N failed" (one per case).
#
# ECHOREAP_FAULT_STRIDE=N runs only every N-th case of each kind (for slow
# builds, such as a sanitizer build); the default 1 runs them all.
# ECHOREAP_FAULT_JOBS=N runs N cases at a time (default: the number of
# processors, at most 8). KEEP_SCRATCH=1 keeps the scratch directory.

. "$(dirname "$(readlink -f "$0")")/../support/script_checks.sh"

if [ $# -ne 1 ]; then
    echo "usage: $0 PATH-TO-ECHOREAP" >&2
    exit 2
fi
echoreap_binary "$1"
STRIDE=${ECHOREAP_FAULT_STRIDE:-1}
case $STRIDE in ''|*[!0-9]*|0) STRIDE=1 ;; esac
JOBS=${ECHOREAP_FAULT_JOBS:-$(nproc 2>/dev/null || echo 2)}
case $JOBS in ''|*[!0-9]*|0) JOBS=2 ;; esac
[ "$JOBS" -gt 8 ] && [ -z "${ECHOREAP_FAULT_JOBS:-}" ] && JOBS=8

need_command strace strace
if ! command -v flock >/dev/null 2>&1; then
    echo "FAIL: flock (util-linux) is missing" >&2
    exit 1
fi

T=$(mktemp -d "${TMPDIR:-/tmp}/echoreap-faults.XXXXXX") || exit 1
mkdir -p "$T/expect" "$T/results"

# ---------------------------------------------------------------------------
# The sample node and the two states it may be in.

put() { printf '%s' "$2" >"$1"; }

CTL=$'ADDRESS 2:280/1\r\nNETMAIL NETMAIL\r\nAREASFILE AREAS.BBS\r\nSYSOP John Doe\r\n'
CTL+=$'FORWARD_LIST 1 FILE 2:280/2 SECRET\r\nFORWARD_LIST 1 FILE 2:280/3 OTHER\r\n'
put "$T/expect/ctl" "$CTL"
put "$T/expect/cfg" $'LOG Echoreap.Log\r\nFANATICS FAN\r\n'
put "$T/expect/old_areas" $'; areas of 2:280/1\r\n#MSG\\GONE GONE 2:280/2\r\n#MSG\\WAIT WAIT 2:280/2\r\n#MSG\\BUSY BUSY 2:280/2 2:280/10\r\n#MSG\\ALSO ALSO 2:280/3\r\n'
put "$T/expect/new_areas" $'; areas of 2:280/1\r\n#MSG\\WAIT WAIT 2:280/2\r\n#MSG\\BUSY BUSY 2:280/2 2:280/10\r\n'
QUEUE_HEAD=$'; Format: <area name> <date marked inactive>\r\n;\r\n'
put "$T/expect/old_queue" "$QUEUE_HEAD"$'GONE 01-01-2020\r\nALSO 01-01-2020\r\nWAIT 12-01-2099\r\nOLD 01-01-2020\r\n'
put "$T/expect/new_queue" "$QUEUE_HEAD"$'WAIT 12-01-2099\r\n'
put "$T/expect/older_backup" $'an older backup\r\n'
put "$T/expect/earlier_netmail" 'an earlier netmail'
# The end of a complete message: its closing lines and a NUL. The fanatics
# report's origin line ends in the own address (the origin text is empty
# when the origin file cannot be read).
printf '\r\r--- Echoreap v0.20\r\n\0' >"$T/expect/netmail_end"
printf ' (2:280/1)\r\n\0' >"$T/expect/echomail_end"

N=$T/template
mkdir -p "$N/NETMAIL" "$N/FAN" "$N/MSG/GONE" "$N/MSG/WAIT" "$N/MSG/BUSY" "$N/MSG/ALSO"
cp "$T/expect/ctl" "$N/AreaFix.Ctl"
cp "$T/expect/cfg" "$N/Echoreap.Cfg"
cp "$T/expect/old_areas" "$N/AREAS.BBS"
cp "$T/expect/older_backup" "$N/AREAS.Bak"
cp "$T/expect/old_queue" "$N/Echoreap.Que"
cp "$T/expect/older_backup" "$N/Echoreap.Bak"
cp "$T/expect/earlier_netmail" "$N/NETMAIL/1.msg"
put "$N/FAN/Origin" $'Somewhere in the net\r\n'
for area in GONE WAIT BUSY ALSO; do put "$N/MSG/$area/1.msg" "mail of $area"; done

make_node() { rm -rf "$1"; cp -a "$T/template" "$1"; }

# is FILE EXPECTED: the file exists and holds exactly the expected bytes
is() { [ -f "$1" ] && cmp -s "$1" "$T/expect/$2"; }

# field FILE OFFSET WIDTH: a text field of a stored-message header, up to NUL
field() { dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr -d '\0'; }

# ends_with FILE EXPECTED: the file ends with the expected bytes
ends_with() {
    local size
    size=$(stat -c %s "$T/expect/$2")
    tail -c "$size" "$1" | cmp -s - "$T/expect/$2"
}
complete_msg() { ends_with "$1" netmail_end || ends_with "$1" echomail_end; }

# requests DIR: the AreaFix requests in the node's netmail directory
requests() {
    local f
    for f in "$1"/NETMAIL/*.msg; do
        [ -f "$f" ] || continue
        [ "$(field "$f" 36 36)" = AreaFix ] && echo "$f"
    done
}

# has_request DIR TAG PASSWORD: a complete request with "-TAG" for the uplink
# of that password is on disk
has_request() {
    local f
    for f in $(requests "$1"); do
        [ "$(field "$f" 72 72)" = "$3" ] || continue
        grep -aqF -- "-$2"$'\r' "$f" && complete_msg "$f" && return 0
    done
    return 1
}

# pending_request DIR TAG PASSWORD: a complete request with "-TAG" is on disk
# under its hidden pending name, and the journal that has the next run give
# it its own name is there
pending_request() {
    local f
    [ -s "$1/Echoreap.Jnl" ] || return 1
    for f in "$1"/NETMAIL/.echoreap-*.tmp; do
        [ -f "$f" ] || continue
        [ "$(field "$f" 36 36)" = AreaFix ] || continue
        [ "$(field "$f" 72 72)" = "$3" ] || continue
        grep -aqF -- "-$2"$'\r' "$f" && complete_msg "$f" && return 0
    done
    return 1
}

# requests_ahead DIR: a request names an area whose line is still in the
# areas file
requests_ahead() {
    local f tag
    for f in $(requests "$1"); do
        for tag in GONE ALSO; do
            if grep -aqF -- "-$tag"$'\r' "$f" && grep -aqF -- "#MSG\\$tag $tag " "$1/AREAS.BBS"; then
                return 0
            fi
        done
    done
    return 1
}

# created_messages DIR: messages the run created (all but the earlier one)
created_messages() {
    local f
    for f in "$1"/NETMAIL/*.msg "$1"/FAN/*.msg; do
        [ -e "$f" ] || continue
        [ "$f" = "$1/NETMAIL/1.msg" ] && continue
        echo "$f"
    done
}

# ---------------------------------------------------------------------------
# Running the program.

ENV=(env -i "PATH=$PATH" "TZ=UTC")
[ -n "${UBSAN_OPTIONS:-}" ] && ENV+=("UBSAN_OPTIONS=$UBSAN_OPTIONS")
# In a sanitizer build: the leak checker cannot work under ptrace, so runs
# under strace go without it.
TRACED_ENV=("${ENV[@]}" "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
[ -n "${ASAN_OPTIONS:-}" ] && ENV+=("ASAN_OPTIONS=$ASAN_OPTIONS")

# run_in DIR OUT ERR [STRACE-ARGS...]: runs echoreap in DIR, under strace when
# arguments for it are given; sets STATUS (137 for a killed run).
run_in() {
    local d=$1 out=$2 err=$3
    shift 3
    if [ $# -gt 0 ]; then
        # The subshell reaps the killed strace itself, so no "Killed" line
        # of this shell disturbs the output.
        ( cd "$d" && "${TRACED_ENV[@]}" strace -qq -o /dev/null "$@" -- "$ECHOREAP" >"$out" 2>"$err" 9<&-
          exit $? ) 2>/dev/null
    else
        ( cd "$d" && "${ENV[@]}" "$ECHOREAP" >"$out" 2>"$err" 9<&- )
    fi
    STATUS=$?
}

# The fatal messages of the program, as its last console line.
FATAL='^(Error.*|Could not read AreaFix\.Ctl file|Unable to open .* for writing|.* in line 0 of module ECHOREAP at address [0-9A-F]{4}:[0-9A-F]{4}|Warning: Could not name the messages of an interrupted run; a later run will try again)$'
# The warning of a run whose messages could not all be named: they stay
# hidden, listed in the journal, for a later run.
NAMING='^Warning: Could not name the messages of (this|an interrupted) run; a later run will try again$'

# ---------------------------------------------------------------------------
# The properties, checked after each run. Each violation is one line in
# PROBLEMS; OUTCOME names how the run ended.

problem() { PROBLEMS+="$1"$'\n'; }
FOREIGN_TEMP=""  # set while an "Echoreap.$$$" of another program is in the node

# Storage a run could not delete is told about on the console.
check_storage() {
    local d=$1 out=$2 tag
    for tag in GONE ALSO; do
        [ -e "$d/MSG/$tag" ] || continue
        grep -qxE "Warning: (Could not delete files in|Directory) MSG\\\\$tag( not removed)?" "$out" ||
            problem "storage of $tag left without a warning"
    done
}

check_done_state() {
    local d=$1 out=$2 f
    is "$d/AREAS.BBS" new_areas || problem "areas file is not the new one"
    is "$d/AREAS.Bak" old_areas || problem "AREAS.Bak does not hold the old areas file"
    is "$d/Echoreap.Que" new_queue || problem "queue is not the new one"
    # A queue backup that could not be made stops nothing: the new queue is
    # written all the same, and no partial backup is left.
    is "$d/Echoreap.Bak" "${QUEUE_BACKUP:-old_queue}" || [ ! -e "$d/Echoreap.Bak" ] ||
        problem "Echoreap.Bak does not hold the old queue"
    has_request "$d" GONE SECRET || problem "no complete request -GONE to 2:280/2"
    has_request "$d" ALSO OTHER || problem "no complete request -ALSO to 2:280/3"
    [ -e "$d/Echoreap.\$\$\$" ] && problem "Echoreap.\$\$\$ left behind"
    [ -e "$d/Echoreap.Qu\$" ] && problem "Echoreap.Qu\$ left behind"
    check_storage "$d" "$out"
    # The SysOp report is finished after the areas file was replaced; one
    # whose end could not be written is told about.
    for f in $(created_messages "$d"); do
        local name=${f##*/}
        complete_msg "$f" || grep -qxF "Warning: Could not write NETMAIL\\${name%.msg}.Msg" "$out" ||
            problem "message ${f#$d/} is incomplete, without a warning"
    done
}

# check_after_run DIR OUT ERR
check_after_run() {
    local d=$1 out=$2 err=$3 areas=none
    PROBLEMS=""
    OUTCOME=""
    # Only the dynamic loader or a sanitizer's runtime whose own system call
    # failed (not one of its reports) may write to standard error; the exit
    # status is then theirs, not the program's.
    local runtime=""
    if [ "$STATUS" = 127 ] && grep -q 'error while loading shared libraries' "$err"; then
        runtime=loader
    elif grep -q 'Sanitizer has encountered a fatal error' "$err" &&
         ! grep -qE 'ERROR: [A-Za-z]+Sanitizer|runtime error' "$err"; then
        runtime=sanitizer
    elif [ -s "$err" ]; then
        problem "standard error: $(head -c 300 "$err" | tr '\n' ' ')"
    fi
    is "$d/AreaFix.Ctl" ctl || problem "AreaFix.Ctl changed"
    is "$d/Echoreap.Cfg" cfg || problem "Echoreap.Cfg changed"
    is "$d/NETMAIL/1.msg" earlier_netmail || problem "an earlier netmail changed"
    if is "$d/AREAS.BBS" old_areas; then
        areas=old
    elif is "$d/AREAS.BBS" new_areas; then
        areas=new
    else
        problem "areas file is neither the old nor the new one"
    fi
    if ! is "$d/Echoreap.Que" old_queue && ! is "$d/Echoreap.Que" new_queue &&
       ! { [ ! -e "$d/Echoreap.Que" ] && is "$d/Echoreap.Bak" old_queue; }; then
        problem "queue is neither at its name nor at its backup name"
    fi
    if [ "$areas" = new ]; then
        has_request "$d" GONE SECRET || pending_request "$d" GONE SECRET ||
            problem "GONE left the areas file, but 2:280/2 has no request"
        has_request "$d" ALSO OTHER || pending_request "$d" ALSO OTHER ||
            problem "ALSO left the areas file, but 2:280/3 has no request"
    fi
    requests_ahead "$d" && problem "a request names an area still in the areas file"
    [ -n "$runtime" ] && STATUS=runtime
    case $STATUS in
        runtime)
            # Nothing to say about the exit status; the files must be sound.
            OUTCOME="$runtime failed"
            ;;
        2|3)
            OUTCOME="done"
            check_done_state "$d" "$out"
            ;;
        0)
            OUTCOME="nothing removed"
            [ "$areas" = old ] || problem "status 0, but the areas file changed"
            [ -n "$(requests "$d")" ] && problem "status 0, but requests were written"
            ;;
        1)
            if [ "$areas" = new ] && grep -qE "$NAMING" "$out"; then
                OUTCOME="stopped, naming failed"
                [ -s "$d/Echoreap.Jnl" ] || problem "messages not named, but the journal is gone"
                return
            fi
            # The fatal message is the last line, or the last but one when
            # the line of its cause follows it.
            tail -n 2 "$out" | grep -qE "$FATAL" ||
                problem "status 1 without a fatal message: $(tail -n 1 "$out")"
            if [ "$areas" = old ]; then
                OUTCOME="stopped, unchanged"
                # A temporary file whose opening failed after it was created
                # stays, empty.
                if [ -e "$d/Echoreap.\$\$\$" ] && [ -z "$FOREIGN_TEMP" ] &&
                   ! { [ ! -s "$d/Echoreap.\$\$\$" ] &&
                       tail -n 2 "$out" | grep -qx 'Error opening temporary output file'; }; then
                    problem "stopped, but Echoreap.\$\$\$ left behind"
                fi
                [ -n "$(created_messages "$d")" ] && problem "stopped, but created messages left behind"
            else
                OUTCOME="stopped, areas replaced"
                tail -n 1 "$out" | grep -qx 'Error writing new Echoreap.Que file' ||
                    problem "stopped after the areas file was replaced, not while writing the queue"
                is "$d/Echoreap.Bak" old_queue || is "$d/Echoreap.Que" old_queue ||
                    problem "stopped while writing the queue, but the previous queue is lost"
            fi
            ;;
        137)
            OUTCOME="killed, $areas areas file"
            if [ "$areas" = old ] && requests_ahead "$d"; then OUTCOME="killed, requests ahead"; fi
            ;;
        *)
            problem "unexpected exit status $STATUS"
            OUTCOME="status $STATUS"
            ;;
    esac
}

# check_recovered DIR: after a later run without faults, the node is where a
# run without faults brings it. Storage the first run could not delete and
# duplicate requests are allowed; the queue backup is the queue before the
# last rewrite.
check_recovered() {
    local d=$1
    is "$d/AREAS.BBS" new_areas || problem "after a second run: areas file is not the new one"
    is "$d/AREAS.Bak" old_areas || problem "after a second run: AREAS.Bak does not hold the old areas file"
    is "$d/Echoreap.Que" new_queue || problem "after a second run: queue is not the new one"
    is "$d/Echoreap.Bak" old_queue || is "$d/Echoreap.Bak" new_queue ||
        problem "after a second run: Echoreap.Bak holds neither queue"
    has_request "$d" GONE SECRET || problem "after a second run: no complete request -GONE"
    has_request "$d" ALSO OTHER || problem "after a second run: no complete request -ALSO"
    [ -e "$d/Echoreap.\$\$\$" ] && problem "after a second run: Echoreap.\$\$\$ left behind"
    [ -e "$d/Echoreap.Qu\$" ] && problem "after a second run: Echoreap.Qu\$ left behind"
}

# save_result NO KIND LABEL: the case's result for the table
save_result() {
    { printf '%s\t%s\t%s\t%s\n' "$2" "$3" "$STATUS" "$OUTCOME"; printf '%s' "$PROBLEMS"; } \
        >"$T/results/$(printf '%06d' "$1")"
}

# run_again DIR ORDINAL: after a run that did not do everything, a run
# without faults must bring the node to where a run without faults does.
# STATUS stays that of the run before.
run_again() {
    local d=$1 which=$2 first=$STATUS
    run_in "$d" "$d.out2" "$d.err2"
    [ -s "$d.err2" ] && problem "$which run, standard error: $(head -c 300 "$d.err2" | tr '\n' ' ')"
    case $STATUS in 0|2|3) ;; *) problem "$which run ended with status $STATUS" ;; esac
    check_recovered "$d"
    STATUS=$first
}

# fault_case NO KIND LABEL STRACE-ARGS...: one run with the fault, its
# checks, and, unless it did everything, a second run without faults.
fault_case() {
    local no=$1 kind=$2 label=$3 d=$T/case-$1
    shift 3
    make_node "$d"
    run_in "$d" "$d.out" "$d.err" "$@"
    check_after_run "$d" "$d.out" "$d.err"
    [ "$OUTCOME" != "done" ] && run_again "$d" second
    save_result "$no" "$kind" "$label"
    [ -z "$PROBLEMS" ] && rm -rf "$d" "$d".out* "$d".err*
}

# ---------------------------------------------------------------------------
# The sample run: how often it calls each system call.

make_node "$T/sample"
run_in "$T/sample" "$T/sample.out" "$T/sample.err" -y -o "$T/trace"
check_after_run "$T/sample" "$T/sample.out" "$T/sample.err"
if [ "$STATUS" != 3 ] || [ -n "$PROBLEMS" ]; then
    echo "FAIL - the sample run without faults (status $STATUS):"
    printf '%s' "$PROBLEMS" | sed 's/^/       /'
    cat "$T/sample.out"
    echo "fault suite: 0 passed, 1 failed"
    echo "scratch directory kept: $T"
    exit 1
fi
# System calls by name, in the order of their first use, with their counts.
mapfile -t CALLS < <(sed -n 's/^\([a-z_0-9]*\)(.*/\1/p' "$T/trace" |
                     awk '{ if (!($1 in n)) order[++k] = $1; n[$1]++ }
                          END { for (i = 1; i <= k; i++) print order[i], n[order[i]] }')
declare -A CALLED
TOTAL=0
for entry in "${CALLS[@]}"; do
    CALLED[${entry% *}]=${entry#* }
    TOTAL=$((TOTAL + ${entry#* }))
done
if [ "$STRIDE" = 1 ]; then which="every case"; else which="one case in $STRIDE"; fi
echo "sample run: $TOTAL system calls of ${#CALLS[@]} kinds; $which of each kind, $JOBS at a time"

# ---------------------------------------------------------------------------
# The cases, run $JOBS at a time.

CASE_NO=0
RUNNING=0
start_job() {  # start_job FUNCTION ARGS...: FUNCTION NO ARGS... in the background
    local function=$1
    shift
    CASE_NO=$((CASE_NO + 1))
    if [ "$RUNNING" -ge "$JOBS" ]; then
        wait -n
        RUNNING=$((RUNNING - 1))
    fi
    "$function" "$CASE_NO" "$@" &
    RUNNING=$((RUNNING + 1))
}
start_case() { start_job fault_case "$@"; }  # start_case KIND LABEL STRACE-ARGS...

# each_call KIND SYSCALL INJECTION: the fault at the k-th call, for each k
each_call() {
    local kind=$1 call=$2 injection=$3 n=${CALLED[$2]:-0} k
    for ((k = 1; k <= n; k += STRIDE)); do
        start_case "$kind" "$call #$k" -e "inject=$call:$injection:when=$k"
    done
}

each_call "write fails: disk full (ENOSPC)" write error=ENOSPC
each_call "write stores nothing (returns 0)" write retval=0
each_call "fsync fails (EIO)" fsync error=EIO
each_call "close fails (EIO)" close error=EIO
each_call "rename fails (EIO)" rename error=EIO
each_call "message naming fails (EACCES)" renameat2 error=EACCES
each_call "link fails (EIO)" link error=EIO
start_case "no hard links (link: EPERM)" "every link" -e inject=link:error=EPERM
# Without hard links the backups are copies: two more writes, either of
# which may find the disk full.
for ((k = 1; k <= ${CALLED[write]:-0} + 2; k += STRIDE)); do
    start_case "no hard links, write fails (ENOSPC)" "write #$k" -e inject=link:error=EPERM \
        -e "inject=write:error=ENOSPC:when=$k"
done
each_call "open fails: no handle (EMFILE)" openat error=EMFILE
each_call "open refused (EACCES)" openat error=EACCES
each_call "read fails (EIO)" read error=EIO
each_call "delete fails (EIO)" unlink error=EIO
each_call "truncation fails (EIO)" ftruncate error=EIO
each_call "directory read fails (EIO)" getdents64 error=EIO
each_call "stat fails (EIO)" newfstatat error=EIO
each_call "lock held elsewhere (flock)" flock error=EAGAIN
# SIGKILL at the entry of every system call of the sample run: that call
# does not happen, nor anything after it.
for entry in "${CALLS[@]}"; do
    each_call "SIGKILL at a system call" "${entry% *}" signal=KILL
done

# recovery_case NO LABEL STRACE-ARGS...: the node as a run killed right
# before it named its messages leaves it (the new areas file, the journal,
# every message still hidden); then a run with the fault, which finishes
# that run, and a run without faults.
recovery_case() {
    local no=$1 label=$2 d=$T/case-$1
    shift 2
    make_node "$d"
    run_in "$d" "$d.out0" "$d.err0" -e inject=renameat2:signal=KILL:when=1
    local killed=$STATUS
    run_in "$d" "$d.out" "$d.err" "$@"
    check_after_run "$d" "$d.out" "$d.err"
    [ "$killed" = 137 ] || problem "the run to be interrupted ended with status $killed"
    if [ "$OUTCOME" = "stopped, naming failed" ]; then
        tail -n 1 "$d.out" | grep -qE "$NAMING" ||
            problem "the last line is not the warning: $(tail -n 1 "$d.out")"
    elif [ "$OUTCOME" != "done" ]; then
        problem "the interrupted run's messages failed to be named, not told as such"
    fi
    if [ "$OUTCOME" != "done" ]; then
        run_again "$d" third
        [ -e "$d/Echoreap.Jnl" ] && problem "after a third run: the journal is still there"
    fi
    save_result "$no" "finishing a run: naming fails" "$label"
    [ -z "$PROBLEMS" ] && rm -rf "$d" "$d".out* "$d".err*
}
# The interrupted run has four messages to name: a fault at each naming,
# and at every one of them.
for ((k = 1; k <= ${CALLED[renameat2]:-0}; k += STRIDE)); do
    start_job recovery_case "renameat2 #$k (EACCES)" -e "inject=renameat2:error=EACCES:when=$k"
done
start_job recovery_case "every renameat2 (EIO)" -e inject=renameat2:error=EIO

# tosser_case NO LABEL INJECTION: a run killed by INJECTION with its journal
# written (at the replacement of the areas file, or at the naming of its
# messages right after it); then the tosser renames a new areas file, the
# one at the name with a line of its own added, over it (crashmail's
# auto-add); then a run without faults. That run withdraws the killed run's
# requests when its areas are still listed (and retires them itself), or
# names them when they are not: either way every request and report is on
# disk once, and the run ends with status 3.
tosser_case() {
    local no=$1 label=$2 d=$T/case-$1 f
    shift 2
    make_node "$d"
    run_in "$d" "$d.out0" "$d.err0" "$@"
    PROBLEMS=""
    [ "$STATUS" = 137 ] || problem "the run to be interrupted ended with status $STATUS"
    [ -s "$d/Echoreap.Jnl" ] || problem "the interrupted run left no journal"
    local replaced=no
    is "$d/AREAS.BBS" new_areas && replaced=yes
    { cat "$d/AREAS.BBS"; printf '#MSG\\NEW NEW 2:280/2 2:280/10\r\n'; } >"$d/AREAS.new"
    mv "$d/AREAS.new" "$d/AREAS.BBS"
    run_in "$d" "$d.out" "$d.err"
    [ -s "$d.err" ] && problem "standard error: $(head -c 300 "$d.err" | tr '\n' ' ')"
    [ "$STATUS" = 3 ] || problem "the next run ended with status $STATUS, not 3"
    local expected=$T/expect/tosser_areas_$no
    { cat "$T/expect/new_areas"; printf '#MSG\\NEW NEW 2:280/2 2:280/10\r\n'; } >"$expected"
    cmp -s "$d/AREAS.BBS" "$expected" || problem "the areas file is not the new one with the tosser's line"
    if [ "$replaced" = yes ]; then
        grep -qxF 'Warning: Finished the messages of an interrupted run' "$d.out" ||
            problem "the interrupted run's messages were not finished"
    else
        grep -qxF 'Warning: The areas file changed after an interrupted run; its requests were withdrawn' "$d.out" ||
            problem "the interrupted run's requests were not withdrawn"
    fi
    [ "$(requests "$d" | wc -l)" = 2 ] || problem "$(requests "$d" | wc -l) requests, not 2"
    has_request "$d" GONE SECRET || problem "no complete request -GONE to 2:280/2"
    has_request "$d" ALSO OTHER || problem "no complete request -ALSO to 2:280/3"
    # The killed run's SysOp report, named by the next run, lacks the lines
    # a run writes after the replacement; it is there all the same, once.
    local reports=0
    for f in "$d"/NETMAIL/*.msg; do
        [ "$(field "$f" 36 36)" = "John Doe" ] && reports=$((reports + 1))
    done
    [ "$reports" = 1 ] || problem "$reports SysOp reports, not 1"
    [ "$(ls "$d/FAN" | grep -c '\.msg$')" = 1 ] || problem "no Dead Areas Report, or more than one"
    [ -n "$(ls -A "$d/NETMAIL" "$d/FAN" | grep '^\.')" ] && problem "hidden files left behind"
    [ -e "$d/Echoreap.Jnl" ] && problem "the journal left behind"
    OUTCOME="done"
    [ -n "$PROBLEMS" ] && OUTCOME="status $STATUS"
    save_result "$no" "interrupted run, then the tosser rewrote the areas file" "$label"
    [ -z "$PROBLEMS" ] && rm -rf "$d" "$d".out* "$d".err*
}
# The journal is given its name by the first rename, the areas file is
# replaced by the second; the messages are named after it.
start_job tosser_case "killed at the replacement" -e inject=rename:signal=KILL:when=2
start_job tosser_case "killed at the first naming" -e inject=renameat2:signal=KILL:when=1

# Many storage areas: a node on which 1,000 due areas have storage (one
# message each), killed at the entry of every k-th unlink and rmdir. The
# log tells each change before it is made: every message file or storage
# directory that is gone has its area's "Deleting" line in the log. The
# areas file is the old one or the new one, and a run without faults
# afterwards retires what is left.
MANY_AREAS=1000
M=$T/many-template
mkdir -p "$M/NETMAIL"
cp "$T/expect/ctl" "$M/AreaFix.Ctl"
put "$M/Echoreap.Cfg" $'LOG Echoreap.Log\r\n'
MANY_TAGS=()
for ((i = 1; i <= MANY_AREAS; i++)); do MANY_TAGS+=("$(printf 'A%04d' "$i")"); done
{
    printf '; areas of 2:280/1\r\n'
    for tag in "${MANY_TAGS[@]}"; do printf '#MSG\\%s %s 2:280/2\r\n' "$tag" "$tag"; done
    printf '#MSG\\BUSY BUSY 2:280/2 2:280/10\r\n'
} >"$M/AREAS.BBS"
{
    printf '%s' "$QUEUE_HEAD"
    for tag in "${MANY_TAGS[@]}"; do printf '%s 01-01-2020\r\n' "$tag"; done
} >"$M/Echoreap.Que"
put "$T/expect/many_new_areas" $'; areas of 2:280/1\r\n#MSG\\BUSY BUSY 2:280/2 2:280/10\r\n'
for tag in "${MANY_TAGS[@]}" BUSY; do
    mkdir -p "$M/MSG/$tag"
    put "$M/MSG/$tag/1.msg" "mail of $tag"
done

# many_gone DIR: the tags whose message file or directory is gone, sorted
many_gone() {
    local tag
    for tag in "${MANY_TAGS[@]}"; do [ -e "$1/MSG/$tag/1.msg" ] || echo "$tag"; done
}
# many_logged DIR: the tags the log has a "Deleting" line of, sorted
many_logged() {
    [ -f "$1/Echoreap.Log" ] || return 0
    sed -n 's/^+ .* ECHOREAP Deleting \(A[0-9]*\) from 2:280\/2\r$/\1/p' "$1/Echoreap.Log" | sort
}

# many_case NO LABEL STRACE-ARGS...
many_case() {
    local no=$1 label=$2 d=$T/many-$1 untold
    shift 2
    rm -rf "$d"
    cp -a "$M" "$d"
    run_in "$d" "$d.out" "$d.err" "$@"
    PROBLEMS=""
    [ -s "$d.err" ] && problem "standard error: $(head -c 300 "$d.err" | tr '\n' ' ')"
    [ "$STATUS" = 137 ] || problem "the run was not killed (status $STATUS)"
    untold=$(comm -23 <(many_gone "$d") <(many_logged "$d"))
    [ -n "$untold" ] &&
        problem "storage gone without its \"Deleting\" line in the log: $(echo $untold | cut -c1-200)"
    OUTCOME="killed, old areas file"
    if is "$d/AREAS.BBS" many_new_areas; then
        OUTCOME="killed, new areas file"
    elif ! cmp -s "$d/AREAS.BBS" "$M/AREAS.BBS"; then
        problem "areas file is neither the old nor the new one"
    fi
    local first=$STATUS
    run_in "$d" "$d.out2" "$d.err2"
    [ -s "$d.err2" ] && problem "second run, standard error: $(head -c 300 "$d.err2" | tr '\n' ' ')"
    case $STATUS in 0|2) ;; *) problem "second run ended with status $STATUS" ;; esac
    is "$d/AREAS.BBS" many_new_areas || problem "after a second run: areas file is not the new one"
    [ -z "$(many_gone "$d" | comm -13 - <(printf '%s\n' "${MANY_TAGS[@]}"))" ] ||
        problem "after a second run: storage left"
    STATUS=$first
    save_result "$no" "SIGKILL deleting 1,000 storage areas" "$label"
    [ -z "$PROBLEMS" ] && rm -rf "$d" "$d".out* "$d".err*
}
# The k-th unlink and rmdir for the first few k, then every 97th; every
# thread of the run is traced.
for call in unlink rmdir; do
    for ((k = 1; k <= MANY_AREAS + 5; k += (k < 3 ? 1 : 97 * STRIDE))); do
        start_job many_case "$call #$k" -f -e "inject=$call:signal=KILL:when=$k"
    done
done

# pair_case NO: two runs started together on one node. One of them takes
# the run lock and does everything; the other finds the lock held ("Error!
# Echoreap is already running here", status 1, nothing changed, nothing
# logged) or starts once the first has ended (status 0, nothing due). Every
# request and report is on disk, once.
pair_run() { run_in "$1" "$2" "$3"; echo "$STATUS" >"$4"; }
pair_case() {
    local no=$1 d=$T/pair-$1 a b f
    make_node "$d"
    PROBLEMS=""
    pair_run "$d" "$d.out1" "$d.err1" "$d.st1" &
    a=$!
    pair_run "$d" "$d.out2" "$d.err2" "$d.st2" &
    b=$!
    wait "$a" "$b"
    local s1 s2
    s1=$(cat "$d.st1") s2=$(cat "$d.st2")
    STATUS="$s1+$s2"
    for f in 1 2; do
        [ -s "$d.err$f" ] && problem "run $f, standard error: $(head -c 300 "$d.err$f" | tr '\n' ' ')"
    done
    local done_runs=0 other="" done_out=""
    for f in 1 2; do
        case $(cat "$d.st$f") in
            3) done_runs=$((done_runs + 1)); done_out=$d.out$f ;;
            0) other=after ;;
            1) other=refused
               tail -n 1 "$d.out$f" | grep -qxF 'Error!  Echoreap is already running here' ||
                   problem "run $f: status 1, but not refused by the run lock: $(tail -n 1 "$d.out$f")" ;;
            *) problem "run $f ended with status $(cat "$d.st$f")" ;;
        esac
    done
    [ "$done_runs" = 1 ] || problem "$done_runs runs did the work, not one"
    # A run that starts once the first has ended backs up the queue the first
    # one wrote.
    if [ -n "$done_out" ]; then
        if [ "$other" = after ]; then
            QUEUE_BACKUP=new_queue check_done_state "$d" "$done_out"
        else
            check_done_state "$d" "$done_out"
        fi
    fi
    OUTCOME="one done, one ${other:-?}"
    is "$d/AREAS.BBS" new_areas || problem "areas file is not the new one"
    is "$d/Echoreap.Que" new_queue || problem "queue is not the new one"
    [ "$(requests "$d" | wc -l)" = 2 ] || problem "$(requests "$d" | wc -l) requests, not 2"
    has_request "$d" GONE SECRET || problem "no complete request -GONE to 2:280/2"
    has_request "$d" ALSO OTHER || problem "no complete request -ALSO to 2:280/3"
    local reports=0
    for f in "$d"/NETMAIL/*.msg; do
        [ "$(field "$f" 36 36)" = "John Doe" ] && complete_msg "$f" && reports=$((reports + 1))
    done
    [ "$reports" = 1 ] || problem "$reports SysOp reports, not 1"
    [ "$(ls "$d/FAN" | grep -c '\.msg$')" = 1 ] || problem "no Dead Areas Report, or more than one"
    [ -n "$(ls -A "$d/NETMAIL" "$d/FAN" | grep '^\.')" ] && problem "hidden files left behind"
    [ -e "$d/Echoreap.Jnl" ] && problem "the journal left behind"
    [ -e "$d/Echoreap.Lck" ] && problem "the run lock file left behind"
    local logged=2
    [ "$other" = refused ] && logged=1
    [ "$(grep -c 'Begin Echoreap' "$d/Echoreap.Log")" = "$logged" ] ||
        problem "the log holds $(grep -c 'Begin Echoreap' "$d/Echoreap.Log") runs, not $logged"
    save_result "$no" "two runs started together" "pair $no"
    [ -z "$PROBLEMS" ] && rm -rf "$d" "$d".out* "$d".err* "$d".st*
}
PAIRS=${ECHOREAP_FAULT_PAIRS:-100}
for ((k = 1; k <= PAIRS; k += STRIDE)); do start_job pair_case; done
wait

# ---------------------------------------------------------------------------
# Locks that another process holds; run one at a time, this shell holding
# the lock on its descriptor 9.

# lock_case LABEL FILE MODE MESSAGE: FILE is locked (-x or -s) while the
# program runs; the run must stop with MESSAGE and change nothing.
lock_case() {
    local label=$1 file=$2 mode=$3 message=$4 d=$T/lock
    CASE_NO=$((CASE_NO + 1))
    make_node "$d"
    FOREIGN_TEMP=""
    if [ ! -e "$d/$file" ]; then
        put "$d/$file" "another program's file"
        FOREIGN_TEMP=1
    fi
    rm -rf "$T/before" && cp -a "$d" "$T/before"
    exec 9<"$d/$file"
    flock "$mode" -n 9
    run_in "$d" "$d.out" "$d.err"
    exec 9<&-
    check_after_run "$d" "$d.out" "$d.err"
    [ "$STATUS" = 1 ] || problem "status $STATUS, not 1"
    # The message, then the line of its cause.
    tail -n 2 "$d.out" | head -n 1 | grep -qxF -- "$message" ||
        problem "the last line but one is not \"$message\""
    tail -n 1 "$d.out" | grep -q '^Locked by another program: /' ||
        problem "the last line does not name the lock: $(tail -n 1 "$d.out")"
    # Nothing but the log may change.
    rm -f "$d/Echoreap.Log" "$T/before/Echoreap.Log"
    diff -r "$T/before" "$d" >/dev/null ||
        problem "files changed: $(diff -rq "$T/before" "$d" | head -3 | tr '\n' ' ')"
    save_result "$CASE_NO" "lock held before the run" "$label"
    FOREIGN_TEMP=""
}

lock_case "areas file, exclusively" AREAS.BBS -x 'Error!  Could not read AREAS.BBS'
lock_case "areas file, shared (a reader)" AREAS.BBS -s 'Error!  Could not read AREAS.BBS'
lock_case "queue file" Echoreap.Que -x 'Error!  Could not read Echoreap.Que'
lock_case "Echoreap.\$\$\$ of another program" 'Echoreap.$$$' -x 'Error opening temporary output file'

# The queue is locked by another process after the run read it: the run
# stops before it replaces anything. The run is held for five seconds at its
# first sync (the temporary areas file's, as the closing begins) while the
# lock is taken: time enough for this shell even on a loaded machine.
CASE_NO=$((CASE_NO + 1))
d=$T/midrun
make_node "$d"
( cd "$d" && "${TRACED_ENV[@]}" strace -qq -o /dev/null -e inject=fsync:delay_enter=5s:when=1 \
    -- "$ECHOREAP" >"$d.out" 2>"$d.err" 9<&- ) &
RUN_PID=$!
for ((i = 0; i < 200; i++)); do
    [ -e "$d/Echoreap.\$\$\$" ] && break
    sleep 0.05
done
sleep 0.3
exec 9<"$d/Echoreap.Que"
flock -x -n 9 || echo "note: the queue could not be locked during the run"
wait "$RUN_PID"
STATUS=$?
exec 9<&-
check_after_run "$d" "$d.out" "$d.err"
[ "$STATUS" = 1 ] || problem "status $STATUS, not 1"
tail -n 1 "$d.out" | grep -qxF 'Error!  Could not read Echoreap.Que' ||
    problem "the last line is not about the queue file"
[ -n "$(requests "$d")" ] && problem "requests left behind"
save_result "$CASE_NO" "lock taken during the run" "queue file, as the closing begins"

# An areas file that is a symbolic link to the tosser's own file: the file
# the link leads to is replaced, the link stays.
CASE_NO=$((CASE_NO + 1))
d=$T/link
make_node "$d"
mkdir "$d/TOSSER"
mv "$d/AREAS.BBS" "$d/TOSSER/AREAS.BBS"
ln -s TOSSER/AREAS.BBS "$d/AREAS.BBS"
run_in "$d" "$d.out" "$d.err"
check_after_run "$d" "$d.out" "$d.err"
[ "$STATUS" = 3 ] || problem "status $STATUS, not 3"
[ "$(readlink "$d/AREAS.BBS")" = TOSSER/AREAS.BBS ] || problem "the link was replaced"
is "$d/TOSSER/AREAS.BBS" new_areas || problem "the file behind the link is not the new one"
save_result "$CASE_NO" "areas file behind a symbolic link" "the file it leads to"

# ---------------------------------------------------------------------------
# Power loss: after it, only what was synced counts. The sample run's trace
# (descriptors shown with their paths) must show each file the new state
# depends on synced, and each directory entry it needs synced, before the
# rename that makes that state the node's.

D=$T/sample
# at CALL TEXT: the numbers of the trace lines of that call holding the
# text (only calls that succeeded, for those that return 0)
at() { grep -nF -- "$2" "$T/trace" | grep -vE '= -1 ' | sed -n "s/^\([0-9]*\):$1(.*/\1/p"; }
# last_before LIMIT NUMBERS... / first_after LIMIT NUMBERS...
last_before() { local limit=$1 n best=0; shift; for n; do [ "$n" -lt "$limit" ] && best=$n; done; echo "$best"; }
first_after() { local limit=$1 n; shift; for n; do [ "$n" -gt "$limit" ] && { echo "$n"; return; }; done; echo 0; }

# synced_before FILE DIR COMMIT: the file's last write before the commit
# line is followed by its sync before the commit; with a DIR, that directory
# is synced after the file was created, before the commit too (a file that
# keeps its name needs its entry on disk; a new file renamed at the commit
# needs only the directory sync after the rename)
synced_before() {
    local file=$1 dir=$2 commit=$3 w s c ds
    w=$(last_before "$commit" $(at write "<$file>"))
    s=$(first_after "$w" $(at fsync "<$file>)"))
    [ "$w" -gt 0 ] && [ "$s" -gt 0 ] && [ "$s" -lt "$commit" ] ||
        problem "${file#$D/}: not synced after its last write before the rename"
    [ -n "$dir" ] || return 0
    c=$(last_before "$commit" $(at openat "\"./${file#$D/}\""))
    ds=$(first_after "$c" $(at fsync "<$dir>)"))
    [ "$c" -gt 0 ] && [ "$ds" -gt 0 ] && [ "$ds" -lt "$commit" ] ||
        problem "${file#$D/}: its directory is not synced after its creation, before the rename"
}

sync_case() {  # sync_case LABEL: records the problems found so far
    CASE_NO=$((CASE_NO + 1))
    STATUS=3
    OUTCOME="done"
    save_result "$CASE_NO" "power loss: what is synced before" "$1"
}

AREAS_COMMIT=$(at rename '"./Echoreap.$$$", "./AREAS.BBS")' | head -n 1)
QUEUE_COMMIT=$(at rename '"./Echoreap.Qu$", "./Echoreap.Que")' | head -n 1)
if [ -z "$AREAS_COMMIT" ] || [ -z "$QUEUE_COMMIT" ]; then
    PROBLEMS="the sample run's trace shows no rename of the new areas file and queue"$'\n'
    sync_case "the renames"
else
    PROBLEMS=""
    synced_before "$D/Echoreap.\$\$\$" "" "$AREAS_COMMIT"
    sync_case "the new areas file, before it takes the name"
    PROBLEMS=""
    for f in NETMAIL/.echoreap-2.tmp NETMAIL/.echoreap-3.tmp NETMAIL/.echoreap-4.tmp FAN/.echoreap-2.tmp; do
        synced_before "$D/$f" "$D/${f%/*}" "$AREAS_COMMIT"
    done
    synced_before "$D/Echoreap.Jn\$" "" "$AREAS_COMMIT"
    j=$(at rename '"Echoreap.Jn$", "Echoreap.Jnl")' | head -n 1)
    [ -n "$j" ] && [ "$j" -lt "$AREAS_COMMIT" ] ||
        problem "Echoreap.Jnl: not given its name before the areas file is replaced"
    # The messages take their own names only after the areas file did.
    for f in 3 4; do
        r=$(at renameat2 "\"./NETMAIL/.echoreap-$f.tmp\"" | head -n 1)
        [ -n "$r" ] && [ "$r" -gt "$AREAS_COMMIT" ] ||
            problem "NETMAIL/$f.msg: not named after the areas file was replaced"
    done
    sync_case "the requests, reports and journal, before the areas file is replaced"
    PROBLEMS=""
    l=$(at link '"./AREAS.BBS", "./AREAS.Bak")' | head -n 1)
    s=$(first_after "${l:-0}" $(at fsync "<$D>)"))
    [ -n "$l" ] && [ "$s" -gt 0 ] && [ "$s" -lt "$AREAS_COMMIT" ] ||
        problem "AREAS.Bak: the backup is not synced before the areas file is replaced"
    [ "$(first_after "$AREAS_COMMIT" $(at fsync "<$D>)"))" -gt 0 ] ||
        problem "the directory is not synced after the areas file was replaced"
    sync_case "the areas file's backup, before; its directory, after"
    PROBLEMS=""
    synced_before "$D/Echoreap.Qu\$" "" "$QUEUE_COMMIT"
    l=$(at link '"./Echoreap.Que", "./Echoreap.Bak")' | head -n 1)
    s=$(first_after "${l:-0}" $(at fsync "<$D>)"))
    [ -n "$l" ] && [ "$s" -gt 0 ] && [ "$s" -lt "$QUEUE_COMMIT" ] ||
        problem "Echoreap.Bak: the backup is not synced before the queue is replaced"
    [ "$(first_after "$QUEUE_COMMIT" $(at fsync "<$D>)"))" -gt 0 ] ||
        problem "the directory is not synced after the queue was replaced"
    sync_case "the new queue and its backup, before; its directory, after"
fi

# ---------------------------------------------------------------------------
# The summary table: one row per kind of fault, a column per outcome.

OUTCOMES=("done" "nothing removed" "stopped, unchanged" "stopped, areas replaced"
          "stopped, naming failed" "killed, old areas file" "killed, requests ahead"
          "killed, new areas file" "one done, one refused" "one done, one after"
          "loader failed" "sanitizer failed")
declare -A COUNT
KINDS=()
PASSED=0
FAILED=0
for result in "$T"/results/*; do
    IFS=$'\t' read -r kind label status outcome <"$result"
    [ -n "${COUNT[$kind/runs]:-}" ] || KINDS+=("$kind")
    COUNT[$kind/runs]=$(( ${COUNT[$kind/runs]:-0} + 1 ))
    COUNT[$kind/$outcome]=$(( ${COUNT[$kind/$outcome]:-0} + 1 ))
    if [ "$(wc -l <"$result")" -le 1 ]; then
        PASSED=$((PASSED + 1))
    else
        FAILED=$((FAILED + 1))
        COUNT[$kind/violations]=$(( ${COUNT[$kind/violations]:-0} + 1 ))
        echo "FAIL - $kind: $label (status $status, $outcome)"
        tail -n +2 "$result" | sed 's/^/       /'
    fi
done

HEADS=("done" "no-op" "stop:old" "stop:new" "stop:nam" "kill:old" "kill:req" "kill:new"
       "2:refus" "2:after" "loader" "asan-rt" "VIOLATED")
printf '\n%-38s %5s' "fault injected" "runs"
for h in "${HEADS[@]}"; do printf ' %8s' "$h"; done
printf '\n'
for k in "${KINDS[@]}"; do
    printf '%-38s %5d' "$k" "${COUNT[$k/runs]}"
    for o in "${OUTCOMES[@]}" violations; do printf ' %8d' "${COUNT[$k/$o]:-0}"; done
    printf '\n'
done
cat <<'LEGEND'

done      status 3 (2 when the settings file could not be read): areas file
          replaced (old one as AREAS.Bak), both requests and
          the reports complete, queue rewritten (old one as Echoreap.Bak)
no-op     status 0: nothing removed, nothing changed
stop:old  status 1 with a fatal message; areas file unchanged, no request, report
          or "Echoreap.$$$" left behind
stop:new  status 1 "Error writing new Echoreap.Que file" after the areas file was
          replaced; the previous queue kept
stop:nam  status 1 "Warning: Could not name the messages of this run (or of an
          interrupted run); a later run will try again": the new areas file,
          every message not named still hidden beside the journal
kill:old  killed; the old areas file, no request written
kill:req  killed; the old areas file, a request visible to the tosser (never
          allowed: requests keep a hidden name until the areas file is replaced)
kill:new  killed; the new areas file with both requests complete on disk, under
          their own names or still hidden beside the journal that has the next
          run name them
2:refus   two runs started together: one did everything, the other found the
          run lock held and stopped with status 1, changing and logging nothing
2:after   two runs started together: the second began after the first ended
          and found nothing due (status 0)
loader    the dynamic loader failed before the program started
asan-rt   the sanitizer's runtime failed on its own system call
VIOLATED  runs in which a property did not hold (listed above the table)
After every run that did not end in "done", a second run without faults must
bring the node to the state a run without faults leaves.

LEGEND

echo "fault suite: $PASSED passed, $FAILED failed"
if [ "$FAILED" -ne 0 ]; then
    echo "scratch directory kept: $T (nodes of failed cases: case-N)"
    exit 1
fi
if [ "${KEEP_SCRATCH:-0}" = 1 ]; then echo "scratch directory kept: $T"; else rm -rf "$T"; fi
exit 0
