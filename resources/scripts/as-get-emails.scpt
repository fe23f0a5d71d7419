# Prints the records header, then one record per message selected in
# Thunderbird, the active window: Message-ID, sender's name, subject, folder,
# server ("UNKNOWNX" for Local Folders) and the folder's place. A message
# without a Message-ID has an empty first field. Nothing when Thunderbird is
# not in front or nothing is selected.
#
# Thunderbird has no scripting interface, so its View Source command (ctrl+u)
# opens one window per selected message, titled with the message's folder
# URL; each window's text (the raw message) is copied, its headers read, and
# the window closed. The user's clipboard is put back afterwards.

front_window || exit 1
case $front_app in thunderbird*) ;; *) exit 0 ;; esac
main=$(printf '%d' "$front_id")

# The script has 30 seconds from here: past 20, the windows left are closed
# unread, so the messages taken so far are kept, no window stays open and the
# clipboard is put back before the limit.
started=$(date +%s)
past_time() { [ $(($(date +%s) - started)) -ge "${1:-20}" ]; }

temp_folder mail || exit 1
clipboard_save

# Sorted as text, the order comm needs.
windows() { app_windows '^thunderbird' | sort; }
# The folder URL in a View Source window's title ("Source of: mailbox:///...").
url_of() {
    read_window_name "$1" || return 0
    printf '%s\n' "$window_name" |
        sed -n 's/^.*[: ]\(\(mailbox\|imap\|news\|snews\):\/\/[^ ]*\).*$/\1/p'
}

# The window's last input time (where the session tells it) moves once
# Thunderbird has handled our keys; the source windows follow within a few
# hundredths of a second.
user_time() { window_user_time "$main"; }
windows >"$tmp/before"
time_before=$(user_time)
send_keys ctrl+u || { clipboard_restore; exit 0; }

# The source windows open together, one per message; wait until they all
# carry their URL and no more come. No window 1 s after Thunderbird took the
# keys (4 s when it does not tell): nothing selected.
handled=
last=-1
stable=0
n=0
# Many windows make a round slow: the wait ends after 10 s of its own time too.
while [ $n -lt 100 ] && ! past_time 10; do
    sleep 0.1
    n=$((n + 1))
    windows | comm -13 "$tmp/before" - >"$tmp/new"
    : >"$tmp/sources"
    named=0
    total=0
    while read -r w; do
        total=$((total + 1))
        u=$(url_of "$w")
        if [ -n "$u" ]; then
            named=$((named + 1))
            printf '%s\n' "$w" >>"$tmp/sources"
        fi
    done <"$tmp/new"
    if [ $total -eq 0 ]; then
        if [ -z "$handled" ] && [ -n "$time_before" ] && [ "$(user_time)" != "$time_before" ]; then
            handled=$n
        fi
        [ -n "$handled" ] && [ $((n - handled)) -ge 10 ] && break
        [ $n -ge 40 ] && break
        continue
    fi
    if [ $named -eq $total ] && [ $named -eq $last ]; then
        stable=$((stable + 1))
        [ $stable -ge 3 ] && break
    else
        stable=0
    fi
    last=$named
done

