# The scripts' shared helpers, in front of every script; the part for the kind
# of front window (front_window, read_window_name, press_key, press_key_taken,
# press_copy_key and the clip_* selection tools) comes with them.

# A folder of the script's own as $tmp, gone when the script ends.
temp_folder() {
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/vesk-$1.XXXXXX") || return 1
    trap 'rm -rf "$tmp"' EXIT
}

# The text of a selection into $clip; a trailing x keeps the text's own final
# line feeds.
clip_read() {
    clip=$(clip_get "$1" && printf x) || {
        clip=
        return 1
    }
    clip=${clip%x}
}
clip_write() {
    printf '%s' "$2" | clip_put "$1"
}

# Keeps the clipboard and the primary selection for clipboard_restore (in
# $tmp): every target of both, with the keeper clip_keep. Without it a selection
# can be put back as one target only, so the clipboard's richest one is kept:
# copied files or an image come back as such, not as their text.
clipboard_save() {
    clip_keep "$tmp" && kept_whole=1 && return 0
    kept_whole=0
    saved_type=
    _targets=$(clip_targets clipboard)
    for _t in x-special/gnome-copied-files text/uri-list image/png UTF8_STRING text/plain STRING; do
        if printf '%s\n' "$_targets" | grep -qxF "$_t" &&
            clip_get clipboard "$_t" >"$tmp/saved-clipboard"; then
            saved_type=$_t
            break
        fi
    done
    [ -n "$saved_type" ] || clip_read clipboard
    saved_text=$clip
    if clip_read primary; then had_primary=1; else had_primary=0; fi
    saved_primary=$clip
}
# The primary selection is written back only when the script changed it.
clipboard_restore() {
    if [ "$kept_whole" = 1 ]; then
        clip_give_back "$tmp"
        return
    fi
    if [ -n "$saved_type" ]; then
        clip_put clipboard "$saved_type" <"$tmp/saved-clipboard"
    else
        clip_write clipboard "$saved_text"
    fi
    if clip_read primary && [ "$had_primary" = 1 ] && [ "$clip" = "$saved_primary" ]; then
        return 0
    fi
    [ "$had_primary" = 1 ] || [ -n "$clip" ] || return 0
    clip_write primary "$saved_primary"
}

# Puts the text $1 in the clipboard and waits until it is there; fails when the
# clipboard does not take it.
clipboard_hold() {
    clip_write clipboard "$1"
    _n=0
    while clip_read clipboard; [ "$clip" != "$1" ]; do
        _n=$((_n + 1))
        [ $_n -lt 40 ] || return 1
        sleep 0.05
    done
}
# A marker in the clipboard ($marker) tells a copy made now from what was there
# before, even the same text.
copy_marker() {
    marker="vesk-capture-$$-$(date +%s%N)"
    clipboard_hold "$marker"
}

# Whether the window of front_window is still the one in front.
still_in_front() {
    [ -n "$front_id" ] && [ "$(front_window_id)" = "$front_id" ]
}
# Keys go out only to the window that was in front: when another one has come
# to the front meanwhile, the rest are not sent and this fails. The window in
# front after a key (key_front, where press_key gives it) is the look before the
# next; anything that waits between keys empties it.
send_keys() {
    for _k in "$@"; do
        key_front_is_front || still_in_front || return 1
        press_key "$_k" || return 1
    done
}

# The keys as send_keys sends them, each waited for until the window has taken
# it: what they select (a browser's address bar) is then ready for a copy or a
# paste, which sent at once missed one time in twenty. Where the part cannot
# tell, each key gets a moment instead.
send_keys_taken() {
    for _k in "$@"; do
        press_key_taken "$_k" 300
        case $? in
        0 | 2) ;;
        1) return 1 ;;
        *)
            send_keys "$_k" || return 1
            sleep 0.1
            ;;
        esac
    done
    key_front=
}

