# Prints the title of the page shown in the Chromium browser in front (Chromium,
# Google Chrome, Brave, Vivaldi, Edge): its window's name less the browser's
# own name. Prints nothing when another window is in front.

browser_class() {
    case $1 in
    chromium | chromium-browser | google-chrome* | brave-browser* | vivaldi* | microsoft-edge*) return 0 ;;
    esac
    return 1
}
# What the browser puts after the page's title.
strip_suffix() {
    t=$1
    for s in ' - Chromium' ' - Google Chrome' ' - Brave' ' - Vivaldi' ' - Microsoft Edge' \
        " - Microsoft$(printf '\342\200\213') Edge"; do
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
