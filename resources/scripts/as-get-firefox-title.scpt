# Prints the title of the page shown in the Firefox window in front (Firefox or
# Firefox ESR): its window's name less the browser's own name; for a page
# without a title, whose window bears the browser's name alone, the page's
# address (as the capture took it). Firefox cuts its window's name at 255
# characters, and so the title. Prints nothing when another window is in front.
url="___"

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
    case $t in
    'Mozilla Firefox' | 'Mozilla Firefox Private Browsing')
        printf '%s' "$url"
        return
        ;;
    esac
    for s in " $em Mozilla Firefox Private Browsing" " $em Mozilla Firefox" \
        ' - Mozilla Firefox Private Browsing' ' - Mozilla Firefox'; do
        case $t in
        *"$s") t=${t%"$s"}; break ;;
        esac
    done
    printf '%s' "$t"
}

front_window
browser_class "$front_app" || exit 0
read_window_name "$front_id" || exit 0
still_in_front || exit 0
strip_suffix "$window_name"
