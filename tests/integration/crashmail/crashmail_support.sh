# Shared pieces of the crashmail integration tests: reading stored messages
# and packets, and crashmail systems in a scratch directory. Source it after
# script_checks.sh.

# Reading stored messages (190-byte header, text up to the first NUL) and
# packets (58-byte header).

# le16 FILE OFFSET: the little-endian 16-bit word at OFFSET
le16() {
    local b
    b=$(od -An -tu1 -j "$2" -N 2 "$1") || return 1
    set -- $b
    echo $(($1 + 256 * $2))
}
# msg_field FILE OFFSET WIDTH: a header text field up to its first NUL
msg_field() { dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr '\0' '\n' | head -n 1; }
msg_to()      { msg_field "$1" 36 36; }
msg_subject() { msg_field "$1" 72 72; }
# msg_lines FILE: the text lines, cut at the NUL that ends the text
msg_lines() { tail -c +191 "$1" | tr '\0' '\036' | awk 'BEGIN { RS = "\036" } { printf "%s", $0; exit }' | tr '\r' '\n'; }
# find_msg DIR TO [SUBJECT [NET/NODE]]: the stored messages in DIR (any case
# of ".msg") to that addressee, with that subject and destination when given
find_msg() {
    local f
    for f in "$1"/*.[mM][sS][gG]; do
        [ -f "$f" ] || continue
        [ "$(msg_to "$f")" = "$2" ] || continue
        [ -z "${3-}" ] || [ "$(msg_subject "$f")" = "$3" ] || continue
        [ -z "${4-}" ] || [ "$(le16 "$f" 174)/$(le16 "$f" 166)" = "$4" ] || continue
        echo "$f"
    done
}
# lower_msg_name FILE: the name is digits and ".msg"
lower_msg_name() { [[ "$(basename "$1")" =~ ^[0-9]+\.msg$ ]]; }
# has_line FILE LINE: the message text holds LINE as a whole line
has_line() { msg_lines "$1" | grep -qxF -- "$2"; }
# lacks FILE TEXT: the message (header and text) does not hold TEXT
lacks() { ! grep -qF -- "$2" "$1"; }
# no_area_line FILE: no line of the message text begins with AREA:
no_area_line() { ! msg_lines "$1" | grep -q '^AREA:'; }
# detached FILE TAG: an AreaFix response line tells TAG was detached
detached() { msg_lines "$1" | grep -qE "^-${2//./\\.} +Detached\$"; }

# crlf: text from stdin with CR LF line ends, as the control files are kept
crlf() { sed 's/$/\r/'; }

# ---------------------------------------------------------------------------
# crashmail systems

# cm_system DIR AKA [ROBOT]: a crashmail system in DIR whose AreaFix answers
# the name ROBOT (default AreaFix); areas and nodes on stdin
cm_system() {
    local d=$1 aka=$2 robot=${3:-AreaFix}
    mkdir -p "$d"/in "$d"/out "$d"/tmp "$d"/pkt "$d"/net "$d"/bad
    {
        cat <<EOF
SYSOP "Sysop of $aka"
LOGFILE "$d/crashmail.log"
LOGLEVEL 6
DUPEFILE "$d/dupes" 200
DUPEMODE BAD
STATSFILE "$d/stats"
DEFAULTZONE ${aka%%:*}
INBOUND "$d/in"
OUTBOUND "$d/out"
TEMPDIR "$d/tmp"
CREATEPKTDIR "$d/pkt"
PACKETDIR "$d/out"
CHECKPKTDEST
AKA $aka
ROUTE "*:*/*.*" "*:*/*.*" $aka
AREAFIXNAME "$robot"
AREA "BAD" $aka MSG "$d/bad"
EOF
        cat
    } >"$d/crashmail.prefs"
}

# cm_run NAME DIR ARGS...: run crashmail there; its console output is kept
cm_run() {
    local name=$1 d=$2 rc
    shift 2
    (cd "$d" && crashmail SETTINGS "$d/crashmail.prefs" "$@" </dev/null >"$d/console.$1" 2>&1)
    rc=$?
    if [ $rc -ne 0 ]; then
        cat "$d/console.$1"
        abort "crashmail $* at $name ended with status $rc"
    fi
}

# cm_quiet NAME DIR: the crashmail log of that system holds no complaint and
# nothing went to the bad area or was renamed .bad
cm_quiet() {
    local d=$2 bad
    bad=$(grep -E "^[!%] |Can't|Unable|rror|Wrong password|not to me|Bounced|skipping message" "$d/crashmail.log")
    if [ -n "$bad" ]; then
        echo "$bad" | sed 's/^/       /'
        return 1
    fi
    [ -z "$(find "$d/bad" "$d/in" -type f \( -name '*.msg' -o -name '*.bad' \))" ]
}

# area_links PREFS: one line per echo area: tag and its links, sorted, ".0"
# points and the feed/read-only marks dropped
area_links() {
    awk '/^AREA / { tag = $2; gsub(/"/, "", tag) }
         /^EXPORT / { s = ""
                      for (i = 2; i <= NF; i++) { n = $i; sub(/^[%!@]/, "", n); sub(/\.0$/, "", n); s = s " " n }
                      print tag s }' "$1" |
        while read -r tag links; do
            echo "$tag $(echo $links | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')"
        done
}

# copy_packet FROM TO-DIR NAME: hand a packet over as the mailer would
copy_packet() { cp "$1" "$2/$3" || abort "cannot copy packet $1"; }