# Copies text out of the front window: the keys $1 select it, ctrl+c copies it
# (twice at most, until a copy comes, 1.5 s each), the keys $2 leave it; with
# $3 = one-line a copy of several lines does not count (an address bar holds one
# line: more is what the page had selected, copied before the browser had taken
# the keys that select the bar). The text into $copied; fails when the front
# window changes meanwhile.
copy_with_keys() {
    copied=
    _tries=0
    while [ -z "$copied" ] && [ $_tries -lt 2 ]; do
        _tries=$((_tries + 1))
        # shellcheck disable=SC2086
        send_keys_taken $1 || return 1
        # A bar that slides in (a browser in fullscreen) takes the keys before it can
        # copy: the second try gives it a moment.
        [ $_tries -lt 2 ] || sleep 0.3
        press_copy_key ctrl+c 1500 text
        case $? in
        0) copied=$clip ;;
        1) return 1 ;;
        3) _copy_by_reading || return 1 ;;
        esac
        if [ "$3" = one-line ]; then
            case $copied in
            *"
"*) copied= ;;
            esac
        fi
    done
    # shellcheck disable=SC2086
    send_keys $2
}
# Without a keeper for press_copy_key: a marker in the clipboard, ctrl+c, and
# the clipboard read until it holds something else, 1.5 s at most.
_copy_by_reading() {
    sleep 0.05
    copy_marker || return 1
    key_front=
    send_keys ctrl+c || return 1
    key_front=
    _n=0
    while [ $_n -lt 30 ]; do
        clip_read clipboard
        if [ -n "$clip" ] && [ "$clip" != "$marker" ]; then
            copied=$clip
            return 0
        fi
        _n=$((_n + 1))
        sleep 0.05
    done
}

# Whether the window in front is in fullscreen: as front_window found it, where
# it tells (front_fullscreen), else asked.
_front_fullscreen() {
    case ${front_fullscreen:-} in
    1) return 0 ;;
    0) return 1 ;;
    esac
    window_fullscreen "$front_id" 2>/dev/null
}

# The address of the page in the browser in front into $copied, as the browser
# copies it from its address bar: $focus_keys select the bar, $leave_keys leave
# it. Text typed into the bar and not entered is what it copies first; the keys
# $revert_keys (two Escapes, each with the bar selected, so that none reaches
# the page) put the page's address back for a second copy, and the typed text
# is then pasted back, the bar left holding it. A browser that hides its bar in
# fullscreen ($bar_hidden_in_fullscreen=1) leaves fullscreen for the while.
# Needs clipboard_save; fails when the front window changes meanwhile.
copy_page_address() {
    _fullscreen=0
    key_front=
    if [ "${bar_hidden_in_fullscreen:-0}" = 1 ] && _front_fullscreen; then
        _fullscreen=1
        send_keys F11 || return 1
        _n=0
        while window_fullscreen "$front_id" && [ $_n -lt 40 ]; do
            _n=$((_n + 1))
            sleep 0.05
        done
        # The bar comes back after the window has.
        sleep 0.2
        key_front=
    fi
    copy_with_keys "$focus_keys" "" one-line || return 1
    _shown=$copied
    # shellcheck disable=SC2086
    send_keys ${revert_keys:-Escape $focus_keys Escape} || return 1
    copy_with_keys "$focus_keys" "" one-line || return 1
    if [ -n "$_shown" ] && [ "$_shown" != "$copied" ]; then
        _address=$copied
        clipboard_hold "$_shown" || return 1
        key_front=
        # shellcheck disable=SC2086
        send_keys_taken $focus_keys ctrl+v || return 1
        # The paste reads the clipboard after its key is taken, and nothing tells
        # when: a moment before the clipboard is put back over the text.
        sleep 0.1
        copied=$_address
    else
        # shellcheck disable=SC2086
        send_keys $leave_keys || return 1
    fi
    [ $_fullscreen = 0 ] || send_keys F11
}

