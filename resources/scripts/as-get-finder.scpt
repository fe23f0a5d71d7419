# Prints the paths of the items selected in the active file-manager window,
# absolute, folders ending in "/", joined by " & ". Nothing when no file
# manager is in front or nothing is selected.
#
# The selection is copied (ctrl+c) and read from the clipboard as a URI list;
# the user's clipboard is put back afterwards. A name holding a line break
# keeps it: the URI list carries it percent-encoded, so it cannot split a path.

active=$(xprop -root -notype _NET_ACTIVE_WINDOW 2>/dev/null) || exit 1
id=${active#*# }
id=${id%%,*}
id=$(printf '%s' "$id" | tr -d ' ')
case $id in
0x*) ;;
*) exit 0 ;;
esac
# Still a file manager in front: keys go to whatever window has the focus.
class=$(xprop -id "$id" -notype WM_CLASS 2>/dev/null | tr '[:upper:]' '[:lower:]')
case $class in
*'"pcmanfm"'* | *'"pcmanfm-qt"'* | *'"thunar"'* | *'"nemo"'* | *'"nautilus"'* | \
    *'"org.gnome.nautilus"'* | *'"dolphin"'* | *'"org.kde.dolphin"'* | *'"caja"'*) ;;
*) exit 0 ;;
esac

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vesk-finder.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

# The user's clipboard. xclip serves one target at a time, so the richest one
# is kept: copied files first (a file manager pastes them), else the text.
saved_type=
targets=$(xclip -selection clipboard -t TARGETS -o 2>/dev/null)
for t in x-special/gnome-copied-files text/uri-list UTF8_STRING text/plain STRING; do
    if printf '%s\n' "$targets" | grep -qxF "$t" &&
        xclip -selection clipboard -t "$t" -o >"$tmp/saved" 2>/dev/null; then
        saved_type=$t
        break
    fi
done
restore() {
    if [ -n "$saved_type" ]; then
        xclip -selection clipboard -t "$saved_type" -i <"$tmp/saved" >/dev/null 2>&1
    else
        printf '' | xclip -selection clipboard -i >/dev/null 2>&1
    fi
}

# A marker in the clipboard tells "nothing was copied" from "the same files again".
marker="vesk-no-selection-$$"
printf '%s' "$marker" | xclip -selection clipboard -i >/dev/null 2>&1
xdotool key --clearmodifiers ctrl+c

got=
n=0
while [ $n -lt 30 ]; do
    targets=$(xclip -selection clipboard -t TARGETS -o 2>/dev/null)
    if printf '%s\n' "$targets" | grep -qxF text/uri-list &&
        xclip -selection clipboard -t text/uri-list -o >"$tmp/uris" 2>/dev/null &&
        [ -s "$tmp/uris" ]; then
        got=1
        break
    fi
    # "copy" or "cut" on the first line, then the URIs.
    if printf '%s\n' "$targets" | grep -qxF x-special/gnome-copied-files &&
        xclip -selection clipboard -t x-special/gnome-copied-files -o >"$tmp/gnome" 2>/dev/null &&
        [ -s "$tmp/gnome" ]; then
        sed 1d "$tmp/gnome" >"$tmp/uris"
        got=1
        break
    fi
    # Still our marker after a while: nothing is selected.
    if [ $n -ge 10 ] && [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$marker" ]; then
        break
    fi
    sleep 0.05
    n=$((n + 1))
done
restore
[ -n "$got" ] || exit 0

# file:///a/b%20c -> /a/b c (file URIs only; a host part other than localhost is skipped)
decode() {
    printf '%s\n' "$1" | LC_ALL=C awk '
    BEGIN { for (i = 0; i < 256; i++) hex[sprintf("%02x", i)] = i }
    {
        s = $0; out = ""
        while ((p = index(s, "%")) > 0) {
            h = tolower(substr(s, p + 1, 2))
            if (h in hex) { out = out substr(s, 1, p - 1) sprintf("%c", hex[h]); s = substr(s, p + 3) }
            else { out = out substr(s, 1, p); s = substr(s, p + 1) }
        }
        printf "%s", out s
    }'
}

out=
sep=
tr -d '\r' <"$tmp/uris" >"$tmp/lines"
while IFS= read -r uri || [ -n "$uri" ]; do
    case $uri in
    file:///*) rest=${uri#file://} ;;
    file://localhost/*) rest=${uri#file://localhost} ;;
    *) continue ;;
    esac
    path=$(decode "$rest"; printf x)
    path=${path%x}
    [ -n "$path" ] || continue
    if [ -d "$path" ]; then
        case $path in
        */) ;;
        *) path="$path/" ;;
        esac
    fi
    out="$out$sep$path"
    sep=' & '
done <"$tmp/lines"
printf '%s\n' "$out"
