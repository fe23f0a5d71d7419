# Prints the records header, then one record per contact selected in
# Thunderbird's address book, the active window: the display name, and a
# reference "as-open-vCard" takes to show the contact again,
# "UID:<uid>;EMAIL:<first address>" (";FN:<name>" when it has no address).
# Nothing when nothing is selected.
#
# A selected contact copies (ctrl+c) as a vCard; the user's clipboard is put
# back afterwards.

front_window || exit 1
case $front_app in thunderbird*) ;; *) exit 0 ;; esac
temp_folder card || exit 1

clipboard_save
copy_marker
send_keys ctrl+c || { clipboard_restore; exit 0; }
got=
n=0
while [ $n -lt 30 ]; do
    # The vCard target itself is UTF-16; the same text is offered as UTF-8.
    if clip_targets clipboard | grep -qxF text/vcard &&
        clip_get clipboard "$clip_text_type" >"$tmp/cards" && [ -s "$tmp/cards" ]; then
        got=1
        break
    fi
    if [ $n -ge 10 ] && clip_read clipboard && [ "$clip" = "$marker" ]; then
        break
    fi
    sleep 0.05
    n=$((n + 1))
done
clipboard_restore
[ -n "$got" ] || exit 0

# One line per card: name, UID, first address, apart by the unit separator
# (not a tab: read would take two tabs in a row as one).
LC_ALL=C awk '
function unescape(v) {
    gsub(/\\[nN]/, " ", v); gsub(/\\,/, ",", v); gsub(/\\;/, ";", v); gsub(/\\\\/, "\\", v)
    gsub(/\t/, " ", v)
    return v
}
function take(l,   p, name, v) {
    if (l == "") return
    p = index(l, ":")
    if (p == 0) return
    name = toupper(substr(l, 1, p - 1)); v = substr(l, p + 1)
    sub(/;.*$/, "", name); sub(/^.*\./, "", name)
    if (name == "BEGIN") { fn = ""; uid = ""; email = "" }
    else if (name == "FN") fn = unescape(v)
    else if (name == "UID") uid = unescape(v)
    else if (name == "EMAIL" && email == "") email = unescape(v)
    else if (name == "END") print fn "\037" uid "\037" email
}
{ sub(/\r$/, "") }
/^[ \t]/ { line = line substr($0, 2); next }
{ take(line); line = $0 }
END { take(line) }' "$tmp/cards" >"$tmp/list"

out=
us=$(printf '\037')
while IFS=$us read -r fn uid email; do
    if [ -n "$email" ]; then
        ref="EMAIL:$email"
    else
        ref="FN:$fn"
    fi
    [ -n "$uid" ] && ref="UID:$uid;$ref"
    [ -n "$fn" ] || fn=$email
    [ -n "$fn" ] || continue
    out="$out
$(record "$fn" "$ref")"
done <"$tmp/list"
[ -n "$out" ] && printf '%s%s\n' "$records_header" "$out"
exit 0
