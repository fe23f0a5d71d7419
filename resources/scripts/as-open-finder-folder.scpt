# Shows a folder in the file manager; an application or a file is shown in the
# folder that holds it. A running file manager that offers
# org.freedesktop.FileManager1 is asked over D-Bus, else the folder's default
# application opens it. Returns without waiting for the application. Fails when
# the path does not exist or nothing can show it.
path="___"

if [ -z "$path" ] || [ ! -e "$path" ]; then
    printf 'no such file or folder: %s\n' "$path" >&2
    exit 1
fi

# A file URI for any path: every byte but "/" percent-encoded, so the URI needs
# no quoting inside the D-Bus call's string array.
uri() {
    printf 'file://'
    printf '%s' "$1" | od -An -v -tx1 | tr -s ' \n' '\n\n' |
        sed -e '/^$/d' -e 's/^2f$/\//' -e 's/^[0-9a-f][0-9a-f]$/%&/' | tr -d '\n'
}

file_manager_running() {
    command -v gdbus >/dev/null 2>&1 || return 1
    answer=$(gdbus call --session --timeout 2 --dest org.freedesktop.DBus \
        --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.FileManager1 \
        </dev/null 2>/dev/null) || return 1
    [ "$answer" = "(true,)" ]
}

show() {
    gdbus call --session --timeout 3 --dest org.freedesktop.FileManager1 \
        --object-path /org/freedesktop/FileManager1 \
        --method "org.freedesktop.FileManager1.$1" "['$(uri "$2")']" "" \
        </dev/null >/dev/null 2>&1
}

open_folder() {
    if command -v gio >/dev/null 2>&1; then
        gio open -- "$1" </dev/null >/dev/null 2>&1
    elif command -v xdg-open >/dev/null 2>&1; then
        launch xdg-open "$1"
    else
        return 1
    fi
}

# A folder (its path ends in "/", as captured) is shown itself; an application or
# a file is shown in the folder that holds it.
case $path in
*/) reveal=no ;;
*.app) reveal=yes ;;
*) if [ -d "$path" ]; then reveal=no; else reveal=yes; fi ;;
esac
if [ "$reveal" = no ]; then
    method=ShowFolders
    folder=$path
else
    method=ShowItems
    folder=$(dirname -- "$path")
fi

if file_manager_running && show "$method" "$path"; then
    exit 0
fi
open_folder "$folder" && exit 0
printf 'no application shows %s\n' "$path" >&2
exit 1
