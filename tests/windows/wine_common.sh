# Shared by the scripts that run the cross-built Windows programs under Wine. The caller sets
# WINE, ROOT (a temporary folder) and WINEPREFIX before sourcing this.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

stop_wineserver() {
  "$(dirname "$WINE")/wineserver" -k >/dev/null 2>&1 || wineserver -k >/dev/null 2>&1 || true
}

# boot_wine [VAR=value ...]: makes the prefix; ends the script as skipped (77) where Wine cannot
# start.
boot_wine() {
  if ! env "$@" "$WINE" wineboot -i >"$ROOT/wineboot.log" 2>&1; then
    echo "Wine cannot start here:"; cat "$ROOT/wineboot.log"
    exit 77
  fi
}

winpath() { local p="$1"; echo "Z:${p//\//\\}"; }

passed=0
failed=0
check() { # name, condition result (0 = true), detail
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); echo "PASS   : $1"
  else failed=$((failed + 1)); echo "FAIL!  : $1 -- $3"; fi
}
