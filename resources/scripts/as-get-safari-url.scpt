# Prints the URL of the page shown in the GNOME Web window in front, as the
# browser copies it from its address bar. Prints nothing when another window is in
# front, also when the front window changes while this runs: keys go to the
# browser only. The clipboard and the primary selection are put back afterwards.

browser_class() {
    case $1 in
    epiphany | org.gnome.epiphany | epiphany-browser) return 0 ;;
    esac
    return 1
}
# The keys that focus the address bar and leave it again.
focus_keys=ctrl+l
leave_keys=Escape

front_window
browser_class "$front_app" || exit 0
temp_folder url || exit 0

# Selecting the address bar also sets the primary selection: both are put back.
clipboard_save
copy_page_address || { clipboard_restore; exit 0; }
clipboard_restore
# Only a copy made while the browser stayed in front counts.
still_in_front || exit 0
printf '%s' "$copied"
