# Opens a file with its default application; an application's desktop entry is
# started as that application instead of being opened as text. Returns as soon
# as the application is started, never waiting for it. Fails when the path does
# not exist or nothing can open it.
path="___"

if [ -z "$path" ] || [ ! -e "$path" ]; then
    printf 'no such file or folder: %s\n' "$path" >&2
    exit 1
fi

# gio returns once the application is started; xdg-open may wait for it.
case $path in
*.desktop)
    if command -v gio >/dev/null 2>&1; then
        gio launch -- "$path" </dev/null >/dev/null 2>&1 && exit 0
    fi
    if command -v gtk-launch >/dev/null 2>&1; then
        launch gtk-launch "$(basename "$path")" && exit 0
    fi
    printf 'cannot start the application of %s\n' "$path" >&2
    exit 1 ;;
esac

if command -v gio >/dev/null 2>&1; then
    gio open -- "$path" </dev/null >/dev/null 2>&1 && exit 0
elif command -v xdg-open >/dev/null 2>&1; then
    launch xdg-open "$path" && exit 0
fi
printf 'no application opens %s\n' "$path" >&2
exit 1
