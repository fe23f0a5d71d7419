# Opens the page in a Chromium browser (Chromium, Google Chrome, Brave, Vivaldi,
# Edge, the first installed), else in the desktop's default browser. Returns at
# once: the browser runs on its own. Fails when nothing can open it.
url="___"

[ -n "$url" ] || exit 1
# A value that starts with "-" would be read as an option, not a page.
case $url in -*) exit 1 ;; esac
# The browser's own pages open only from its address bar: asked by another
# program, it shows a new tab instead.
case $url in
chrome://* | chrome-untrusted://* | brave://* | edge://* | vivaldi://*)
    printf 'The browser opens its own pages, such as %s, only when they are typed into its address bar.\n' "$url" >&2
    exit 1
    ;;
esac

for b in chromium chromium-browser google-chrome google-chrome-stable brave-browser vivaldi \
    microsoft-edge; do
    if command -v "$b" >/dev/null 2>&1; then
        setsid -f "$b" "$url" </dev/null >/dev/null 2>&1
        bring_to_front "$b(-.*)?"
        exit 0
    fi
done

if command -v gio >/dev/null 2>&1; then
    setsid -f gio open "$url" </dev/null >/dev/null 2>&1
    bring_to_front
    exit 0
fi
if command -v xdg-open >/dev/null 2>&1; then
    setsid -f xdg-open "$url" </dev/null >/dev/null 2>&1
    exit 0
fi
exit 1
