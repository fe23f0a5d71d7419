# The prelude's part for a front window on an X server (Xwayland's too): what
# the window in front is, its keys and the selections. xprop, xdotool, xclip.

# The id of the window in front (0x...), nothing when no window is; fails when
# there is no X server to ask.
front_window_id() {
    _root=$(xprop -root -notype _NET_ACTIVE_WINDOW 2>/dev/null) || return 1
    # "_NET_ACTIVE_WINDOW: window id # 0x1400003" (some managers add ", 0x0")
    _id=${_root#*"# "}
    _id=${_id%%,*}
    case $_id in
    0x0 | 0x00000000 | *[!0-9a-fA-Fx]* | [!0]* | 0[!x]*) _id= ;;
    esac
    printf '%s' "$_id"
}

# The window in front: front_id, and its WM_CLASS as front_instance and
# front_class, the class also in lower case as front_app (what the scripts
# match); front_fullscreen 1 when it was in fullscreen. All empty when no window
# is in front; fails without an X server. One xprop reads all it needs.
front_window() {
    front_instance='' front_class='' front_app='' front_fullscreen=0
    front_id=$(front_window_id) || return 1
    [ -n "$front_id" ] || return 0
    # 'WM_CLASS = "instance", "class"'; a window gone by now gives nothing.
    _props=$(xprop -id "$front_id" -notype WM_CLASS _NET_WM_STATE 2>/dev/null) || return 0
    while IFS= read -r _line; do
        case $_line in
        'WM_CLASS = "'*'", "'*'"')
            _line=${_line#'WM_CLASS = "'}
            front_instance=${_line%%'", "'*}
            _line=${_line#*'", "'}
            front_class=${_line%'"'}
            ;;
        '_NET_WM_STATE = '*_NET_WM_STATE_FULLSCREEN*) front_fullscreen=1 ;;
        esac
    done <<EOF
$_props
EOF
    _lower "$front_class"
    front_app=$_lowered
}

# $1 in lower case (ASCII letters) into _lowered, with no process for it.
_lower() {
    _rest=$1
    _lowered=
    while [ -n "$_rest" ]; do
        _c=${_rest%"${_rest#?}"}
        _rest=${_rest#?}
        case $_c in
        A) _c=a ;; B) _c=b ;; C) _c=c ;; D) _c=d ;; E) _c=e ;; F) _c=f ;; G) _c=g ;;
        H) _c=h ;; I) _c=i ;; J) _c=j ;; K) _c=k ;; L) _c=l ;; M) _c=m ;; N) _c=n ;;
        O) _c=o ;; P) _c=p ;; Q) _c=q ;; R) _c=r ;; S) _c=s ;; T) _c=t ;; U) _c=u ;;
        V) _c=v ;; W) _c=w ;; X) _c=x ;; Y) _c=y ;; Z) _c=z ;;
        esac
        _lowered=$_lowered$_c
    done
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
# shortcut's modifier keys for the time of the key. The same xdotool then reads
# the window in front into key_front (decimal), which spares send_keys its own
# look before the next key.
press_key() {
    key_front=$(xdotool key --clearmodifiers --delay 0 "$1" getactivewindow 2>/dev/null)
}
# Whether key_front is the window of front_window.
key_front_is_front() {
    case $front_id in
    0x*) [ -n "$key_front" ] && [ "$((front_id))" = "$key_front" ] ;;
    *) return 1 ;;
    esac
}

# The key $1 that copies, to the window in front while it is front_id, and the
# wait for its copy: vesk-clipboard holds the clipboard meanwhile, so only a
# program taking it from there counts, even with the text it had; $2 ms at most
# from now. With a third argument "text", the copied text into $clip. Status 0:
# copied; 1: another window in front, the key not sent; 2: nothing copied in
# time (the clipboard is then empty); 3: no keeper, nothing done: the caller
# waits its own way.
press_copy_key() {
    key_front=
    command -v vesk-clipboard >/dev/null 2>&1 || return 3
    if [ "${3:-}" = text ]; then
        clip=$(vesk-clipboard copy clipboard "$2" "$front_id" \
            xdotool key --clearmodifiers --delay 0 "$1" 2>/dev/null && printf x)
    else
        vesk-clipboard await clipboard "$2" "$front_id" \
            xdotool key --clearmodifiers --delay 0 "$1" >/dev/null 2>&1
    fi
    case $? in
    0) clip=${clip%x} ;;
    3 | 4) return 1 ;;
    5) return 2 ;;
    *) return 3 ;;
    esac
}

# The key $1 to the window in front while it is front_id, and the wait until the
# window has taken it (its last input time moves), $2 ms at most: what the key
# selects is then ready. Status 0: taken; 1: another window in front, the key
# not sent; 2: not seen taken in time; 3: no helper, nothing done.
press_key_taken() {
    key_front=
    command -v vesk-clipboard >/dev/null 2>&1 || return 3
    vesk-clipboard input "$2" "$front_id" \
        xdotool key --clearmodifiers --delay 0 "$1" >/dev/null 2>&1
    case $? in
    0) return 0 ;;
    3 | 4) return 1 ;;
    5) return 2 ;;
    *) return 3 ;;
    esac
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
