# Prints the name of the application whose window is active on the X server,
# under the name Vesk knows it by when the application plays one of its six
# roles, else the window's own class name. Nothing when no window is active.

active=$(xprop -root -notype _NET_ACTIVE_WINDOW 2>/dev/null) || exit 1
case $active in
*'window id #'*) ;;
*) exit 0 ;;
esac
# "_NET_ACTIVE_WINDOW: window id # 0x1400003" (some managers add ", 0x0")
id=${active#*# }
id=${id%%,*}
id=$(printf '%s' "$id" | tr -d ' ')
case $id in
'' | 0 | 0x0 | 0x00000000) exit 0 ;;
esac

wm_class=$(xprop -id "$id" -notype WM_CLASS 2>/dev/null) || exit 0
# 'WM_CLASS = "instance", "class"'
instance=$(printf '%s\n' "$wm_class" | sed -n 's/^WM_CLASS = "\([^"]*\)".*$/\1/p')
class=$(printf '%s\n' "$wm_class" | sed -n 's/^WM_CLASS = .*"\([^"]*\)"$/\1/p')
[ -n "$class" ] || exit 0
lower=$(printf '%s' "$class" | tr '[:upper:]' '[:lower:]')

case $lower in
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
    role=$(xprop -id "$id" -notype WM_WINDOW_ROLE 2>/dev/null)
    title=$(xprop -id "$id" -notype _NET_WM_NAME 2>/dev/null)
    case $role in
    *'"addressbook"'*) printf '%s\n' 'Address Book'; exit 0 ;;
    esac
    case $title in
    *'= "Address Book'*) printf '%s\n' 'Address Book'; exit 0 ;;
    esac
    if [ "$instance" = Mail ]; then
        printf '%s\n' 'Mail'
    else
        printf '%s\n' "$class"
    fi ;;
*)
    printf '%s\n' "$class" ;;
esac
