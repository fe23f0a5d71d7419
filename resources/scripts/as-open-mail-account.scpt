# Shows a message of a Thunderbird account again, found by its Message-ID
# ("mid:"; the account is searched first by Thunderbird itself), in a tab or
# window of the running Thunderbird (started if need be). Returns at once.
mailbox="____1"
server="____2"
id="____3"

id=${id#<}
id=${id%>}
[ -n "$id" ] || exit 1
command -v thunderbird >/dev/null 2>&1 || exit 1
: "$mailbox" "$server"
setsid thunderbird "mid:$id" >/dev/null 2>&1 </dev/null &
exit 0
