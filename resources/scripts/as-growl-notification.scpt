# Shows the notice text as a desktop notification titled "Vesk", with Vesk's
# icon where Vesk gives it ($VESK_ICON), else the icon's theme name.
notice="___"

# The body is markup: escape the ampersand first, then the angle brackets.
# notify-send also reads backslash escapes in it, so each backslash is doubled.
body=$(printf '%s' "$notice" |
    sed -e 's/\\/\\\\/g' -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g')
notify-send -a Vesk -i "${VESK_ICON:-vesk}" -- Vesk "$body" >/dev/null
