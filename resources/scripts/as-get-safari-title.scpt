# Prints the title of the page shown in the GNOME Web window in front: its
# window's name, which is the page's title. Prints nothing when another window
# is in front.

browser_class() {
    case $1 in
    epiphany | org.gnome.epiphany | epiphany-browser) return 0 ;;
    esac
    return 1
}
# The window's name is the title alone.
strip_suffix() {
    printf '%s' "$1"
}

front_window
browser_class "$front_app" || exit 0
read_window_name "$front_id" || exit 0
still_in_front || exit 0
strip_suffix "$window_name"
