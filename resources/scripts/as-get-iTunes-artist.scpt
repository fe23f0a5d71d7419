# Prints the artist of the track that a media player (any MPRIS player) is
# playing, chosen as "as-get-iTunes-track" chooses it; nothing when the track
# names none.

player=
for status in Playing Paused; do
    for p in $(playerctl -l 2>/dev/null); do
        if [ "$(playerctl -p "$p" status 2>/dev/null)" = "$status" ]; then
            player=$p
            break 2
        fi
    done
done
[ -n "$player" ] || exit 0
playerctl -p "$player" metadata xesam:artist 2>/dev/null
exit 0
