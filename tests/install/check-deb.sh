#!/usr/bin/env bash
# check-deb.sh BUILD_DIR WORK_DIR SOURCE_DIR APP_ID
# Makes the Debian package from the existing build into WORK_DIR (emptied first) and
# reads it back: the viewer's files and nothing else, no path of the build inside, and
# a dependency on the package of every library the program links.
set -euo pipefail
build=$1 work=$2 source=$3 id=$4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one package, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}

dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort >"$work/files"
expected=(./usr/bin/webcam "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml"
  "./usr/share/icons/hicolor/scalable/apps/$id.svg" "./usr/share/icons/hicolor/48x48/apps/$id.png")
for file in "${expected[@]}"; do
  grep -qxF "$file" "$work/files" || fail "not in the package: $file"
done
# The viewer's package carries the program and its desktop files only.
# Lists go through files, not process substitution: some machines have no /dev/fd.
grep -v -e '^\./usr/bin/webcam$' -e '^\./usr/share/\(applications\|metainfo\|icons/hicolor\)/' "$work/files" \
  >"$work/foreign" || true
while IFS= read -r file; do
  fail "not the viewer's: $file"
done <"$work/foreign"

dpkg-deb -R "$deb" "$work/unpacked"
for path in "$build" "$source"; do
  grep -rlF "$path" "$work/unpacked" >"$work/holding" || true
  while IFS= read -r file; do
    fail "$file holds $path"
  done <"$work/holding"
done
program="$work/unpacked/usr/bin/webcam"
if readelf -d "$program" | grep -E 'RPATH|RUNPATH'; then
  fail "the program carries a library search path"
fi

# Every library the program links comes from a package the .deb depends on.
depends=$(dpkg-deb -f "$deb" Depends)
# The package names alone, one a line (versions and alternatives dropped).
sed 's/([^)]*)//g; s/[,|]/\n/g' <<<"$depends" | awk 'NF { print $1 }' >"$work/depends"
readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' >"$work/needed"
while read -r soname; do
  # awk reads the whole list: leaving early would end ldconfig by SIGPIPE, and pipefail
  # would end this script without a word once the list outgrows a pipe's buffer.
  library=$(ldconfig -p | awk -v n="$soname" '$1 == n && /x86-64/ && !found { found = $NF } END { print found }')
  [ -n "$library" ] || { fail "$soname is not on this system"; continue; }
  owner=$(dpkg -S "$library" 2>/dev/null || dpkg -S "$(readlink -f "$library")" 2>/dev/null ||
    dpkg -S "/usr$library" 2>/dev/null || dpkg -S "${library#/usr}" 2>/dev/null || true)
  owner=${owner%%:*}
  [ -n "$owner" ] || { fail "no package owns $library"; continue; }
  grep -qxF "$owner" "$work/depends" || fail "$soname comes from $owner, which is not among the dependencies"
done <"$work/needed"
grep -qxF qt6-qpa-plugins "$work/depends" || fail "Qt's platform plugins are not a dependency"

[ "$failures" -eq 0 ] || { echo "$failures failure(s) in $deb" >&2; exit 1; }
echo "$(basename "$deb"): $(wc -l <"$work/files") files; Depends: $depends"
