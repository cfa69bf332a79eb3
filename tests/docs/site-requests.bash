# Requests to a site that the documents built, as a visitor's browser makes
# them, shared by the tests that follow the documents. The caller sets
# host (the site's name, served on 127.0.0.1), client (the entry link's
# client), cert (the certificate to trust over https; may be empty) and
# defines fail and pass.
: "${host:?the sourcing script sets host}" "${client:?the sourcing script sets client}"

# fetch SCHEME OUT [CURL ARGS...] URL-PATH: the request as a browser makes
# it to SCHEME://korvan.example.com/, trusting the page's certificate;
# prints the status (000 when the transfer failed).
fetch() {
  local scheme=$1 out=$2; shift 2
  curl -s --path-as-is --resolve "$host:80:127.0.0.1" --resolve "$host:443:127.0.0.1" ${cert:+--cacert "$cert"} \
    -o "$out" -w '%{http_code}' "${@:1:$#-1}" "$scheme://$host${!#}" || true
}

# The hidden fields of the page's form that posts to ACTION, as
# --data-urlencode arguments, their values' HTML references decoded.
form_fields() {  # PAGE ACTION
  awk -v action="/cgi-bin/korvan.exe/$2\"" '
    tolower($0) ~ /<form[ >]/ { inside = index($0, action) > 0; found = found || inside; next }
    tolower($0) ~ /<\/form>/ { inside = 0; next }
    inside && /type="hidden"/ { print }
    END { exit found ? 0 : 1 }
  ' "$1" | sed -n 's/.* name="\([^"]*\)" value="\([^"]*\)".*/\1=\2/p' |
    sed -e 's/&quot;/"/g' -e "s/&#39;/'/g" -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g' |
    while IFS= read -r field; do printf '%s\0' --data-urlencode "$field"; done
}

estimate_pattern='Estimated Trade Range:</B></td><td>R [0-9]+</td><td> - R [0-9]+</td>'
retail_pattern='Estimated Retail Range: </B></td> <td>R [0-9]+</td><td> - R [0-9]+</td>'

# A visitor's walk from the entry link to the estimate over SCHEME: each
# step posts the hidden fields of the previous page's form and the
# visitor's choice. Leaves the estimate page in estimate_page and its
# request's fields in walk_body.
walk() {  # DIR SCHEME
  local dir=$1 scheme=$2 page=$1/page-0.html status step=0 action year
  year=$(( $(date +%Y) - 2 ))
  status=$(fetch "$scheme" "$page" "/cgi-bin/korvan.exe/form?Company=$client")
  [ "$status" = 200 ] || { fail "$scheme: entry page answered $status"; return 1; }
  grep -q 'not an offer to buy or sell' "$page" || { fail "$scheme: entry page shows no disclaimer text"; return 1; }
  local steps=(
    "GetType"
    "GetMake|Veh_Type=PASSENGER"
    "CheckIfModel|make=Toyota|RegYear=$year"
    "GetVariant|Model=Corolla"
    "CheckIfAdjustments|variant=Corolla 1.6 Prestige"
    "TradeRetail|mileage=AVERAGE (30001 - 60000)|rdcondition=3"
  )
  local entry parts choice args next
  for entry in "${steps[@]}"; do
    IFS='|' read -ra parts <<<"$entry"
    action=${parts[0]}
    next=$dir/page-$((step + 1)).html
    mapfile -d '' args < <(form_fields "$page" "$action") || { fail "$scheme: page $step has no form to $action"; return 1; }
    for choice in "${parts[@]:1}"; do
      # A choice from a list must be one the page offers.
      [[ $choice == rdcondition=* ]] || grep -qF ">${choice#*=}</option>" "$page" ||
        { fail "$scheme: page $step does not offer $choice"; return 1; }
      args+=(--data-urlencode "$choice")
    done
    status=$(fetch "$scheme" "$next" "${args[@]}" "/cgi-bin/korvan.exe/$action")
    [ "$status" = 200 ] || { fail "$scheme: $action answered $status: $(head -c 300 "$next")"; return 1; }
    page=$next
    step=$((step + 1))
    # shellcheck disable=SC2034  # walk's result, read by the sourcing script
    walk_body=("${args[@]}")
  done
  if grep -Eq "$estimate_pattern" "$page" && grep -Eq "$retail_pattern" "$page"; then
    pass "$scheme: walk of $step pages to the estimate, with its trade and retail lines"
  else
    fail "$scheme: the estimate page has no estimate lines: $(head -c 400 "$page")"; return 1
  fi
  # shellcheck disable=SC2034  # walk's result, read by the sourcing script
  estimate_page=$page
}
