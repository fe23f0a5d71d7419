# Prints the paths of the items selected in the active file-manager window,
# absolute, folders ending in "/": the records header, then one path a record.
# Nothing when no file manager is in front or nothing is selected.
#
# The selection is copied (ctrl+c) and read from the clipboard as a URI list;
# the user's clipboard is put back afterwards. With nothing selected nothing is
# copied, which takes half a second to tell. A name holding a line break keeps
# it: the URI list carries it percent-encoded, and so does the record.

front_window || exit 1
case $front_app in
pcmanfm | pcmanfm-qt | thunar | nemo | nautilus | org.gnome.nautilus | dolphin | org.kde.dolphin | caja) ;;
*) exit 0 ;;
esac
temp_folder finder || exit 1

clipboard_save
# The copied items as a URI list into $tmp/uris; "copy" or "cut" comes first in
# GNOME's form.
read_copied() {
    if clip_get clipboard text/uri-list >"$tmp/uris" && [ -s "$tmp/uris" ]; then
        return 0
    fi
    clip_get clipboard x-special/gnome-copied-files >"$tmp/gnome" && [ -s "$tmp/gnome" ] &&
        sed 1d "$tmp/gnome" >"$tmp/uris"
}
got=
press_copy_key ctrl+c 500
case $? in
0) read_copied && got=1 ;;
3)
    # No keeper: a marker in the clipboard tells "nothing was copied" from "the
    # same files again".
    copy_marker
    send_keys ctrl+c || { clipboard_restore; exit 0; }
    n=0
    while [ $n -lt 30 ]; do
        targets=$(clip_targets clipboard)
        case $targets in
        *text/uri-list* | *x-special/gnome-copied-files*) read_copied && got=1 && break ;;
        esac
        # Still our marker after a while: nothing is selected.
        if [ $n -ge 10 ] && clip_read clipboard && [ "$clip" = "$marker" ]; then
            break
        fi
        sleep 0.05
        n=$((n + 1))
    done
    ;;
esac
clipboard_restore
[ -n "$got" ] || exit 0

# One decoder for all the paths; a folder gets its "/".
out=
add_path() {
    if [ -d "$1" ]; then
        case $1 in
        */) ;;
        *) set -- "$1/" "$2/" ;;
        esac
    fi
    out="$out
$2"
}
file_uri_paths "$tmp/uris" add_path
[ -n "$out" ] && printf '%s%s\n' "$records_header" "$out"
exit 0
