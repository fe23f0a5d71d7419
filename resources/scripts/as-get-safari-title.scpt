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

front() {
    xprop -root -notype _NET_ACTIVE_WINDOW 2>/dev/null |
        sed -n 's/^.*# \(0x[0-9a-fA-F]*\).*$/\1/p'
}
class_of() {
    xprop -id "$1" -notype WM_CLASS 2>/dev/null |
        sed -n 's/^WM_CLASS = .*"\([^"]*\)"$/\1/p' | tr '[:upper:]' '[:lower:]'
}

win=$(front)
case $win in '' | 0x0 | 0x00000000) exit 0 ;; esac
browser_class "$(class_of "$win")" || exit 0
# The name as the window holds it (UTF-8, quotes and all); a trailing x keeps
# its own final line feeds apart from the one xdotool adds.
name=$(xdotool getwindowname "$win" 2>/dev/null && printf x) || exit 0
name=${name%x}
name=${name%"
"}
[ "$(front)" = "$win" ] || exit 0
strip_suffix "$name"
