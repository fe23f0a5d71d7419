# Prints the name of the application whose window is active on the X server,
# under the name Vesk knows it by when the application plays one of its six
# roles, else the window's own class name. Nothing when no window is active.

front_window || exit 1
[ -n "$front_class" ] || exit 0

case $front_app in
pcmanfm | pcmanfm-qt | thunar | nemo | nautilus | org.gnome.nautilus | dolphin | org.kde.dolphin | caja)
    printf '%s\n' 'Finder' ;;
chromium | chromium-browser | google-chrome* | brave-browser* | vivaldi* | microsoft-edge*)
    printf '%s\n' 'Google Chrome' ;;
epiphany | org.gnome.epiphany)
    printf '%s\n' 'Safari' ;;
audacious | vlc | mpv | rhythmbox | org.gnome.rhythmbox3 | elisa | org.kde.elisa | lollypop | org.gnome.lollypop | strawberry | spotify)
    printf '%s\n' 'iTunes' ;;
firefox | firefox-esr | firefox-* | org.mozilla.firefox)
    printf '%s\n' 'Firefox' ;;
thunderbird | thunderbird-* | org.mozilla.thunderbird)
    # Every mail window has the instance "Mail"; the address book is told by its
    # window role (own window) or its title (a tab of the main window).
    role=$(xprop -id "$front_id" -notype WM_WINDOW_ROLE 2>/dev/null)
    title=$(xprop -id "$front_id" -notype _NET_WM_NAME 2>/dev/null)
    case $role in
    *'"addressbook"'*) printf '%s\n' 'Address Book'; exit 0 ;;
    esac
    case $title in
    *'= "Address Book'*) printf '%s\n' 'Address Book'; exit 0 ;;
    esac
    if [ "$front_instance" = Mail ]; then
        printf '%s\n' 'Mail'
    else
        printf '%s\n' "$front_class"
    fi ;;
*)
    printf '%s\n' "$front_class" ;;
esac
