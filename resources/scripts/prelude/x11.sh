# The prelude's part for a front window on an X server (Xwayland's too): what
# the window in front is, its keys and the selections. xprop, xdotool, xclip.

# The id of the window in front (0x...), nothing when no window is; fails when
# there is no X server to ask.
front_window_id() {
    _root=$(xprop -root -notype _NET_ACTIVE_WINDOW 2>/dev/null) || return 1
    # "_NET_ACTIVE_WINDOW: window id # 0x1400003" (some managers add ", 0x0")
    _id=$(printf '%s\n' "$_root" | sed -n 's/^.*# \(0x[0-9a-fA-F]*\).*$/\1/p')
    case $_id in 0x0 | 0x00000000) _id= ;; esac
    printf '%s' "$_id"
}

# The window in front: front_id, and its WM_CLASS as front_instance and
# front_class, the class also in lower case as front_app (what the scripts
# match). All empty when no window is in front; fails without an X server.
front_window() {
    front_instance='' front_class='' front_app=''
    front_id=$(front_window_id) || return 1
    [ -n "$front_id" ] || return 0
    # 'WM_CLASS = "instance", "class"'; a window gone by now gives nothing.
    _wm_class=$(xprop -id "$front_id" -notype WM_CLASS 2>/dev/null) || return 0
    front_instance=$(printf '%s\n' "$_wm_class" | sed -n 's/^WM_CLASS = "\([^"]*\)".*$/\1/p')
    front_class=$(printf '%s\n' "$_wm_class" | sed -n 's/^WM_CLASS = .*"\([^"]*\)"$/\1/p')
    front_app=$(printf '%s' "$front_class" | tr '[:upper:]' '[:lower:]')
}

# The name of window $1 into window_name, as the window holds it (UTF-8, quotes
# and all); a trailing x keeps its own final line feeds apart from the one
# xdotool adds.
read_window_name() {
    window_name=$(xdotool getwindowname "$1" 2>/dev/null && printf x) || return 1
    window_name=${window_name%x}
    window_name=${window_name%"
"}
}

# The process id window $1 names as its own, nothing when it names none.
window_pid() {
    xprop -id "$1" -notype _NET_WM_PID 2>/dev/null | sed -n 's/^_NET_WM_PID = \([0-9]*\)$/\1/p'
}

# Whether window $1 is in fullscreen.
window_fullscreen() {
    xprop -id "$1" -notype _NET_WM_STATE 2>/dev/null | grep -q '_NET_WM_STATE_FULLSCREEN'
}

# X window managers let a browser asked to show a page raise its own window.
bring_to_front() {
    :
}

# One key (or chord) to the focused window; --clearmodifiers lifts the
# shortcut's modifier keys for the time of the key.
press_key() {
    xdotool key --clearmodifiers "$1" >/dev/null 2>&1
}

# Selections are "clipboard" or "primary". The targets a selection offers, one
# a line.
clip_targets() {
    timeout 2 xclip -o -selection "$1" -t TARGETS 2>/dev/null
}
# A selection's content as target $2 (its text without one) to standard output.
clip_get() {
    timeout 2 xclip -o -selection "$1" ${2:+-t "$2"} 2>/dev/null
}
# Standard input into a selection, as target $2 (text without one). xclip stays
# behind to serve the selection: its output must not hold ours open.
clip_put() {
    xclip -i -selection "$1" ${2:+-t "$2"} >/dev/null 2>&1
}

# Both selections whole, every target with its bytes, into the folder $1 and back
# from it: vesk-clipboard, which Vesk puts on the scripts' PATH, then holds them
# until other programs take them. Fails when it is missing or finds no X server.
clip_keep() {
    command -v vesk-clipboard >/dev/null 2>&1 && vesk-clipboard save "$1" 2>/dev/null
}
clip_give_back() {
    vesk-clipboard restore "$1" 2>/dev/null
}

# The role window $1 gives itself (WM_WINDOW_ROLE), nothing when it gives none.
window_role() {
    xprop -id "$1" -notype WM_WINDOW_ROLE 2>/dev/null | sed -n 's/^WM_WINDOW_ROLE = "\(.*\)"$/\1/p'
}

# The windows whose class matches the regular expression $1, one a line.
app_windows() {
    xdotool search --class "$1" 2>/dev/null
}

# Brings window $1 to the front and waits until it is there.
activate_window() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1
}

# When window $1 last took input (_NET_WM_USER_TIME): it moves once the
# application has handled keys sent to it.
window_user_time() {
    xprop -id "$1" -notype _NET_WM_USER_TIME 2>/dev/null
}

# The target that offers a selection's text as UTF-8.
clip_text_type=UTF8_STRING

# Text typed into the focused window as it is ("--": a text that starts with "-"
# is no option).
type_text() {
    xdotool type --clearmodifiers --delay 15 -- "$1"
}
