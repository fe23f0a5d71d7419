# The prelude's part for a native Wayland window in front on KWin. It comes after
# the wayland part, whose selections (wl-paste, wl-copy) serve here too, and
# replaces what sway answers there: KWin tells no client about other windows and
# has no virtual keyboard, so vesk-kwin asks its scripting for the window in
# front and types through its fake input.

# The window in front as tab-separated fields into $_front: KWin's id for it, its
# pid, resource class and name, its X11 id (0 for a Wayland window); empty when
# none is. Fails when KWin cannot be asked. Vesk's own window (its menu, which
# KWin gives the focus back from as it closes) is waited out for a moment.
_front_read() {
    _n=0
    while :; do
        _front=$(vesk-kwin front 2>/dev/null) || return 1
        [ "$(printf '%s' "$_front" | cut -f 2)" = "$PPID" ] && [ $_n -lt 25 ] || break
        _n=$((_n + 1))
        sleep 0.02
    done
}

front_window_id() {
    _front_read || return 1
    printf '%s' "$_front" | cut -f 1
}

# front_id, front_class (the app_id KWin holds as the resource class),
# front_instance (the same: a native window has no instance of its own, and its
# resource name is only the executable's file) and front_app, the class in lower
# case.
front_window() {
    front_id='' front_instance='' front_class='' front_app=''
    _front_read || return 1
    [ -n "$_front" ] || return 0
    front_id=$(printf '%s' "$_front" | cut -f 1)
    front_class=$(printf '%s' "$_front" | cut -f 3)
    front_instance=$front_class
    front_app=$(printf '%s' "$front_class" | tr '[:upper:]' '[:lower:]')
}

read_window_name() {
    window_name=$(vesk-kwin caption "$1" 2>/dev/null && printf x) || return 1
    window_name=${window_name%x}
}

window_pid() {
    vesk-kwin pid "$1" 2>/dev/null
}

window_fullscreen() {
    vesk-kwin fullscreen "$1" 2>/dev/null
}

# One key or chord (xdotool's names) to the focused window.
press_key() {
    vesk-kwin key "$1" >/dev/null 2>&1
}

# The windows whose resource class (a native window's app_id) matches the regular
# expression $1: KWin's ids for them, one a line.
app_windows() {
    vesk-kwin windows "$1" 2>/dev/null
}

# Brings window $1 to the front and waits until KWin has it active.
activate_window() {
    vesk-kwin activate "$1" >/dev/null 2>&1 || return 1
    _n=0
    while [ "$(front_window_id)" != "$1" ]; do
        _n=$((_n + 1))
        [ $_n -lt 40 ] || return 1
        sleep 0.05
    done
}

# Text typed into the focused window as it is, through the fake keyboard; fails,
# typing nothing, when the keyboard layout has no key for one of its characters.
type_text() {
    vesk-kwin type "$1" >/dev/null 2>&1
}
