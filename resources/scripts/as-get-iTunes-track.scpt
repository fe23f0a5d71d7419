# Prints the title of the track that a media player (any MPRIS player) is
# playing: the player that is playing, else one that is paused. Nothing when no
# player has a track. "as-open-iTunes" finds the track again by this title in
# the music folder.

# Percent-decodes $1 to standard output.
percent_decode() {
    rest=$1
    while [ -n "$rest" ]; do
        case $rest in
        %[0-9A-Fa-f][0-9A-Fa-f]*)
            hex=${rest#%}
            hex=${hex%"${hex#??}"}
            # shellcheck disable=SC2059
            printf "\\$(printf '%03o' "0x$hex")"
            rest=${rest#%??}
            ;;
        *)
            printf '%s' "${rest%"${rest#?}"}"
            rest=${rest#?}
            ;;
        esac
    done
}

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
