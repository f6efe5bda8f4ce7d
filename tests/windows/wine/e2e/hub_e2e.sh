#!/usr/bin/env bash
# The hub at start, under Wine: the installed production build, whose hub address is a loopback
# HTTPS server of this script's, brings its themes and its program record into the hub database
# at C:\NORLAK\DB of the test's own prefix. Qt on Windows trusts the roots of the system's
# certificate store, not files: while the test CA is not in the prefix's ROOT store, the program
# sends no request to the server (the access key included) and stores nothing; once it is there,
# the served answers land in C:\NORLAK\DB exactly.
#   hub_e2e.sh WINE INSTALLED PROGRAM TRUST_CA TLS_DIR PORT   (INSTALLED is not used)
set -uo pipefail
WINE="$1" INSTALL="$2" PROGRAM="$3" TRUST_CA="$4" TLS="$5" PORT="$6"
source "$(dirname "${BASH_SOURCE[0]}")/wine_e2e.sh"
source "$(dirname "${BASH_SOURCE[0]}")/hub_support.sh"

KEY="k3y-0f-12chr"
# Three themes: text and number IDs, non-ASCII text, one inactive with no style sheet.
cat >"$ANSWERS/fetchThemes.json" <<'EOF'
[{"ThemeID": 1, "Name": "Nacht – dunkel", "CSSContent": "QWidget { background: #101010; color: #e0e0e0; } /* zéro */", "IsActive": 1},
 {"ThemeID": "sea-2", "Name": "Sea", "CSSContent": "QWidget { background: #cfe8ff; }", "IsActive": 1},
 {"ThemeID": 3, "Name": "Old", "CSSContent": null, "IsActive": 0}]
EOF
# The record in an order other than the table's.
cat >"$ANSWERS/fetchProgramInfo.json" <<'EOF'
{"program_name": "NORLAK:Snippora", "program_id": 5, "version_number": "0.0.1", "install_date": "2024-01-01",
 "last_update_date": "2024-02-01", "exe_location": "C:\\Program Files\\NORLAK Snippora\\snippora.exe",
 "file_locations": "C:\\Program Files\\NORLAK Snippora", "program_product_page_url": "https://www.norlak.example/snippora",
 "download_location": "https://127.0.0.1/downloads/NORLAK-Snippora.zip", "tutorial_url": null,
 "about_url": "https://www.norlak.example/about", "github_url": "https://code.norlak.example/snippora"}
EOF
start_hub_server
# The installation's access key, beside the database; only the hub may ever see it.
mkdir -p "$DRIVE_C/NORLAK/DB"
printf 'API_KEY=%s\r\n' "$KEY" >"$DRIVE_C/NORLAK/DB/hub.ini"
APP="$(winpath "$PROGRAM/snippora.exe")"

# --- The test CA is not trusted.
result="$(trust_ca check server.der)"
[ $? -ne 0 ] && [[ "$result" == *"error status 0x"* ]] && [[ "$result" != *"0x00000000"* ]]
check "untrusted: the prefix's chain engine does not trust the server certificate" $? "$result"

start_app untrusted "$APP"
wait_for 60 main_window_shown
check "untrusted: start-up goes on to the main window" $? "stderr: $(cat "$WORK/untrusted.stderr")"
end_app
[ "$(hub_refused_connections)" -ge 1 ]
check "untrusted: the program reached the server" $? "$(cat "$HUB_LOG")"
[ -z "$(hub_requests)" ]
check "untrusted: no request was sent, so neither was the access key" $? "$(hub_requests)"
out="$(app_out untrusted)"
[[ "$out" == "Failed to fetch or store themes. Error: "*[Ss][Ss][Ll]* ]] && [ "$(wc -l <<<"$out")" -eq 1 ]
check "untrusted: the theme sync reports the refused connection" $? "[$out]"
[ "$(sql 'SELECT count(*) FROM themes'),$(sql 'SELECT count(*) FROM program_info')" = "0,0" ]
check "untrusted: C:\\NORLAK\\DB\\MasterDB.db has its tables and nothing in them" $? \
  "$(sql 'SELECT count(*) FROM themes'); $(sql 'SELECT count(*) FROM program_info')"

# --- The test CA in the prefix's ROOT store.
result="$(trust_ca add ca.der)"
check "the test CA is added to the prefix's ROOT store" $? "$result"
result="$(trust_ca check server.der)"
check "the prefix's chain engine now trusts the server certificate" $? "$result"

start_app trusted "$APP"
wait_for 60 main_window_shown
check "trusted: start-up goes on to the main window" $? "stderr: $(cat "$WORK/trusted.stderr")"
end_app
expected="$THEMES_TARGET api_key=$KEY
$RECORD_TARGET api_key=$KEY
$THEMES_TARGET api_key=$KEY"
[ "$(hub_requests)" = "$expected" ]
check "trusted: themes, record, themes again, each with the access key" $? "$(cat "$HUB_LOG")"

expected="1|5|Nacht – dunkel|'QWidget { background: #101010; color: #e0e0e0; } /* zéro */'|1
3|5|Old|NULL|0
sea-2|5|Sea|'QWidget { background: #cfe8ff; }'|1"
themes="$(sql 'SELECT ThemeID, program_id, Name, quote(CSSContent), IsActive FROM themes ORDER BY ThemeID')"
[ "$themes" = "$expected" ]
check "trusted: the served themes are in C:\\NORLAK\\DB\\MasterDB.db exactly" $? "[$themes]"

expected='5|NORLAK:Snippora|0.0.1|2024-01-01|2024-02-01|C:\Program Files\NORLAK Snippora\snippora.exe|C:\Program Files\NORLAK Snippora|https://www.norlak.example/snippora|https://127.0.0.1/downloads/NORLAK-Snippora.zip|NULL|https://www.norlak.example/about|https://code.norlak.example/snippora'
record="$(sql 'SELECT * FROM program_info')"
[ "$record" = "$expected" ]
check "trusted: the served program record is stored in the table's field order" $? "[$record]"

expected="Themes fetched and stored successfully for program_id 5.
Program information updated successfully.
New program information added to the local database.
Themes fetched and stored successfully for program_id 5."
[ "$(app_out trusted)" = "$expected" ]
check "trusted: the program's report of the hub stage" $? "[$(app_out trusted)]"

# Nowhere else: no hub database in the home or working folder, none in another drive's place.
others="$(find "$WORK" -name MasterDB.db ! -path "$HUB_DB")"
[ -z "$others" ] && [ -f "$HUB_DB" ]
check "the hub database is at C:\\NORLAK\\DB and nowhere else" $? "[$others]"
finish
