# Prints the track of a media player (any MPRIS player): the player whose window
# is in front, else one that is playing, else one that is paused. The answer is
# four lines: "vesk-track 1"; the player, for "as-get-iTunes-artist" to ask the
# same one; the track's file as the player names it (its xesam:url, a file URL),
# empty for a track that is no local file; and its title, the tag's or else the
# file's name. Nothing when no player has a track. "as-open-iTunes" finds the
# track again by its file, else by its title in the music folder.

players=$(playerctl -l 2>/dev/null)
[ -n "$players" ] || exit 0

# The process that owns a player's bus name: the one whose window shows it.
player_pid() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID "org.mpris.MediaPlayer2.$1" \
        2>/dev/null | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}
has_track() {
    case $(playerctl -p "$1" status 2>/dev/null) in
    Playing | Paused) return 0 ;;
    esac
    return 1
}

player=
front_window 2>/dev/null && [ -n "$front_id" ] && front_pid=$(window_pid "$front_id")
if [ -n "$front_pid" ]; then
    for p in $players; do
        if [ "$(player_pid "$p")" = "$front_pid" ] && has_track "$p"; then
            player=$p
            break
        fi
    done
fi
if [ -z "$player" ]; then
    for status in Playing Paused; do
        for p in $players; do
            if [ "$(playerctl -p "$p" status 2>/dev/null)" = "$status" ]; then
                player=$p
                break 2
            fi
        done
    done
fi
[ -n "$player" ] || exit 0

url=$(playerctl -p "$player" metadata xesam:url 2>/dev/null)
title=$(playerctl -p "$player" metadata xesam:title 2>/dev/null)
file=
case $url in
file://*)
    file=$url
    # No title given: the file's own name.
    [ -n "$title" ] || title=$(percent_decode "${url##*/}")
    ;;
esac
[ -n "$title" ] || exit 0
# One line each.
printf 'vesk-track 1\n%s\n%s\n%s' "$player" "$(printf '%s' "$file" | tr '\r\n' '  ')" \
    "$(printf '%s' "$title" | tr '\r\n' '  ')"
