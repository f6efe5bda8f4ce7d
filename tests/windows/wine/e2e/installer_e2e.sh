#!/usr/bin/env bash
# The packages a user downloads, made by `cpack` in the Windows build (the wine_packages fixture).
# The ZIP holds the files of the installed folder. The NSIS installer, run silently (/S) in a
# fresh Wine prefix, puts the program under Program Files, registers its uninstaller, and adds a
# Start-menu shortcut that starts snippora.exe in %LOCALAPPDATA%\NORLAK\Snippora (written
# unexpanded, so that it is each user's own), a folder it makes. The program started as the
# shortcut starts it keeps its history there. The silent uninstaller removes the program, the
# shortcut and the registration, and leaves the history in place.
#   installer_e2e.sh WINE INSTALLED-FOLDER INSTALLER.exe PACKAGE.zip
set -uo pipefail
WINE="$1" INSTALL="$2" INSTALLER="$3" ZIP="$4"
source "$(dirname "${BASH_SOURCE[0]}")/wine_e2e.sh"
LNK_READER="$(dirname "${BASH_SOURCE[0]}")/installer_lnk.py"

setup_failed() { echo "FAIL!  : $1"; finish; exit 1; }
# What a Windows command prints, without its CR.
windows_output() { run_windows_program "$@" 2>/dev/null | tr -d '\r'; }
unix_path() { windows_output winepath -u "$1"; }
file_list() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
# running PID: a process of this script that has not ended (an ended one stays a zombie until waited for).
running() {
  local state
  [ -r "/proc/$1/stat" ] && read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null && [ "$state" != Z ]
}
# The PE machine of a Windows program: 014c (x86, 32-bit) or 8664 (x86-64).
pe_machine() {
  local header
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' '
}

# ---- the ZIP --------------------------------------------------------------------------------
[ -f "$ZIP" ] || setup_failed "cpack made no ZIP: $ZIP"
installed_files="$(file_list "$INSTALL")"
top="$(basename "$ZIP" .zip)"
zip_files="$(unzip -Z1 "$ZIP" | grep -v '/$' | LC_ALL=C sort)"
[ "$(echo "$zip_files" | sed 's|/.*||' | sort -u)" = "$top" ] \
  && [ "$(echo "$zip_files" | sed "s|^$top/||" | LC_ALL=C sort)" = "$installed_files" ]
check "the ZIP holds the files of the installed folder, in one folder $top" $? \
  "$(diff <(echo "$zip_files" | sed "s|^$top/||" | LC_ALL=C sort) <(echo "$installed_files"))"

# ---- the installer ----------------------------------------------------------------------------
if [ ! -f "$INSTALLER" ]; then
  echo "SKIP: no NSIS installer ($INSTALLER): makensis was not found when the build was configured"
  [ "$failed" -eq 0 ] && exit 77
  finish
  exit 1
fi
installer="$INSTALLER"
[ "$(pe_machine "$INSTALLER")" = 8664 ]
check "the installer is a 64-bit program, as the program is" $? "PE machine $(pe_machine "$INSTALLER")"

run_windows_program "$installer" /S >"$WORK/installer.out" 2>&1
check "the installer runs silently to its end (status 0)" $? "$(cat "$WORK/installer.out")"

lnk="$(find "$DRIVE_C" -path '*/Start Menu/Programs/NORLAK Snippora/NORLAK Snippora.lnk' | head -n1)"
[ -n "$lnk" ] || setup_failed "no Start-menu shortcut NORLAK Snippora\\NORLAK Snippora.lnk: $(find "$DRIVE_C" -name '*.lnk')"
python3 "$LNK_READER" "$lnk" >"$WORK/lnk.txt" || setup_failed "the shortcut cannot be read: $(cat "$WORK/lnk.txt")"
target="$(sed -n 's/^target=//p' "$WORK/lnk.txt")"
working_dir="$(sed -n 's/^working_dir=//p' "$WORK/lnk.txt")"
program_dir_win="${target%\\snippora.exe}"
program_dir="$(unix_path "$program_dir_win")"
[ "$program_dir_win" != "$target" ] && [ "$program_dir_win" = "$(windows_output cmd /c 'echo %ProgramW6432%')\\NORLAK Snippora" ]
check "the shortcut starts snippora.exe in Program Files\\NORLAK Snippora" $? "$(cat "$WORK/lnk.txt")"
[ "$working_dir" = '%LOCALAPPDATA%\NORLAK\Snippora' ]
check "the shortcut starts it in %LOCALAPPDATA%\\NORLAK\\Snippora, unexpanded" $? "$(cat "$WORK/lnk.txt")"

