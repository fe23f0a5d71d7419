# Plays a track again: its file as "as-get-iTunes-track" gave it (a file URL, or
# a path), else the track's title, found in the music folder (a file of that
# name, with or without its extension, else one whose name holds it); a file
# that has moved is looked for there by its name. A running media player (MPRIS)
# is asked to play it, also when it was paused; with none, the desktop's default
# player opens it. Returns at once. Fails when no file is found, saying which
# folder was searched, or when nothing can play it.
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

search() {
    find "$music" -maxdepth 8 -type f "$@" 2>/dev/null | LC_ALL=C sort | head -n 1
}

file=
name=$track
case $track in
file://*) file=$(percent_decode "${track#file://}") ;;
/*) file=$track ;;
esac
[ -z "$file" ] || name=${file##*/}
if [ -z "$file" ] || [ ! -f "$file" ]; then
    # For find -name, the name's pattern characters are plain text.
    pattern=$(printf '%s' "$name" | sed 's/[][*?\\]/\\&/g')
    file=$(search -name "$pattern")
    [ -n "$file" ] || file=$(search -name "$pattern.*")
    [ -n "$file" ] || file=$(search -iname "*$pattern*")
fi
if [ -z "$file" ] || [ ! -f "$file" ]; then
    printf 'No track "%s" in the music folder %s.\n' "$name" "$music" >&2
    exit 1
fi

uri=$(file_url "$file")

for p in $(playerctl -l 2>/dev/null); do
    if playerctl -p "$p" open "$uri" >/dev/null 2>&1; then
        # A paused player loads the track and stays paused.
        playerctl -p "$p" play >/dev/null 2>&1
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
