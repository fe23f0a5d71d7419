# Prints the URL of the page shown in the Firefox window in front (Firefox or
# Firefox ESR), as the browser copies it from its address bar. Prints nothing when
# another window is in front, also when the front window changes while this runs:
# keys go to the browser only. The clipboard and the primary selection are put
# back afterwards.

browser_class() {
    case $1 in
    firefox | firefox-esr | firefox-* | org.mozilla.firefox) return 0 ;;
    esac
    return 1
}
# The keys that focus the address bar and give the focus back to the page. Its
# first Escape closes the list of suggestions that selecting the bar may open,
# the second puts the address back; a third would reach the page.
focus_keys=ctrl+l
leave_keys="Escape F6"
revert_keys="Escape Escape"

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
