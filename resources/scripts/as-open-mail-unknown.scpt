# Shows a message of Thunderbird's Local Folders again, found by its
# Message-ID ("mid:"), in a tab or window of the running Thunderbird (started
# if need be). The folder's place is not needed to find it. Returns at once.
folder="____1"
id="____3"

id=${id#<}
id=${id%>}
[ -n "$id" ] || exit 1
command -v thunderbird >/dev/null 2>&1 || exit 1
: "$folder"
setsid thunderbird "mid:$id" >/dev/null 2>&1 </dev/null &
exit 0
