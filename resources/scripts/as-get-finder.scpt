# Prints the paths of the items selected in the active file-manager window,
# absolute, folders ending in "/": the records header, then one path a record.
# Nothing when no file manager is in front or nothing is selected.
#
# The selection is copied (ctrl+c) and read from the clipboard as a URI list;
# the user's clipboard is put back afterwards. A name holding a line break
# keeps it: the URI list carries it percent-encoded, and so does the record.

front_window || exit 1
case $front_app in
pcmanfm | pcmanfm-qt | thunar | nemo | nautilus | org.gnome.nautilus | dolphin | org.kde.dolphin | caja) ;;
*) exit 0 ;;
esac
temp_folder finder || exit 1

# A marker in the clipboard tells "nothing was copied" from "the same files again".
clipboard_save
copy_marker
send_keys ctrl+c || { clipboard_restore; exit 0; }

got=
n=0
while [ $n -lt 30 ]; do
    targets=$(clip_targets clipboard)
    if printf '%s\n' "$targets" | grep -qxF text/uri-list &&
        clip_get clipboard text/uri-list >"$tmp/uris" && [ -s "$tmp/uris" ]; then
        got=1
        break
    fi
    # "copy" or "cut" on the first line, then the URIs.
    if printf '%s\n' "$targets" | grep -qxF x-special/gnome-copied-files &&
        clip_get clipboard x-special/gnome-copied-files >"$tmp/gnome" && [ -s "$tmp/gnome" ]; then
        sed 1d "$tmp/gnome" >"$tmp/uris"
        got=1
        break
    fi
    # Still our marker after a while: nothing is selected.
    if [ $n -ge 10 ] && clip_read clipboard && [ "$clip" = "$marker" ]; then
        break
    fi
    sleep 0.05
    n=$((n + 1))
done
clipboard_restore
[ -n "$got" ] || exit 0

out=
tr -d '\r' <"$tmp/uris" >"$tmp/lines"
while IFS= read -r uri || [ -n "$uri" ]; do
    case $uri in
    file:///*) rest=${uri#file://} ;;
    file://localhost/*) rest=${uri#file://localhost} ;;
    *) continue ;;
    esac
    path=$(percent_decode "$rest"; printf x)
    path=${path%x}
    [ -n "$path" ] || continue
    if [ -d "$path" ]; then
        case $path in
        */) ;;
        *) path="$path/" ;;
        esac
    fi
    out="$out
$(record_field "$path")"
done <"$tmp/lines"
[ -n "$out" ] && printf '%s%s\n' "$records_header" "$out"
exit 0
