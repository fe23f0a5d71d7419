# Prints the URL of the page shown in the Firefox window in front (Firefox or
# Firefox ESR), as the browser copies it from its address bar. Prints nothing when
# another window is in front, also when the front window changes while this runs:
# keys go to the browser only. The text of the clipboard and of the primary
# selection is put back afterwards.

browser_class() {
    case $1 in
    firefox | firefox-esr | firefox-* | org.mozilla.firefox) return 0 ;;
    esac
    return 1
}
# The keys that focus the address bar and give the focus back to the page.
focus_keys=ctrl+l
leave_keys="Escape F6"

front() {
    xprop -root -notype _NET_ACTIVE_WINDOW 2>/dev/null |
        sed -n 's/^.*# \(0x[0-9a-fA-F]*\).*$/\1/p'
}
class_of() {
    xprop -id "$1" -notype WM_CLASS 2>/dev/null |
        sed -n 's/^WM_CLASS = .*"\([^"]*\)"$/\1/p' | tr '[:upper:]' '[:lower:]'
}
# The text of a selection (clipboard or primary) into $clip; a trailing x keeps
# the text's own final line feeds.
clip_read() {
    clip=$(timeout 2 xclip -o -selection "$1" 2>/dev/null && printf x) || {
        clip=
        return 1
    }
    clip=${clip%x}
}
clip_write() {
    # xclip stays behind to serve the selection: its output must not hold ours open.
    printf '%s' "$2" | xclip -i -selection "$1" >/dev/null 2>&1
}
# A key goes out only while the browser's window is still the one in front;
# --clearmodifiers lifts the shortcut's modifier keys for the time of the key.
key() {
    [ "$(front)" = "$win" ] || return 1
    xdotool key --clearmodifiers "$1" >/dev/null 2>&1
}

win=$(front)
case $win in '' | 0x0 | 0x00000000) exit 0 ;; esac
browser_class "$(class_of "$win")" || exit 0

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vesk-url.XXXXXX") || exit 0
trap 'rm -rf "$tmp"' EXIT

# Selecting the address bar also sets the primary selection: both are put back.
# xclip serves one target at a time, so the clipboard's richest one is kept:
# copied files or an image come back as such, not as their text or nothing.
saved_type=
targets=$(timeout 2 xclip -o -selection clipboard -t TARGETS 2>/dev/null)
for t in x-special/gnome-copied-files text/uri-list image/png UTF8_STRING text/plain STRING; do
    if printf '%s\n' "$targets" | grep -qxF "$t" &&
        timeout 2 xclip -o -selection clipboard -t "$t" >"$tmp/saved" 2>/dev/null; then
        saved_type=$t
        break
    fi
done
[ -n "$saved_type" ] || clip_read clipboard
saved=$clip
if clip_read primary; then had_primary=1; else had_primary=0; fi
saved_primary=$clip
restore() {
    if [ -n "$saved_type" ]; then
        xclip -i -selection clipboard -t "$saved_type" <"$tmp/saved" >/dev/null 2>&1
    else
        clip_write clipboard "$saved"
    fi
    if clip_read primary && [ "$had_primary" = 1 ] && [ "$clip" = "$saved_primary" ]; then
        return 0
    fi
    [ "$had_primary" = 1 ] || [ -n "$clip" ] || return 0
    clip_write primary "$saved_primary"
}
# A marker in the clipboard tells the browser's copy from what was there before,
# even when that was the same URL.
marker="vesk-capture-$$-$(date +%s%N)"
clip_write clipboard "$marker"
n=0
while clip_read clipboard; [ "$clip" != "$marker" ]; do
    n=$((n + 1))
    [ $n -lt 40 ] || { restore; exit 0; }
    sleep 0.05
done

url=
tries=0
while [ -z "$url" ] && [ $tries -lt 2 ]; do
    tries=$((tries + 1))
    key "$focus_keys" || { restore; exit 0; }
    sleep 0.15
    key ctrl+c || { restore; exit 0; }
    n=0
    while [ $n -lt 30 ]; do
        clip_read clipboard
        if [ -n "$clip" ] && [ "$clip" != "$marker" ]; then
            url=$clip
            break
        fi
        n=$((n + 1))
        sleep 0.05
    done
done
for k in $leave_keys; do
    key "$k" || { restore; exit 0; }
done
restore
# Only a copy made while the browser stayed in front counts.
[ "$(front)" = "$win" ] || exit 0
printf '%s' "$url"
