# Plays a track again: the track's title as "as-get-iTunes-track" gave it, found
# in the music folder (a file of that name, with or without its extension, else
# one whose name holds it), or a file URL or path. A running media player (MPRIS)
# is asked to play it; with none, the desktop's default player opens it.
# Returns at once. Fails when no file is found or nothing can play it.
track="___"

[ -n "$track" ] || exit 1

# A file URL for the path $1: every byte but the unreserved ones and "/" as %XX.
file_url() {
    printf 'file://'
    printf '%s' "$1" | od -An -v -tx1 | tr -s ' \n' '\n\n' | while read -r hex; do
        [ -n "$hex" ] || continue
        code=$(printf '%d' "0x$hex")
        if { [ "$code" -ge 48 ] && [ "$code" -le 57 ]; } || { [ "$code" -ge 65 ] && [ "$code" -le 90 ]; } ||
            { [ "$code" -ge 97 ] && [ "$code" -le 122 ]; } || [ "$code" -eq 45 ] || [ "$code" -eq 46 ] ||
            [ "$code" -eq 47 ] || [ "$code" -eq 95 ] || [ "$code" -eq 126 ]; then
            # shellcheck disable=SC2059
            printf "\\$(printf '%03o' "$code")"
        else
            printf '%%%s' "$(printf '%s' "$hex" | tr '[:lower:]' '[:upper:]')"
        fi
    done
}

music=$(xdg-user-dir MUSIC 2>/dev/null)
# Without a music folder of its own, xdg-user-dir names the home folder.
if [ -z "$music" ] || [ "$music" = "$HOME" ]; then
    [ -d "$HOME/Music" ] && music=$HOME/Music || music=$HOME
fi

# For find -name, the title's pattern characters are plain text.
pattern=$(printf '%s' "$track" | sed 's/[][*?\\]/\\&/g')
search() {
    find "$music" -maxdepth 8 -type f "$@" 2>/dev/null | LC_ALL=C sort | head -n 1
}

file=
case $track in
file://*) file=$(percent_decode "${track#file://}") ;;
/*) file=$track ;;
esac
if [ -z "$file" ] || [ ! -f "$file" ]; then
    file=$(search -name "$pattern")
    [ -n "$file" ] || file=$(search -name "$pattern.*")
    [ -n "$file" ] || file=$(search -iname "*$pattern*")
fi
[ -n "$file" ] && [ -f "$file" ] || exit 1

uri=$(file_url "$file")

for p in $(playerctl -l 2>/dev/null); do
    if playerctl -p "$p" open "$uri" >/dev/null 2>&1; then
        exit 0
    fi
done
# No player is running: the default application for the file.
if command -v gio >/dev/null 2>&1; then
    setsid -f gio open "$file" </dev/null >/dev/null 2>&1
    exit 0
fi
if command -v xdg-open >/dev/null 2>&1; then
    setsid -f xdg-open "$file" </dev/null >/dev/null 2>&1
    exit 0
fi
exit 1
