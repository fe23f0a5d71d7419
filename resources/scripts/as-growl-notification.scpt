# Shows the notice text as a desktop notification titled "Vesk".
notice="___"

# The body is markup: escape the ampersand first, then the angle brackets.
# notify-send also reads backslash escapes in it, so each backslash is doubled.
body=$(printf '%s' "$notice" |
    sed -e 's/\\/\\\\/g' -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g')
notify-send -a Vesk -- Vesk "$body" >/dev/null
