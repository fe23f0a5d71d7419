# Shows a contact in Thunderbird's address book again, from the reference
# "as-get-vCard" made ("UID:<uid>;EMAIL:<address>" or "UID:<uid>;FN:<name>"):
# the Address Book tab opens afresh, its search field takes the address (or
# the name), and the one contact found is selected, so its details show.
# Returns at once; the keys are typed in the background once the tab is up.
ref="___"

case $ref in
*';EMAIL:'*) term=${ref#*;EMAIL:} ;;
*';FN:'*) term=${ref#*;FN:} ;;
EMAIL:*) term=${ref#EMAIL:} ;;
FN:*) term=${ref#FN:} ;;
*) term=$ref ;;
esac
[ -n "$term" ] || exit 1
command -v thunderbird >/dev/null 2>&1 || exit 1

running=
[ -n "$(app_windows '^thunderbird')" ] && running=1
# The Address Book in front (its title begins so, on X11 and natively).
front() {
    front_window || return 1
    [ -n "$front_id" ] && read_window_name "$front_id" || return 1
    case $window_name in
    "Address Book"*) return 0 ;;
    esac
    return 1
}
wait_front() {
    n=0
    while [ $n -lt 600 ]; do
        front && return 0
        sleep 0.1
        n=$((n + 1))
    done
    return 1
}
# In the background, with the prelude's helpers; its output is not ours.
(
    thunderbird -addressbook
    wait_front || exit 0
    if [ -n "$running" ]; then
        # An Address Book tab that was open keeps its own focus and search: close
        # it, and open a fresh one, whose search field has the focus.
        sleep 0.3
        press_key ctrl+w
        n=0
        while front && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
        thunderbird -addressbook
        wait_front || exit 0
    fi
    # The fresh tab's search field takes the focus a while after the tab shows.
    sleep 2
    # Keys go only to the Address Book: not to a window the user went to meanwhile.
    front || exit 0
    type_text "$term"
    sleep 1
    front || exit 0
    # Search field, its button, the layout button, then the list of contacts.
    send_keys Tab Tab Tab Home
) >/dev/null 2>&1 </dev/null &
exit 0
