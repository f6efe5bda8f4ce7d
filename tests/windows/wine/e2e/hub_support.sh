# Shared by hub_e2e.sh and update_e2e.sh, sourced after wine_e2e.sh (so inside the script's own
# network namespace): the loopback hub server, the test CA in the prefix's certificate store, the
# hub database at C:\NORLAK\DB. The caller sets PROGRAM, TRUST_CA, TLS and PORT.
HERE="$(dirname "${BASH_SOURCE[0]}")"
for tool in python3 openssl sqlite3 ip; do
  command -v "$tool" >/dev/null || { echo "$tool is needed"; exit 1; }
done
[ -f "$PROGRAM/snippora.exe" ] && [ -f "$TRUST_CA" ] && [ -f "$TLS/server.crt" ] \
  || { echo "missing: $PROGRAM/snippora.exe, $TRUST_CA or $TLS/server.crt (is the build complete?)"; exit 1; }
# The namespace's loopback starts down; the server and the program meet on it, nothing else is up.
ip link set lo up || { echo "the loopback interface cannot be brought up"; exit 1; }

HUB_URL="https://127.0.0.1:$PORT"
API="/hub/db/app-api.php"
THEMES_TARGET="$API?action=fetchThemes&program_id=5"
RECORD_TARGET="$API?action=fetchProgramInfo&program_name=NORLAK%3ASnippora"
HUB_DB="$DRIVE_C/NORLAK/DB/MasterDB.db"
UPDATES="$DRIVE_C/NORLAK/Updates"
ANSWERS="$WORK/answers"
HUB_LOG="$WORK/hub-server.log"
mkdir -p "$ANSWERS"

# The server reads ANSWERS at each request: fetchThemes.json, fetchProgramInfo.json, downloads.
start_hub_server() {
  python3 "$HERE/hub_server.py" "$PORT" "$TLS/server.crt" "$TLS/server.key" "$ANSWERS" "$HUB_LOG" \
    2>"$WORK/hub-server.stderr" &
  PIDS+=($!)
  wait_for 10 grep -qs '^listening' "$HUB_LOG" || { echo "the hub server did not start"; exit 1; }
}
# What reached the server: "request <target> api_key=<key or ->" lines, and connections that
# brought no request (a refused handshake, a client that hung up).
hub_requests() { grep '^request ' "$HUB_LOG" | cut -d' ' -f2-; }
hub_refused_connections() { grep -cE '^(handshake-failed|no-request|connection-error)' "$HUB_LOG"; }

# trust_ca.exe in the test's prefix: "add" puts the test CA into the ROOT store, "check" asks the
# system's chain engine about the server certificate. Wine reads DER files.
openssl x509 -in "$TLS/ca.crt" -outform DER -out "$WORK/ca.der" \
  && openssl x509 -in "$TLS/server.crt" -outform DER -out "$WORK/server.der" || exit 1
trust_ca() { run_windows_program "$TRUST_CA" "$1" "$(winpath "$WORK/$2")" 2>&1 | tr -d '\r'; }

sql() { sqlite3 -separator '|' -nullvalue NULL "$HUB_DB" "$1" 2>&1; }

# start_app NAME EXE: the program (a Windows path) started in $WORK/run, as a user starts it.
start_app() { start_windows_program "$1" "$2"; APP_PID=$LAST_PID; }
# The program's standard output without the CR of its line ends.
app_out() { tr -d '\r' <"$WORK/$1.stdout"; }
# end_app: ends the program started last, by its PID, and waits for it.
end_app() {
  kill "$APP_PID" 2>/dev/null
  wait_for 20 eval '! kill -0 "$APP_PID" 2>/dev/null' || { echo "the program did not end"; exit 1; }
  wait "$APP_PID" 2>/dev/null
  return 0
}
