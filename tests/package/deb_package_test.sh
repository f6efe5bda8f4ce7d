#!/usr/bin/env bash
# The Debian package: builds it with cpack from the build folder, checks its control fields and that
# its Depends name the package of every library the binaries link, installs it with dpkg into a
# scratch root whose database holds this machine's entries for those packages (so dpkg checks the
# Depends as on a real system), and checks what it put there.
#   deb_package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
CPACK="$1"
BUILD_DIR="$2"
SOURCE_DIR="$3"
VERSION="$4"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$CPACK" -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 \
  || { cat "$WORK/cpack.log"; fail "cpack"; }
debs=("$WORK"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
DEB="${debs[0]}"
arch="$(dpkg --print-architecture)"
[ "$(basename "$DEB")" = "snippora_${VERSION}_${arch}.deb" ] || fail "file name $(basename "$DEB")"

# Control fields.
field() { dpkg-deb --field "$DEB" "$1"; }
[ "$(field Package)" = snippora ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<\>]+\ \<[^\<\>@\ ]+@[^\<\>\ ]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
description="$(field Description)"
[ -n "$(head -n 1 <<<"$description")" ] && [ "$(wc -l <<<"$description")" -ge 2 ] \
  || fail "Description needs a summary and a long text: $description"
DEPENDS="$(field Depends)"

# Every library a binary links directly comes from a package that Depends names. dpkg knows a
# library under /lib or /usr/lib, by its link or its file: all forms are asked in one look-up.
mkdir "$WORK/contents"
dpkg-deb -x "$DEB" "$WORK/contents"
declare -A linked=() # library path -> "binary soname"
for binary in "$WORK"/contents/usr/bin/*; do
  head -c 4 "$binary" | grep -q $'^\x7fELF' || continue
  for soname in $(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}'); do
    # The dynamic loader (named directly by code that uses thread-local storage) is libc6's.
    if [[ "$soname" == ld-linux* ]]; then
      [[ "$DEPENDS" == *libc6* ]] || fail "$soname is linked, but libc6 is not in Depends"
      continue
    fi
    path="$(ldd "$binary" | awk -v s="$soname" '$1 == s {print $3}')"
    [ -n "$path" ] || fail "$soname of $(basename "$binary") not found on this machine"
    linked["$path"]="$(basename "$binary") $soname"
  done
done
[ ${#linked[@]} -ge 5 ] || fail "only ${#linked[@]} linked libraries seen"
forms() { local p; for p in "$1" "$(realpath "$1")"; do echo "$p"; echo "${p#/usr}"; echo "/usr$p"; done; }
owners="$(for path in "${!linked[@]}"; do forms "$path"; done | sort -u | xargs dpkg -S 2>/dev/null || true)"
depends_names=" $(tr ',|' '\n\n' <<<"$DEPENDS" | sed 's/(.*//; s/ //g' | sort -u | tr '\n' ' ')"
for path in "${!linked[@]}"; do
  package=""
  while read -r form; do
    package="$(awk -v f="$form" '$NF == f {sub(/:.*/, "", $1); print $1; exit}' <<<"$owners")"
    [ -z "$package" ] || break
  done < <(forms "$path")
  [ -n "$package" ] || fail "no package owns $path"
  [[ "$depends_names" == *" $package "* ]] || fail "${linked[$path]} comes from $package, not in Depends: $DEPENDS"
done

# A scratch root whose dpkg database holds this machine's entries for the Depends, so that dpkg
# installs without forcing anything.
ROOT="$WORK/root"
ADMIN="$ROOT/var/lib/dpkg"
mkdir -p "$ADMIN/info" "$ADMIN/updates"
: >"$ADMIN/status"
for name in $depends_names; do
  if dpkg-query -s "$name" >>"$ADMIN/status" 2>/dev/null; then
    echo >>"$ADMIN/status"
    : >"$ADMIN/info/$(dpkg-query -W -f='${binary:Package}' "$name").list"
  fi
done
dpkg --root="$ROOT" --log=/dev/null -i "$DEB" >"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log"; fail "dpkg -i"; }
[ "$(dpkg-query --admindir="$ADMIN" -W -f='${Status}' snippora)" = "install ok installed" ] || fail "not installed"

# What it installed, with owners and modes.
expected="root:root 755 ./usr/bin/snippora
root:root 755 ./usr/bin/snippora-launcher
root:root 755 ./usr/bin/snippora-updater
root:root 644 ./usr/share/applications/snippora.desktop
root:root 644 ./usr/share/icons/hicolor/16x16/apps/snippora.png
root:root 644 ./usr/share/icons/hicolor/256x256/apps/snippora.png
root:root 644 ./usr/share/icons/hicolor/32x32/apps/snippora.png
root:root 644 ./usr/share/icons/hicolor/48x48/apps/snippora.png
root:root 644 ./usr/share/snippora/app_icon.ico"
installed="$(dpkg-deb --fsys-tarfile "$DEB" | tar -t --numeric-owner -v | awk '$1 !~ /^d/ {print $2, $6}' \
  | sed 's|^0/0|root:root|' | sort -k2)"
installed="$(while read -r owner path; do echo "$owner $(stat -c %a "$ROOT/${path#./}") $path"; done <<<"$installed")"
[ "$installed" = "$expected" ] || { echo "$installed"; fail "installed files differ from the expected list"; }

# The desktop entry is valid and runs the launcher; its icon is the hicolor one.
desktop-file-validate "$ROOT/usr/share/applications/snippora.desktop" || fail "desktop-file-validate"
exec_program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$ROOT/usr/share/applications/snippora.desktop")"
[ -x "$ROOT/usr/bin/$exec_program" ] || fail "Exec names $exec_program, not in usr/bin"
[ "$(sed -n 's/^Icon=//p' "$ROOT/usr/share/applications/snippora.desktop")" = snippora ] || fail "Icon="

# The hicolor PNGs are the frames of the program's .ico, pixel for pixel.
frame=0
for size in 16 32 48 256; do
  png="$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/snippora.png"
  [ "$(identify -format '%m %wx%h' "$png")" = "PNG ${size}x${size}" ] || fail "$png is not a ${size}x${size} PNG"
  differing="$(compare -metric AE "$SOURCE_DIR/resources/app_icon.ico[$frame]" "$png" null: 2>&1 || true)"
  [ "$differing" = 0 ] || fail "$size px icon differs from frame $frame of app_icon.ico ($differing pixels); remake it:
  convert 'resources/app_icon.ico[$frame]' -strip PNG:resources/icons/snippora-$size.png"
  frame=$((frame + 1))
done
echo "Debian package: ok ($(basename "$DEB"), Depends: $DEPENDS)"
