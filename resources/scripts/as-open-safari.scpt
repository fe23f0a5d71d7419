# Opens the page in GNOME Web, else in the desktop's default browser. Returns at
# once: the browser runs on its own. Fails when nothing can open it.
url="___"

[ -n "$url" ] || exit 1
# A value that starts with "-" would be read as an option, not a page.
case $url in -*) exit 1 ;; esac

for b in epiphany epiphany-browser; do
    if command -v "$b" >/dev/null 2>&1; then
        setsid -f "$b" "$url" </dev/null >/dev/null 2>&1
        bring_to_front 'org\.gnome\.Epiphany|epiphany(-browser)?'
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
