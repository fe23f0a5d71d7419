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

# One key or chord (xdotool's names: ctrl+l, Escape, F6) to the focused window
# through a virtual keyboard, whose modifiers are its own: the shortcut's held
# keys take no part. A new virtual keyboard may lose its first key, so a bare
# Shift goes first.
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
