# The prelude's last part on sway, whichever window is in front: the window an
# opener shows may be native while an Xwayland one is in front, and sway manages
# both.

# The window of the program $1 (an extended regular expression for the app_id, or
# an Xwayland window's class, whole, in any case) the user had in front last: its
# con id, nothing when it has none.
_sway_recent_window() {
    swaymsg -t get_tree -r 2>/dev/null | jq -r --arg re "^($1)\$" '
        def children: (.nodes // []) + (.floating_nodes // []);
        def recent: if (children | length) == 0 then .
            else . as $n | (.focus // [])[] as $id | $n | children[] | select(.id == $id) | recent
            end;
        first(recent | select(.type == "con" or .type == "floating_con")
            | select((.app_id // .window_properties.class // "") | test($re; "i")) | .id) // empty' \
        2>/dev/null
}

# Brings the window of the program $1 (as _sway_recent_window; without it, the
# desktop's default browser, whose desktop entry is named after its app_id) to the
# front once it has one, for at most ten seconds, in the background: a browser asked
# by another program to show a page opens it in its window but is not let take the
# front, and one just started maps its window later.
bring_to_front() {
    _app=$1
    [ -n "$_app" ] || _app=$(_default_browser_class)
    [ -n "$_app" ] || return 0
    (
        _n=0
        while [ $_n -lt 100 ]; do
            _id=$(_sway_recent_window "$_app")
            if [ -n "$_id" ]; then
                swaymsg "[con_id=$_id] focus"
                exit 0
            fi
            sleep 0.1
            _n=$((_n + 1))
        done
    ) </dev/null >/dev/null 2>&1 &
}
