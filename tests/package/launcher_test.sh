#!/usr/bin/env bash
# The desktop launcher: which per-user folder it picks, that it makes it, and that it starts the
# program lying beside it there with --show (a running instance comes up instead of a second one)
# and the arguments it was given. A stand-in program records the folder it runs in and its
# arguments.
#   launcher_test.sh LAUNCHER
set -euo pipefail
LAUNCHER="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

mkdir -p "$WORK/inst/bin" "$WORK/home" "$WORK/links" "$WORK/start"
cp "$LAUNCHER" "$WORK/inst/bin/snippora-launcher"
cat >"$WORK/inst/bin/snippora" <<'STANDIN'
#!/bin/sh
printf '%s\n' "$PWD" "$@" >"$RECORD"
STANDIN
chmod +x "$WORK/inst/bin/snippora" "$WORK/inst/bin/snippora-launcher"
ln -s "$WORK/inst/bin/snippora-launcher" "$WORK/links/snippora-launcher"
touch "$WORK/a-file"

failures=0
# row NAME LAUNCHER EXPECTED_RECORD [VAR=VALUE...] [-- ARG...]
# EXPECTED_RECORD is the folder and the arguments, one a line; "fails" expects the launcher to stop
# without starting the program.
row() {
  local name="$1" launcher="$2" expected="$3"
  shift 3
  local vars=() args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do vars+=("$1"); shift; done
  [ $# -gt 0 ] && shift && args=("$@")
  local record="$WORK/record" status=0
  rm -f "$record"
  (cd "$WORK/start" && env -i HOME="$WORK/home" PATH=/usr/bin:/bin RECORD="$record" "${vars[@]}" \
    "$launcher" "${args[@]}") 2>"$WORK/stderr" || status=$?
  if [ "$expected" = fails ]; then
    if [ "$status" -eq 0 ] || [ -e "$record" ]; then
      echo "FAIL $name: expected the launcher to stop (status $status)"; failures=$((failures + 1))
    else
      echo "PASS $name"
    fi
    return
  fi
  local got
  got="$(cat "$record" 2>/dev/null || echo "(program not started, status $status: $(cat "$WORK/stderr"))")"
  if [ "$got" = "$expected" ] && [ -d "$(head -n 1 <<<"$expected")" ]; then
    echo "PASS $name"
  else
    echo "FAIL $name"; echo "  expected: $expected"; echo "  got:      $got"; failures=$((failures + 1))
  fi
}

launcher="$WORK/inst/bin/snippora-launcher"
default="$WORK/home/.local/share/NORLAK/Snippora"
show=$'\n--show'
row "XDG_DATA_HOME set" "$launcher" "$WORK/xdg/NORLAK/Snippora$show" XDG_DATA_HOME="$WORK/xdg"
row "XDG_DATA_HOME unset" "$launcher" "$default$show"
row "XDG_DATA_HOME empty" "$launcher" "$default$show" XDG_DATA_HOME=
row "XDG_DATA_HOME relative, ignored" "$launcher" "$default$show" XDG_DATA_HOME=relative/data
row "folder with blanks" "$launcher" "$WORK/my data/NORLAK/Snippora$show" XDG_DATA_HOME="$WORK/my data"
row "started through a link" "$WORK/links/snippora-launcher" "$default$show"
row "arguments passed on" "$launcher" "$default$show"$'\n-style\nfusion\ntwo words' -- -style fusion "two words"
row "folder cannot be made" "$launcher" fails XDG_DATA_HOME="$WORK/a-file"

# Nothing is made where the launcher was started (a relative XDG_DATA_HOME is not followed).
[ -z "$(ls -A "$WORK/start")" ] || { echo "FAIL files in the start folder: $(ls -A "$WORK/start")"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
