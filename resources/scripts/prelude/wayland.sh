# The prelude's part for a native Wayland window in front, on sway: what the
# window in front is (sway's tree, swaymsg and jq), its keys (wtype, the
# virtual keyboard) and the selections (wl-paste, wl-copy).

# The focused window of sway's tree as tab-separated fields: id, pid, app_id,
# the X11 class and instance of an Xwayland window.
_sway_front() {
    swaymsg -t get_tree -r 2>/dev/null | jq -r '
        first(.. | objects | select(.focused? == true and (.type == "con" or .type == "floating_con")))
        | [.id, .pid, (.app_id // ""), (.window_properties.class // ""),
           (.window_properties.instance // "")] | @tsv' 2>/dev/null
}

# The focused window's fields into $_front; fails when there is no sway to ask.
# Vesk's own window (its menu, which sway gives the focus back from as it
# closes) is waited out for a moment.
_front_read() {
    _n=0
    while :; do
        _front=$(_sway_front) || return 1
        [ -n "$_front" ] || { swaymsg -t get_version >/dev/null 2>&1 || return 1; }
        [ "$(printf '%s' "$_front" | cut -f 2)" = "$PPID" ] && [ $_n -lt 25 ] || break
        _n=$((_n + 1))
        sleep 0.02
    done
}

# The id of the window in front (sway's con id), nothing when no window is;
# fails when there is no sway to ask.
front_window_id() {
    _front_read || return 1
    printf '%s' "$_front" | cut -f 1
}

# The window in front: front_id, front_instance and front_class (the app_id for a
# native window, WM_CLASS for an Xwayland one), the class in lower case as
# front_app (what the scripts match). All empty when no window is in front;
# fails without sway.
front_window() {
    front_id='' front_instance='' front_class='' front_app=''
    _front_read || return 1
    [ -n "$_front" ] || return 0
    front_id=$(printf '%s' "$_front" | cut -f 1)
    _app=$(printf '%s' "$_front" | cut -f 3)
    front_class=$(printf '%s' "$_front" | cut -f 4)
    front_instance=$(printf '%s' "$_front" | cut -f 5)
    if [ -n "$_app" ]; then
        front_class=$_app
        front_instance=$_app
    fi
    front_app=$(printf '%s' "$front_class" | tr '[:upper:]' '[:lower:]')
}

# The title of window $1 into window_name, as sway holds it (UTF-8, quotes and
# all); a trailing x keeps its own final line feeds.
read_window_name() {
    window_name=$(swaymsg -t get_tree -r 2>/dev/null |
        jq -j --argjson id "$1" 'first(.. | objects | select(.id? == $id)) | .name // ""' \
            2>/dev/null && printf x) || return 1
    window_name=${window_name%x}
}

# Whether window $1 is in fullscreen (on its output or across all of them).
window_fullscreen() {
    swaymsg -t get_tree -r 2>/dev/null |
        jq -e --argjson id "$1" 'first(.. | objects | select(.id? == $id)) | .fullscreen_mode > 0' \
            >/dev/null 2>&1
}

# The process id of window $1, as sway knows it (Xwayland's windows too).
window_pid() {
    swaymsg -t get_tree -r 2>/dev/null |
        jq -r --argjson id "$1" 'first(.. | objects | select(.id? == $id)) | .pid // empty' 2>/dev/null
}

# A native window has no role: the title tells its kind.
window_role() {
    :
}

# The windows whose app_id (or, for Xwayland, class) matches the extended regular
# expression $1: their con ids, one a line.
app_windows() {
    swaymsg -t get_tree -r 2>/dev/null | jq -r --arg re "$1" '
        .. | objects | select((.type? == "con" or .type? == "floating_con") and .pid? != null)
        | select(((.app_id // .window_properties.class // "") | test($re)))
        | .id' 2>/dev/null
}

# Brings window $1 to the front and waits until sway has it focused.
activate_window() {
    swaymsg "[con_id=$1] focus" >/dev/null 2>&1 || return 1
    _n=0
    while [ "$(front_window_id)" != "$1" ]; do
        _n=$((_n + 1))
        [ $_n -lt 40 ] || return 1
        sleep 0.05
    done
}

# When window $1 last took input: sway does not tell.
window_user_time() {
    :
}

# The text type that offers a selection's text as UTF-8.
clip_text_type='text/plain;charset=utf-8'

# Text typed into the focused window as it is: read from standard input, a text
# that starts with "-" is no option; a bare Shift last, as press_key does.
type_text() {
    printf '%s' "$1" | wtype -M shift -m shift -s 30 -d 15 - -k Shift_L >/dev/null 2>&1
}

# One key or chord (xdotool's names: ctrl+l, Escape, F6) to the focused window
# through a virtual keyboard, whose modifiers are its own: the shortcut's held
# keys take no part. A new virtual keyboard may lose its first key, so a bare
# Shift goes first; GTK programs act on a key only once another follows it, so a
# bare Shift comes last too.
press_key() {
    _args='-M shift -m shift -s 30'
    _mods=
    _key=$1
    while :; do
        case $_key in
        ctrl+* | control+*) _mods="$_mods ctrl" ;;
        shift+*) _mods="$_mods shift" ;;
        alt+*) _mods="$_mods alt" ;;
        super+*) _mods="$_mods logo" ;;
        *) break ;;
        esac
        _key=${_key#*+}
    done
    for _m in $_mods; do _args="$_args -M $_m"; done
    _args="$_args -k $_key"
    for _m in $_mods; do _args="$_args -m $_m"; done
    _args="$_args -k Shift_L"
    # shellcheck disable=SC2086
    wtype $_args >/dev/null 2>&1
}

# wtype tells nothing of the window in front after a key: send_keys looks
# before each one.
key_front_is_front() {
    return 1
}

# The key $1 and the wait until the window has taken it, as press_key_taken does
# on X11 (status 0 taken, 1 another window in front, 2 not seen in time, 3 nothing
# done). Nothing here tells when a window has taken a key: 3, and the caller
# gives it a moment.
press_key_taken() {
    return 3
}

# The key $1 that copies and the wait for its copy, as press_copy_key does on X11
# (status 0 copied, 1 another window in front, 2 nothing copied in time, 3 nothing
# done). Nothing here holds the clipboard while a key copies, so it gives 3 and
# the caller sees the copy by reading the clipboard.
press_copy_key() {
    return 3
}

# Selections are "clipboard" or "primary". The types a selection offers, one a
# line.
clip_targets() {
    timeout 2 wl-paste $(_clip_flag "$1") --list-types 2>/dev/null
}
# A selection's content as type $2 (its text without one) to standard output.
clip_get() {
    timeout 2 wl-paste -n $(_clip_flag "$1") ${2:+-t "$2"} 2>/dev/null
}
# Standard input into a selection, as type $2 (text without one). wl-copy stays
# behind to serve the selection: its output must not hold ours open.
clip_put() {
    wl-copy $(_clip_flag "$1") ${2:+-t "$2"} >/dev/null 2>&1
}
_clip_flag() {
    [ "$1" = primary ] && printf '%s' -p
}

# Both selections whole, every type with its bytes, into the folder $1 and back
# from it: vesk-clipboard, which Vesk puts on the scripts' PATH, then serves them
# until other programs take them. Fails when it is missing or the compositor has
# no data-control for it.
clip_keep() {
    command -v vesk-clipboard >/dev/null 2>&1 && vesk-clipboard --wayland save "$1" 2>/dev/null
}
clip_give_back() {
    vesk-clipboard --wayland restore "$1" 2>/dev/null
}
