#!/usr/bin/env bash
# check-install.sh BUILD_DIR PREFIX APP_ID
# Installs the existing build into PREFIX (emptied first) and checks what lands there:
# nothing outside it, the program and its desktop files (validated by the desktop's own
# tools), and the control's libraries, headers and package files.
set -euo pipefail
build=$1 prefix=$2 id=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >"$prefix.log" || { cat "$prefix.log" >&2; exit 1; }

# One path a line, the last without an end of line.
while IFS= read -r file || [ -n "$file" ]; do
  case "$file" in "$prefix"/*) ;; *) fail "installed outside the prefix: $file" ;; esac
done <"$build/install_manifest.txt"

for file in bin/webcam \
  "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
  "share/icons/hicolor/scalable/apps/$id.svg" "share/icons/hicolor/48x48/apps/$id.png" \
  include/webcam/vcap/VCap.h include/webcam/vcl/Forms.h include/webcam/com/Runtime.h \
  lib/webcam/libvcap.a lib/webcam/libwinapi.a \
  lib/cmake/webcam/webcamConfig.cmake lib/pkgconfig/webcam.pc; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/webcam" ] || fail "bin/webcam is not executable"
# The 48-pixel icon is what it says it is.
file -b "$prefix/share/icons/hicolor/48x48/apps/$id.png" | grep -q '^PNG image data, 48 x 48' ||
  fail "the 48x48 icon is $(file -b "$prefix/share/icons/hicolor/48x48/apps/$id.png")"

# The entry starts the installed program with the installed icon.
entry="$prefix/share/applications/$id.desktop"
# The validator reports problems it will refuse in future with success; any report fails.
report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx "Exec=webcam" "$entry" || fail "the entry does not start webcam"
grep -qx "Icon=$id" "$entry" || fail "the entry's icon is not $id"
# The metadata on its own, then with the entry it launches and the icons beside it.
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "installed into $prefix: $(wc -l <"$build/install_manifest.txt") files, all inside it"
