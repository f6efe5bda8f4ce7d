#!/usr/bin/env bash
# The update installation of the production build under Wine, as a user meets it: the program is
# installed in C:\Program Files\NORLAK Snippora and started from a working folder of its own; its
# hub (a loopback HTTPS server of this script's, trusted through the prefix's ROOT store) first
# serves the installed version's record, then a newer one. At the next start the program offers
# the update; the user says Yes in the box; the program downloads the archive into
# C:\NORLAK\Updates, unpacks it, writes out the helper it carries (updater.exe) and ends; the
# helper keeps the installed program as snippora.exe.bak, moves the new snippora.exe into its
# place and starts it in the same working folder.
#   update_e2e.sh WINE INSTALLED PROGRAM TRUST_CA TLS_DIR PORT   (INSTALLED is not used)
set -uo pipefail
WINE="$1" INSTALL="$2" PROGRAM="$3" TRUST_CA="$4" TLS="$5" PORT="$6"
source "$(dirname "${BASH_SOURCE[0]}")/wine_e2e.sh"
source "$(dirname "${BASH_SOURCE[0]}")/hub_support.sh"

APPDIR="$DRIVE_C/Program Files/NORLAK Snippora"
APP='C:\Program Files\NORLAK Snippora\snippora.exe'
mkdir -p "$APPDIR"
cp -r "$PROGRAM/." "$APPDIR/"
ZIP_NAME="NORLAK-Snippora-0.0.2.zip"

echo '[{"ThemeID": 1, "Name": "Plain", "CSSContent": "QWidget { color: black; }", "IsActive": 1}]' \
  >"$ANSWERS/fetchThemes.json"
# serve_record VERSION DATE: the hub's record of the program, installed where it is here.
serve_record() {
  cat >"$ANSWERS/fetchProgramInfo.json" <<EOF
{"program_id": 5, "program_name": "NORLAK:Snippora", "version_number": "$1", "install_date": "2024-01-01",
 "last_update_date": "$2", "exe_location": "C:\\\\Program Files\\\\NORLAK Snippora\\\\snippora.exe",
 "file_locations": "C:\\\\Program Files\\\\NORLAK Snippora", "program_product_page_url": "https://www.norlak.example/snippora",
 "download_location": "$HUB_URL/downloads/$ZIP_NAME", "tutorial_url": null,
 "about_url": "https://www.norlak.example/about", "github_url": "https://code.norlak.example/snippora"}
EOF
}
serve_record 0.0.1 2024-02-01
start_hub_server
trust_ca add ca.der >/dev/null || { echo "the test CA cannot be trusted in this prefix"; exit 1; }

# box_shown TITLE / answer_box TITLE KEY: a message box of the program; its buttons answer to
# their letters (Yes, No) and Return (OK). The box gets the keyboard focus first: there is no
# window manager to give it.
box_shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
answer_box() {
  local box
  box="$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)"
  xdotool windowfocus --sync "$box" && xdotool key "$2"
}
setups() { grep -c $' - INFO - Setting up UI\\.\r$' "$WORK/run/norlak-sp.log" 2>/dev/null || echo 0; }

# --- The installed version's record: stored at the first start, nothing is offered.
start_app first "$APP"
wait_for 60 main_window_shown
check "first start: the main window is shown" $? "stderr: $(cat "$WORK/first.stderr")"
! box_shown "Update Available"
check "first start: no update is offered for a first record" $? ""
end_app
[ "$(sql 'SELECT version_number FROM program_info')" = "0.0.1" ]
check "first start: the record of version 0.0.1 is stored" $? "$(sql 'SELECT * FROM program_info')"

# --- The hub has a newer program: the same program with a recognisable tail, in a ZIP archive.
NEW="$WORK/new-snippora.exe"
cp "$PROGRAM/snippora.exe" "$NEW"
printf 'NORLAK:Snippora 0.0.2 test build\n' >>"$NEW"
python3 - "$NEW" "$ANSWERS/$ZIP_NAME" <<'EOF' || exit 1
import sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.write(sys.argv[1], "snippora.exe")
EOF
serve_record 0.0.2 2024-03-01

start_app offer "$APP"
wait_for 60 box_shown "Update Available"
check "the changed record brings the update offer" $? "stdout: $(app_out offer); stderr: $(cat "$WORK/offer.stderr")"
! main_window_shown
check "the offer comes before the main window" $? ""
answer_box "Update Available" y
wait_for 60 eval '! kill -0 "$APP_PID" 2>/dev/null'
ended=$?
wait "$APP_PID"
status=$?
[ $ended -eq 0 ] && [ $status -eq 0 ]
check "after Yes the program downloads, installs and ends with status 0" $? \
  "ended=$ended status=$status; stdout: $(app_out offer); stderr: $(cat "$WORK/offer.stderr")"
[ "$(hub_requests | grep -c "^/downloads/$ZIP_NAME ")" -eq 1 ]
check "the archive was downloaded once from the record's address" $? "$(cat "$HUB_LOG")"
archives=("$UPDATES"/NORLAK_Snippora_update_[0-9]*_[0-9]*.zip)
[ ${#archives[@]} -eq 1 ] && cmp -s "${archives[0]}" "$ANSWERS/$ZIP_NAME"
check "C:\\NORLAK\\Updates keeps the downloaded archive" $? "$(ls -la "$UPDATES" 2>&1)"
cmp -s "$UPDATES/updater.exe" "$PROGRAM/snippora-updater.exe"
check "the helper the program carries was written out as C:\\NORLAK\\Updates\\updater.exe" $? \
  "$(ls -la "$UPDATES" 2>&1)"

# The helper waits for the program to close (5 s), moves, waits 2 s and starts the new program.
wait_for 60 cmp -s "$APPDIR/snippora.exe" "$NEW"
check "the new snippora.exe is in the installed place" $? "$(ls -la "$APPDIR"/snippora*)"
cmp -s "$APPDIR/snippora.exe.bak" "$PROGRAM/snippora.exe"
check "the installed program is kept as snippora.exe.bak" $? "$(ls -la "$APPDIR"/snippora*)"
[ ! -e "$UPDATES/snippora.exe" ]
check "the unpacked snippora.exe was moved, not copied" $? "$(ls -la "$UPDATES")"
wait_for 30 grep -q "Update completed successfully" "$WORK/offer.stdout"
expected="Application restarted successfully.
Update completed successfully."
[ "$(app_out offer | tail -n 2)" = "$expected" ]
check "the helper reports the restart on the program's output" $? "[$(app_out offer)]"

# --- The new program, started by the helper. Its hub still holds the record it offered from.
wait_for 60 eval 'main_window_shown || box_shown "Update Available"'
if box_shown "Update Available"; then
  echo "NOTE   : the updated program offers the same update again (stored record:" \
    "$(sql 'SELECT version_number FROM program_info')); answered No"
  answer_box "Update Available" n
  wait_for 20 box_shown "Update Cancelled" && answer_box "Update Cancelled" Return
fi
wait_for 60 main_window_shown
check "the new program runs: its main window is shown" $? "$(xdotool search --onlyvisible --name . getwindowname %@ 2>&1)"
wait_for 20 eval '[ "$(setups)" -eq 2 ]'
check "the new program was started in the same working folder (its log records there)" $? \
  "$(tr -d '\r' <"$WORK/run/norlak-sp.log")"
[ "$(hub_requests | grep -c "^/downloads/")" -eq 1 ]
check "nothing more was downloaded" $? "$(cat "$HUB_LOG")"
finish
