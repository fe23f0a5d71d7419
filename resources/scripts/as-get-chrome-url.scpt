# Prints the URL of the page shown in the Chromium browser in front (Chromium,
# Google Chrome, Brave, Vivaldi, Edge), as the browser copies it from its address
# bar. Prints nothing when another window is in front, also when the front window
# changes while this runs: keys go to the browser only. The clipboard and the
# primary selection are put back afterwards.

browser_class() {
    case $1 in
    chromium | chromium-browser | google-chrome* | brave-browser* | vivaldi* | microsoft-edge*) return 0 ;;
    esac
    return 1
}
# The keys that focus the address bar and leave it again. In fullscreen the
# address bar is gone, and ctrl+l copies nothing.
focus_keys=ctrl+l
leave_keys=Escape
bar_hidden_in_fullscreen=1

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
