#!/usr/bin/env bash
# The installed Windows program under Wine leaves out what another Windows program put on the
# clipboard with a mark for clipboard histories (ExcludeClipboardContentFromMonitorProcessing,
# Clipboard Viewer Ignore, CanIncludeInClipboardHistory = 0), and keeps what it put there with
# CanIncludeInClipboardHistory = 1 or with no mark. The texts come from a small Win32 program
# (clipboard_setter.exe) that owns the clipboard the way such programs do.
#
# A marked text is followed by a plain one only once the program has dealt with it (its log says
# it left the text out, or the text is stored): so the plain text cannot have replaced the marked
# one before the program looked, and a capture that never happened is not taken for a refusal.
# The plain text then shows that capturing still works.
#
# Then the setter's program is put on the list of programs left out, in the registry and in other
# letter case: its texts are left out with a record naming it as Windows does, while the same program under another
# file name is still captured.
#   secret_marks_e2e.sh WINE INSTALLED-FOLDER SETTER-EXE
set -uo pipefail
WINE="$1" INSTALL="$2" SETTER="$3"
source "$(dirname "${BASH_SOURCE[0]}")/wine_e2e.sh"

[ -f "$SETTER" ] || { echo "the clipboard setter $SETTER is not there"; exit 1; }
log="$WORK/run/norlak-sp.log"

# The program's records of marked clipboard contents it left out.
refusals() {
  local n
  n="$(grep -c $' - INFO - Clipboard content marked as secret was not saved\\.\r$' "$log" 2>/dev/null)"
  echo "${n:-0}"
}
# The stored texts after the first N rows, as hex, one a line.
texts_after() { texts | tail -n +"$(($1 + 1))"; }
stored_exactly() { [ "$(texts_after "$1")" = "$2" ]; } # N, expected hex lines
# The program has dealt with the clipboard since there were ROWS rows and REFUSALS records:
# it left the content out, or stored it.
seen_since() { [ "$(refusals)" -gt "$2" ] || [ "$(rows)" -gt "$1" ]; }

# set_clipboard [OPTION...] TEXT: the setter owns the clipboard with TEXT (and the marks asked
# for) when this returns; it stays the owner until the next one takes the clipboard.
setters=0
set_clipboard() {
  setters=$((setters + 1))
  local name="setter$setters"
  start_windows_program "$name" "$SETTER" "$@"
  wait_for 30 grep -qs '^ready' "$WORK/$name.stdout" && return 0
  echo "the clipboard setter did not fill the clipboard ($*): $(cat "$WORK/$name.stderr")"
  return 1
}

start_windows_program app "$INSTALL/snippora.exe"
app_pid=$LAST_PID
wait_for 60 main_window_shown
check "the main window is shown" $? "stderr: $(cat "$WORK/app.stderr")"

expected=""
expect() { expected+="${expected:+$'\n'}$(hex_of "$1")"; }

# Capturing works at all: a text without marks (not only ASCII: it goes through CF_UNICODETEXT).
before=$'plain before: z\xc3\xa9ro, \xc5\x82\xc3\xb3d\xc5\xba, \xe6\x97\xa5\xe6\x9c\xac'
set_clipboard "$before"
wait_for 30 rows_at_least 1
check "a text a Windows program puts on the clipboard without marks is stored" $? "rows: $(rows)"
stored_exactly 0 "$(hex_of "$before")"
check "  ... exactly as it was put there" $? "$(texts)"
expect "$before"

