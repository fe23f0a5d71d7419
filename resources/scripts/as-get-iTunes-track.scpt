# Prints the title of the track that a media player (any MPRIS player) is
# playing: the player that is playing, else one that is paused. Nothing when no
# player has a track. "as-open-iTunes" finds the track again by this title in
# the music folder.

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

title=$(playerctl -p "$player" metadata xesam:title 2>/dev/null)
if [ -z "$title" ]; then
    # No title given: the file's own name.
    url=$(playerctl -p "$player" metadata xesam:url 2>/dev/null)
    case $url in
    file://*)
        title=$(percent_decode "${url##*/}")
        ;;
    esac
fi
printf '%s' "$title"
