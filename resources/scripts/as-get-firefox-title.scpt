# Prints the title of the page shown in the Firefox window in front (Firefox or
# Firefox ESR): its window's name less the browser's own name. Prints nothing
# when another window is in front.

browser_class() {
    case $1 in
    firefox | firefox-esr | firefox-* | org.mozilla.firefox) return 0 ;;
    esac
    return 1
}
# What the browser puts after the page's title.
strip_suffix() {
    t=$1
    em=$(printf '\342\200\224')
    for s in " $em Mozilla Firefox Private Browsing" " $em Mozilla Firefox" \
        ' - Mozilla Firefox Private Browsing' ' - Mozilla Firefox'; do
        case $t in
        *"$s") t=${t%"$s"}; break ;;
        esac
    done
    printf '%s' "$t"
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