[ "$(file_list "$program_dir")" = "$(printf '%s\nUninstall.exe' "$installed_files" | LC_ALL=C sort)" ]
check "the program folder holds the installed folder's files and Uninstall.exe" $? \
  "$(diff <(file_list "$program_dir") <(printf '%s\nUninstall.exe' "$installed_files" | LC_ALL=C sort))"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\NORLAK Snippora'
windows_output reg query "$uninstall_key" >"$WORK/uninstall-key.txt"
grep -q "DisplayName *REG_SZ *NORLAK:Snippora$" "$WORK/uninstall-key.txt" \
  && grep -qF "\"$program_dir_win\\Uninstall.exe\"" "$WORK/uninstall-key.txt"
check "Programs and Features lists it, with its uninstaller" $? "$(cat "$WORK/uninstall-key.txt")"

# ---- started as the shortcut starts it ----------------------------------------------------------
local_app_data="$(windows_output cmd /c 'echo %LOCALAPPDATA%')"
history_dir="$(unix_path "${working_dir/\%LOCALAPPDATA\%/$local_app_data}")"
[ -d "$history_dir" ]
check "the installer made the working folder ($local_app_data\\NORLAK\\Snippora)" $? "$history_dir"
mkdir -p "$history_dir"
(cd "$history_dir" && exec "$WINE" "$target" >"$WORK/installed.stdout" 2>"$WORK/installed.stderr") &
program_pid=$!
PIDS+=("$program_pid")
wait_for 60 main_window_shown || setup_failed "the installed program's window never appeared: $(cat "$WORK/installed.stderr")"
store="$history_dir/database/clipboard.db"
stored() { sqlite3 "$store" "SELECT hex(text) FROM clipboard ORDER BY rowid" 2>/dev/null; }
printf 'copied into the installed program' | xclip -selection clipboard
wait_for 20 eval '[ -n "$(stored)" ]'
[ "$(stored)" = "$(hex_of 'copied into the installed program')" ]
check "a copy is stored in the working folder's database\\clipboard.db" $? "$(stored)"
[ -s "$history_dir/norlak-sp.log" ]
check "the log is written in the working folder" $? "$(ls -la "$history_dir")"
run_windows_program taskkill /IM snippora.exe >/dev/null 2>&1
wait_for 20 eval '! running "$program_pid"'
check "the installed program ends on a close request" $? "it still runs"
wait "$program_pid" 2>/dev/null

# ---- the uninstaller --------------------------------------------------------------------------
# It copies itself to the temporary folder and works from there: the wait is for its result.
run_windows_program "$program_dir/Uninstall.exe" /S >"$WORK/uninstaller.out" 2>&1
check "the uninstaller runs silently (status 0)" $? "$(cat "$WORK/uninstaller.out")"
wait_for 60 eval '[ ! -e "$program_dir" ]'
check "the uninstaller removes the program folder" $? "left: $(find "$program_dir" 2>/dev/null | head)"
# The Start menu's entries go after the program folder: waited for too.
wait_for 30 eval '[ ! -e "$lnk" ] && [ ! -e "$(dirname "$lnk")" ]'
check "the uninstaller removes the Start-menu shortcut and its folder" $? "$(ls -la "$(dirname "$lnk")" 2>&1)"
! run_windows_program reg query "$uninstall_key" >/dev/null 2>&1
check "Programs and Features no longer lists it" $? "$(windows_output reg query "$uninstall_key")"
[ "$(stored)" = "$(hex_of 'copied into the installed program')" ] && [ -s "$history_dir/norlak-sp.log" ]
check "the history stays: the database and the log in %LOCALAPPDATA%\\NORLAK\\Snippora" $? \
  "$(ls -laR "$history_dir" 2>&1 | head -20)"
finish
