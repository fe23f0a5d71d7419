# The prelude's last part on KWin, whichever window is in front: the window an
# opener shows may be native while an Xwayland one is in front, and KWin manages
# both.

# Brings the window of the program $1 (its resource class, whole, in any case;
# without it, the default browser's, named after its desktop entry) that was in
# front last to the front once it has one, for at most ten seconds, in the
# background: KWin does not let a browser asked by another program for a page take
# the front, and one just started maps its window later.
bring_to_front() {
    _app=$1
    [ -n "$_app" ] || _app=$(_default_browser_class)
    [ -n "$_app" ] || return 0
    (
        _n=0
        while [ $_n -lt 100 ]; do
            vesk-kwin raise "$_app" && exit 0
            sleep 0.1
            _n=$((_n + 1))
        done
    ) </dev/null >/dev/null 2>&1 &
}
