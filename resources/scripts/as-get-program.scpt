# Prints, on a first line, the role the application whose window is active plays
# for Vesk (else the window's own class name), and on a second line the
# application's own name, which is what the texts a user reads call it. Nothing
# when no window is active.

front_window || exit 1
[ -n "$front_class" ] || exit 0

# A player's name as it gives it over MPRIS, when its bus name starts with $1.
player_identity() {
    _bus=$(timeout 1 gdbus call --session --dest org.freedesktop.DBus \
        --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.ListNames 2>/dev/null |
        tr ',' '\n' | sed -n "s/^.*'\(org\.mpris\.MediaPlayer2\.$1[^']*\)'.*$/\1/p" | head -n 1)
    [ -n "$_bus" ] || return 1
    timeout 1 gdbus call --session --dest "$_bus" --object-path /org/mpris/MediaPlayer2 \
        --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2 Identity 2>/dev/null |
        sed -n "s/^(<'\(..*\)'>,)$/\1/p"
}

answer() {
    printf '%s\n%s\n' "$1" "$2"
}

case $front_app in
pcmanfm) answer 'Finder' 'PCManFM' ;;
pcmanfm-qt) answer 'Finder' 'PCManFM-Qt' ;;
thunar) answer 'Finder' 'Thunar' ;;
nemo) answer 'Finder' 'Nemo' ;;
nautilus | org.gnome.nautilus) answer 'Finder' 'Nautilus' ;;
dolphin | org.kde.dolphin) answer 'Finder' 'Dolphin' ;;
caja) answer 'Finder' 'Caja' ;;
chromium | chromium-browser) answer 'Google Chrome' 'Chromium' ;;
google-chrome*) answer 'Google Chrome' 'Google Chrome' ;;
brave-browser*) answer 'Google Chrome' 'Brave' ;;
vivaldi*) answer 'Google Chrome' 'Vivaldi' ;;
microsoft-edge*) answer 'Google Chrome' 'Microsoft Edge' ;;
epiphany | org.gnome.epiphany) answer 'Safari' 'GNOME Web' ;;
audacious | vlc | mpv | rhythmbox | org.gnome.rhythmbox3 | elisa | org.kde.elisa | lollypop | org.gnome.lollypop | strawberry | spotify)
    case $front_app in
    org.*) bus_name=${front_app##*.} ;;
    *) bus_name=$front_app ;;
    esac
    name=$(player_identity "${bus_name%3}")
    if [ -z "$name" ]; then
        case $bus_name in
        vlc) name='VLC media player' ;;
        mpv) name='mpv' ;;
        *) name=$front_class ;;
        esac
    fi
    answer 'iTunes' "$name" ;;
firefox | firefox-esr | firefox-* | org.mozilla.firefox) answer 'Firefox' 'Firefox' ;;
thunderbird | thunderbird-* | org.mozilla.thunderbird)
    # The address book is told by its window role (own window) or its title (a
    # tab of the main window). On X11 every mail window has the instance "Mail";
    # a native window has only its title, which the main window ends with the
    # program's name.
    read_window_name "$front_id" || window_name=
    case $(window_role "$front_id") in
    addressbook) answer 'Address Book' 'Thunderbird'; exit 0 ;;
    esac
    case $window_name in
    'Address Book'*) answer 'Address Book' 'Thunderbird'; exit 0 ;;
    esac
    case $front_instance:$window_name in
    Mail:* | "$front_class":*'Mozilla Thunderbird') answer 'Mail' 'Thunderbird' ;;
    *) answer "$front_class" 'Thunderbird' ;;
    esac ;;
*)
    answer "$front_class" "$front_class" ;;
esac