# RFC 2047 encoded words (=?charset?B|Q?...?=) to UTF-8.
decode_words() {
    printf '%s\n' "$1" | LC_ALL=C awk '
    BEGIN {
        b = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
        for (i = 0; i < 64; i++) v64[substr(b, i + 1, 1)] = i
        for (i = 0; i < 256; i++) hex[sprintf("%02x", i)] = i
    }
    function unb64(s,   out, i, c, acc, bits) {
        out = ""; acc = 0; bits = 0
        for (i = 1; i <= length(s); i++) {
            c = substr(s, i, 1)
            if (!(c in v64)) continue
            acc = acc * 64 + v64[c]; bits += 6
            if (bits >= 8) {
                bits -= 8
                out = out sprintf("%c", int(acc / 2 ^ bits))
                acc = acc % (2 ^ bits)
            }
        }
        return out
    }
    function unq(s,   out, p, h) {
        gsub(/_/, " ", s); out = ""
        while ((p = index(s, "=")) > 0) {
            h = tolower(substr(s, p + 1, 2))
            if (h in hex) { out = out substr(s, 1, p - 1) sprintf("%c", hex[h]); s = substr(s, p + 3) }
            else { out = out substr(s, 1, p); s = substr(s, p + 1) }
        }
        return out s
    }
    {
        line = $0; prev = 0
        while (match(line, /=\?[^? ]+\?[BbQq]\?[^? ]*\?=/)) {
            pre = substr(line, 1, RSTART - 1)
            word = substr(line, RSTART + 2, RLENGTH - 4)
            line = substr(line, RSTART + RLENGTH)
            if (!(prev && pre ~ /^[ \t]*$/)) printf "%s", pre
            split(word, part, "?")
            cs = tolower(part[1]); sub(/\*.*$/, "", cs)
            text = (toupper(part[2]) == "B") ? unb64(part[3]) : unq(part[3])
            if (cs == "utf-8" || cs == "us-ascii" || cs !~ /^[a-z0-9._:-]+$/) {
                printf "%s", text
            } else {
                fflush()
                cmd = "iconv -f " cs " -t UTF-8 2>/dev/null"
                printf "%s", text | cmd
                close(cmd)
            }
            prev = 1
        }
        printf "%s", line
    }'
}
# The sender's name of a From header: the display name before the first
# address in angle brackets (quoted strings unquoted, so "Smith <ops>" stays
# whole), else a comment's text, else the address itself.
display_name() {
    printf '%s\n' "$1" | LC_ALL=C awk '
    function trim(v) { sub(/^[ \t]+/, "", v); sub(/[ \t]+$/, "", v); return v }
    {
        s = $0; name = ""; addr = ""; comment = ""; got = 0
        quoted = 0; depth = 0; escaped = 0; angle = 0
        for (i = 1; i <= length(s); i++) {
            c = substr(s, i, 1)
            if (escaped) { escaped = 0; if (depth) text = text c; else name = name c; continue }
            if (quoted) {
                if (c == "\\") escaped = 1
                else if (c == "\"") quoted = 0
                else name = name c
            } else if (depth) {
                if (c == "\\") escaped = 1
                else if (c == "(") { depth++; text = text c }
                else if (c == ")") { if (--depth) text = text c; else if (!got) { comment = text; got = 1 } }
                else text = text c
            } else if (angle) {
                if (c == ">") break
                addr = addr c
            } else if (c == "\"") quoted = 1
            else if (c == "(") { depth = 1; text = "" }
            else if (c == "<") angle = 1
            else if (c == ",") break
            else name = name c
        }
        name = trim(name)
        if (angle && name == "") name = trim(addr)
        else if (!angle && got && trim(comment) != "") name = trim(comment)
        print name
    }'
}
# The account of a local folder file: the profile's server whose directory
# holds it; "UNKNOWNX" for Local Folders.
server_of() {
    profile=${1%%/Mail/*}
    [ "$profile" = "$1" ] && profile=${1%%/ImapMail/*}
    set --  "$1"
    for f in "$profile/prefs.js" "$profile/user.js"; do
        [ -r "$f" ] && set -- "$@" "$f"
    done
    [ $# -gt 1 ] || return 0
    path=$1
    shift
    sed -n 's/^user_pref("mail\.server\.\(server[0-9]*\)\.\(directory\|directory-rel\|type\|hostname\)", "\(.*\)");$/\1\t\2\t\3/p' "$@" |
        awk -F '\t' -v path="$path" -v prof="$profile" '
        $2 == "directory-rel" { v = $3; sub(/^\[ProfD\]/, "", v); rel[$1] = prof "/" v }
        $2 == "directory" { abs[$1] = $3 }
        $2 == "type" { type[$1] = $3 }
        $2 == "hostname" { host[$1] = $3 }
        END {
            for (s in abs) if (!(s in rel)) rel[s] = abs[s]
            best = ""; len = 0
            for (s in rel)
                if (index(path, rel[s] "/") == 1 && length(rel[s]) > len) { best = s; len = length(rel[s]) }
            if (best == "") exit
            print (type[best] == "none") ? "UNKNOWNX" : host[best]
        }'
}
out=
: >"$tmp/taken"
# Reads, then closes, each window listed in the file $1.
take_windows() {
while read -r w <&3; do
    printf '%s\n' "$w" >>"$tmp/taken"
    if past_time; then
        activate_window "$w"
        press_key ctrl+w
        continue
    fi
    url=$(url_of "$w")
    copy_marker
    activate_window "$w"
    # The text may still be loading: copy again until it arrives.
    : >"$tmp/msg"
    tries=0
    while [ $tries -lt 20 ] && ! past_time; do
        press_key ctrl+a
        press_key ctrl+c
        sleep 0.1
        clip_get clipboard >"$tmp/msg"
        if [ -s "$tmp/msg" ] && [ "$(cat "$tmp/msg")" != "$marker" ]; then
            break
        fi
        : >"$tmp/msg"
        sleep 0.15
        tries=$((tries + 1))
    done
    press_key ctrl+w
    [ -s "$tmp/msg" ] || continue

    LC_ALL=C awk '
    /^\r?$/ { exit }
    { sub(/\r$/, "") }
    /^[ \t]/ { if (cur != "") { sub(/^[ \t]+/, " "); val[cur] = val[cur] $0 }; next }
    {
        p = index($0, ":"); cur = ""
        if (p == 0) next
        name = tolower(substr($0, 1, p - 1))
        if (name in val) next
        cur = name; v = substr($0, p + 1); sub(/^[ \t]+/, "", v); val[cur] = v
    }
    END { printf "%s\n%s\n%s\n", val["message-id"], val["from"], val["subject"] }' "$tmp/msg" >"$tmp/head"
    { read -r mid; read -r from; read -r subject; } <"$tmp/head"
    # A long header may be folded right after its name.
    mid=$(printf '%s' "$mid" | sed -e 's/^[ \t]*//' -e 's/[ \t]*$//')
    subject=$(printf '%s' "$subject" | sed -e 's/^[ \t]*//' -e 's/[ \t]*$//')
    name=$(display_name "$from")
    name=$(decode_words "$name")
    subject=$(decode_words "$subject")

    case $url in
    mailbox://*)
        place=${url#mailbox://}
        place=${place%%\?*}
        place=$(percent_decode "$place")
        folder=${place##*/}
        server=$(server_of "$place")
        # No account of the profile holds it: a POP account's folders lie
        # under Mail/ in a folder named after its server.
        if [ -z "$server" ]; then
            case $place in
            */Mail/*/*) rest=${place#*/Mail/}; server=${rest%%/*} ;;
            esac
            case $server in
            '' | 'Local Folders') server=UNKNOWNX ;;
            esac
        fi
        ;;
    imap://* | news://* | snews://*)
        # imap://user@host:993/fetch>UID>/INBOX>123
        decoded=$(percent_decode "$url")
        hostpart=${decoded#*://}
        hostpart=${hostpart%%/*}
        server=${hostpart#*@}
        server=${server%%:*}
        folder=$(printf '%s' "$decoded" | awk -F '>' 'NF >= 4 { f = $3; sub(/^[^A-Za-z0-9]/, "", f); print f; exit } { n = split($0, a, "/"); print a[n] }')
        place="${decoded%%://*}://$hostpart/$folder"
        folder=${folder##*/}
        ;;
    *)
        folder=
        server=UNKNOWNX
        place=
        ;;
    esac

    out="$out
$(record "$mid" "$name" "$subject" "$folder" "$server" "$place")"
done 3<"$1"
}

# In the order the windows were made, the order of the selection.
sort -n "$tmp/sources" >"$tmp/order"
take_windows "$tmp/order"
# A window that came late is taken too, so none is left open.
rounds=0
while [ -s "$tmp/sources" ] && [ $rounds -lt 3 ]; do
    sleep 0.3
    rounds=$((rounds + 1))
    : >"$tmp/late"
    windows | comm -13 "$tmp/before" - | while read -r w; do
        grep -qxF "$w" "$tmp/taken" || { [ -n "$(url_of "$w")" ] && printf '%s\n' "$w"; }
    done | sort -n >"$tmp/late"
    [ -s "$tmp/late" ] || break
    take_windows "$tmp/late"
done

clipboard_restore
[ -s "$tmp/sources" ] && activate_window "$main"
[ -n "$out" ] && printf '%s%s\n' "$records_header" "$out"
exit 0
