# Prints one record per contact selected in Thunderbird's address book, the
# active window: the display name, and a reference "as-open-vCard" takes to
# show the contact again, "UID:<uid>;EMAIL:<first address>" (";FN:<name>"
# when it has no address). Fields are joined by "_______", records by
# "___&___". Nothing when nothing is selected.
#
# A selected contact copies (ctrl+c) as a vCard; the user's clipboard is put
# back afterwards.

active=$(xprop -root -notype _NET_ACTIVE_WINDOW 2>/dev/null) || exit 1
id=${active#*# }
id=${id%%,*}
id=$(printf '%s' "$id" | tr -d ' ')
case $id in
0x*) ;;
*) exit 0 ;;
esac
case $(xprop -id "$id" -notype WM_CLASS 2>/dev/null | tr '[:upper:]' '[:lower:]') in
*'"thunderbird'*) ;;
*) exit 0 ;;
esac

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vesk-card.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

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

marker="vesk-no-card-$$"
printf '%s' "$marker" | xclip -selection clipboard -i >/dev/null 2>&1
xdotool key --clearmodifiers ctrl+c
got=
n=0
while [ $n -lt 30 ]; do
    # The vCard target itself is UTF-16; the same text is offered as UTF-8.
    if xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qxF text/vcard &&
        xclip -selection clipboard -t UTF8_STRING -o >"$tmp/cards" 2>/dev/null &&
        [ -s "$tmp/cards" ]; then
        got=1
        break
    fi
    if [ $n -ge 10 ] && [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$marker" ]; then
        break
    fi
    sleep 0.05
    n=$((n + 1))
done
restore
[ -n "$got" ] || exit 0

# One line per card: name, UID, first address, apart by the unit separator
# (not a tab: read would take two tabs in a row as one).
LC_ALL=C awk '
function unescape(v) {
    gsub(/\\[nN]/, " ", v); gsub(/\\,/, ",", v); gsub(/\\;/, ";", v); gsub(/\\\\/, "\\", v)
    gsub(/\t/, " ", v)
    return v
}
function take(l,   p, name, v) {
    if (l == "") return
    p = index(l, ":")
    if (p == 0) return
    name = toupper(substr(l, 1, p - 1)); v = substr(l, p + 1)
    sub(/;.*$/, "", name); sub(/^.*\./, "", name)
    if (name == "BEGIN") { fn = ""; uid = ""; email = "" }
    else if (name == "FN") fn = unescape(v)
    else if (name == "UID") uid = unescape(v)
    else if (name == "EMAIL" && email == "") email = unescape(v)
    else if (name == "END") print fn "\037" uid "\037" email
}
{ sub(/\r$/, "") }
/^[ \t]/ { line = line substr($0, 2); next }
{ take(line); line = $0 }
END { take(line) }' "$tmp/cards" >"$tmp/list"

field() {
    printf '%s' "$1" | tr '\r\n\t' '   ' |
        sed -e 's/___&___/__\&__/g' -e 's/________*/______/g'
}
out=
rsep=
us=$(printf '\037')
while IFS=$us read -r fn uid email; do
    if [ -n "$email" ]; then
        ref="EMAIL:$email"
    else
        ref="FN:$fn"
    fi
    [ -n "$uid" ] && ref="UID:$uid;$ref"
    [ -n "$fn" ] || fn=$email
    [ -n "$fn" ] || continue
    out="$out$rsep$(field "$fn")_______$(field "$ref")"
    rsep=___\&___
done <"$tmp/list"
[ -n "$out" ] && printf '%s\n' "$out"
exit 0
