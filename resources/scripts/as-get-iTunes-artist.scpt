# Prints the artist of the track of the media player (MPRIS) that
# "as-get-iTunes-track" chose, so that title and artist come from the same one;
# nothing when the track names none or no player was chosen.
player="___"

[ -n "$player" ] || exit 0
playerctl -p "$player" metadata xesam:artist 2>/dev/null
exit 0