# Marked texts: each one is left out and logged as such, and the plain text after it is stored
# once. The DWORD 0 of --history=0 is the value Windows documents for "not in the history";
# --empty-marks announces the two marks that count by their presence without any data.
secret_cases=(
  "ExcludeClipboardContentFromMonitorProcessing|--exclude"
  "ExcludeClipboardContentFromMonitorProcessing with no data|--exclude --empty-marks"
  "Clipboard Viewer Ignore|--viewer-ignore"
  "Clipboard Viewer Ignore with no data|--viewer-ignore --empty-marks"
  "CanIncludeInClipboardHistory = 0|--history=0"
  "ExcludeClipboardContentFromMonitorProcessing beside CanIncludeInClipboardHistory = 1|--exclude --history=1"
)
number=0
for case in "${secret_cases[@]}"; do
  number=$((number + 1))
  label="${case%%|*}"
  read -r -a options <<<"${case#*|}"
  secret="secret $number: hunter2"
  after="plain after secret $number"
  rows_before="$(rows)" refusals_before="$(refusals)"

  set_clipboard "${options[@]}" "$secret" || { check "$label: the clipboard is filled" 1 ""; continue; }
  wait_for 30 seen_since "$rows_before" "$refusals_before"
  [ "$(refusals)" -gt "$refusals_before" ]
  check "$label: the program sees the text and logs that it left it out" $? \
    "refusal records: $(refusals) (were $refusals_before); rows: $(rows) (were $rows_before)"

  set_clipboard "$after" || { check "$label: the clipboard is filled" 1 ""; continue; }
  wait_for 30 rows_at_least $((rows_before + 1))
  check "$label: the plain text after it is captured" $? "rows: $(rows) (were $rows_before)"
  stored_exactly "$rows_before" "$(hex_of "$after")"
  check "$label: the marked text is not stored, the plain one after it is, once" $? \
    "stored since: $(texts_after "$rows_before" | tr '\n' ' ') (hex of the marked text: $(hex_of "$secret"))"
  [ "$(refusals)" -eq $((refusals_before + 1)) ]
  check "$label: one refusal record, none for the plain text" $? "refusal records: $(refusals) (were $refusals_before)"
  expect "$after"
done

# CanIncludeInClipboardHistory = 1 says the text may go into a history: it is stored.
allowed="allowed by CanIncludeInClipboardHistory = 1"
rows_before="$(rows)" refusals_before="$(refusals)"
set_clipboard --history=1 "$allowed"
wait_for 30 rows_at_least $((rows_before + 1))
check "CanIncludeInClipboardHistory = 1: the text is stored" $? "rows: $(rows) (were $rows_before)"
stored_exactly "$rows_before" "$(hex_of "$allowed")"
check "CanIncludeInClipboardHistory = 1: stored exactly, once" $? "stored since: $(texts_after "$rows_before")"
[ "$(refusals)" -eq "$refusals_before" ]
check "CanIncludeInClipboardHistory = 1: no refusal record" $? "refusal records: $(refusals)"
expect "$allowed"

# Programs left out: the list is read at each capture, so the registry's value counts at once.
left_out_records() {
  local n
  n="$(grep -c $' - INFO - Clipboard content from left-out program clipboard_setter.exe was not saved\\.\r$' "$log" \
    2>/dev/null)"
  echo "${n:-0}"
}
run_windows_program reg add 'HKCU\Software\NORLAK\Snippora\privacy' /v left_out_programs /t REG_SZ \
  /d 'Clipboard_Setter.EXE' /f >"$WORK/reg.out" 2>&1
check "the setter's program goes on the list of programs left out" $? "reg add: $(cat "$WORK/reg.out")"
rows_before="$(rows)" refusals_before="$(refusals)"
set_clipboard "left out: account 4711 0815"
wait_for 30 test "$(left_out_records)" -ge 1
check "a text from a program left out is logged as left out, naming the program" $? \
  "records: $(grep -c 'left-out program' "$log" 2>/dev/null); rows: $(rows) (were $rows_before)"
other="$WORK/run/other_setter.exe"
cp "$SETTER" "$other"
kept="from a program not on the list"
SETTER="$other" set_clipboard "$kept"
wait_for 30 rows_at_least $((rows_before + 1))
stored_exactly "$rows_before" "$(hex_of "$kept")"
check "the left-out text is not stored; the same program under another name is captured" $? \
  "stored since: $(texts_after "$rows_before" | tr '\n' ' ')"
[ "$(left_out_records)" -eq 1 ] && [ "$(refusals)" -eq "$refusals_before" ]
check "one left-out record, and no secret-mark record for it" $? \
  "left-out records: $(left_out_records); secret-mark records: $(refusals) (were $refusals_before)"
expect "$kept"
run_windows_program reg delete 'HKCU\Software\NORLAK\Snippora\privacy' /v left_out_programs /f >/dev/null 2>&1

after_all="plain after everything"
rows_before="$(rows)"
set_clipboard "$after_all"
wait_for 30 rows_at_least $((rows_before + 1))
expect "$after_all"
[ "$(texts)" = "$expected" ]
check "the history holds exactly the unmarked texts, in order" $? $'\n'"$(texts)"$'\nexpected:\n'"$expected"
[ "$(refusals)" -eq "${#secret_cases[@]}" ]
check "one refusal record for each marked text" $? "$(refusals) records for ${#secret_cases[@]} marked texts"
kill -0 "$app_pid" 2>/dev/null
check "the program is still running" $? "it ended; stderr: $(cat "$WORK/app.stderr")"
finish