# awk functions: decode(s), the percent-decoding (%XX) of s, a % that encodes
# nothing left as it is; field(s), s as a record field (see record_field).
_awk_text='
BEGIN {
    for (i = 0; i < 256; i++) {
        hex[sprintf("%02x", i)] = i
        code[sprintf("%c", i)] = i
    }
}
function decode(s,    out, p, h) {
    out = ""
    while ((p = index(s, "%")) > 0) {
        h = tolower(substr(s, p + 1, 2))
        if (h in hex) { out = out substr(s, 1, p - 1) sprintf("%c", hex[h]); s = substr(s, p + 3) }
        else { out = out substr(s, 1, p); s = substr(s, p + 1) }
    }
    return out s
}
function field(s,    out) {
    out = ""
    while (match(s, /[%\001-\037\177]/)) {
        out = out sprintf("%s%%%02X", substr(s, 1, RSTART - 1), code[substr(s, RSTART, 1)])
        s = substr(s, RSTART + 1)
    }
    return out s
}
'

# Percent-decoding (%XX) of $1 to standard output; a % that encodes nothing stays.
percent_decode() {
    printf '%s\n' "$1" | LC_ALL=C awk "$_awk_text"'{ printf "%s", decode($0) }'
}

# Answers of several records begin with this line; then one record a line,
# fields apart by tabs (record_field writes a field).
records_header='vesk-records 1'
# A field of a record answer, as it is but for "%", tabs, line breaks and the
# other control characters, written %XX: no text can end a field or a record.
record_field() {
    printf '%s\n' "$1" | LC_ALL=C awk "$_awk_text"'
    NR > 1 { printf "%%0A" }
    { printf "%s", field($0) }'
}

# For each file URI (file:///..., file://localhost/...) of the URI list in file
# $1, one a line (CRLF, or a NUL after the last, as some file managers end it):
# the command $2 with the path, decoded, and the path as a record field. One awk
# for every URI; it hands the paths over as single-quoted words, which keep any
# text but a NUL, so a URI that encodes one is left out.
file_uri_paths() {
    eval "$(LC_ALL=C awk -v cmd="$2" "$_awk_text"'
    function quoted(s) { gsub(/'\''/, "'\''\\'\'''\''", s); return "'\''" s "'\''" }
    BEGIN { RS = "[\r\n\000]+" }
    /^file:\/\/localhost\// { $0 = substr($0, 17) }
    /^file:\/\/\// { $0 = substr($0, 8) }
    !/^\// || /%00/ { next }
    {
        path = decode($0)
        print cmd " " quoted(path) " " quoted(field(path))
    }' "$1")"
}

# One record of the values given, for a line of its own.
record() {
    _line=
    _sep=
    for _f in "$@"; do
        _line="$_line$_sep$(record_field "$_f")"
        _sep='	'
    done
    printf '%s' "$_line"
}

# Starts a program with no input or output of ours (so nothing it starts keeps
# the script waiting); its status when it ends within a second, else success.
launch() {
    setsid "$@" </dev/null >/dev/null 2>&1 &
    _pid=$!
    _n=0
    while [ "$_n" -lt 20 ]; do
        case $(cut -d ' ' -f 3 "/proc/$_pid/stat" 2>/dev/null) in
        '' | Z | X) wait "$_pid"; return ;;
        esac
        sleep 0.05
        _n=$((_n + 1))
    done
    return 0
}

# The default browser's desktop entry name (a native window's app_id is named
# after it) as a regular expression of itself; nothing when none is set.
_default_browser_class() {
    _entry=$(xdg-mime query default x-scheme-handler/https 2>/dev/null)
    # "Default application for "x-scheme-handler/https": firefox-esr.desktop"
    [ -n "$_entry" ] || _entry=$(LC_ALL=C gio mime x-scheme-handler/https 2>/dev/null |
        sed -n 's/^Default application for .*: //p')
    printf '%s\n' "$_entry" | sed -n '1s/\.desktop$//p' | sed 's/[].[\\*^$()+?{}|]/\\&/g'
}
