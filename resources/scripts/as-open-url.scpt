# Opens a web page in the desktop's default browser, for pages from a browser
# that has no opening script of its own. Returns without waiting for the
# browser. Fails when there is no address or nothing can open it.
url="___"

if [ -z "$url" ]; then
    printf 'no address to open\n' >&2
    exit 1
fi

# gio returns once the browser is started; xdg-open may wait for it.
if command -v gio >/dev/null 2>&1; then
    gio open -- "$url" </dev/null >/dev/null 2>&1 && bring_to_front && exit 0
elif command -v xdg-open >/dev/null 2>&1; then
    launch xdg-open "$url" && exit 0
fi
printf 'no application opens %s\n' "$url" >&2
exit 1
