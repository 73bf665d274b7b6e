#!/usr/bin/env bash
# Builds the .deb from a build folder into a scratch folder, checks what it holds, runs the validators and
# lintian, unpacks it and starts the unpacked program against the simulated rack.
#   check_package.sh BUILD_DIR
# The scratch folder lies outside the build folder (so a load from there is told apart); it is kept on failure.
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rfdesk-package.XXXXXX")
fail() {
  echo "FAIL: $* (files in $scratch)" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) || {
  cat "$scratch/cpack.log" >&2
  fail "cpack could not build the package"
}
shopt -s nullglob
debs=("$scratch"/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb in $scratch, found ${#debs[@]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Control fields: the version is the project's, dependencies were computed from the binaries.
dpkg-deb -f "$deb" Package Version Maintainer Depends Description | tee "$scratch/control.txt"
version=$(dpkg-deb -f "$deb" Version)
grep -q "^project(Rfdesk VERSION $version " "$(dirname "$0")/../../CMakeLists.txt" ||
  fail "package version $version is not the project's"
depends=$(dpkg-deb -f "$deb" Depends)
# libqt6multimedia6 also carries the audio back-ends the alert sound is played with.
for lib in libqt6core6 libqt6widgets6 libqt6dbus6 libqt6multimedia6 libqt6sql6 libserialport0 libqcoro6core0; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"

# Contents.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents.txt"
for path in /usr/bin/rfdesk /usr/bin/rfdesk-cli /usr/bin/rfdesk-sim /usr/lib/rfdesk/libslumbrix_plugin.so \
  /usr/share/applications/org.rfdesk.Rfdesk.desktop /usr/share/metainfo/org.rfdesk.Rfdesk.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/org.rfdesk.Rfdesk.svg \
  /usr/share/icons/hicolor/48x48/apps/org.rfdesk.Rfdesk.png \
  /usr/share/icons/hicolor/256x256/apps/org.rfdesk.Rfdesk.png \
  /usr/share/man/man1/rfdesk.1.gz /usr/share/man/man1/rfdesk-cli.1.gz /usr/share/man/man1/rfdesk-sim.1.gz \
  /usr/share/bash-completion/completions/rfdesk-cli /usr/share/bash-completion/completions/rfdesk-sim \
  /usr/share/doc/rfdesk/copyright /usr/share/doc/rfdesk/changelog.gz /usr/share/doc/rfdesk/README.Debian \
  /usr/share/doc/rfdesk/licenses/OFL-1.1.txt /usr/share/doc/rfdesk/screenshots/monitor.png; do
  grep -qx "$path" "$scratch/contents.txt" || fail "$path is not in the package"
done
# Nothing of the build's tests, benchmarks or tools that are not for users.
if grep -E 'tst_|bench_|screen_tour|kit_gallery' "$scratch/contents.txt"; then fail "test or bench files packaged"; fi

# Unpack and validate what a desktop reads.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/org.rfdesk.Rfdesk.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.rfdesk.Rfdesk.metainfo.xml" || fail "appstreamcli validate"
zcat "$root/usr/share/man/man1/rfdesk-cli.1.gz" | grep -q '^\.SH' || fail "rfdesk-cli.1 is not a manual page"
zcat "$root/usr/share/man/man1/rfdesk-cli.1.gz" | grep -q 'rfdesk-cli' || fail "rfdesk-cli.1 does not name the program"

# lintian: no errors; its warnings are printed for the record.
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$scratch/lintian.txt" || fail "lintian reports errors"

# The unpacked program runs from its own tree: it loads the power plug-in from usr/lib/rfdesk there, and nothing
# from the build folder.
export QT_QPA_PLATFORM=offscreen LOCALAPPDATA=$scratch/appdata
LD_DEBUG=libs LD_DEBUG_OUTPUT=$scratch/ld timeout 60 "$root/usr/bin/rfdesk" --simulate --screenshot "$scratch/shot.png" \
  >"$scratch/run.log" 2>&1 || {
  cat "$scratch/run.log" >&2
  fail "the unpacked rfdesk did not run"
}
[ -s "$scratch/shot.png" ] || fail "no screenshot from the unpacked rfdesk"
cat "$scratch"/ld.* >"$scratch/ld.txt"
grep -q "calling init: $root/usr/lib/rfdesk/libslumbrix_plugin.so" "$scratch/ld.txt" ||
  fail "the plug-in was not loaded from the unpacked tree"
if grep "calling init: $build/" "$scratch/ld.txt"; then fail "something was loaded from the build folder"; fi
"$root/usr/bin/rfdesk-cli" --version | grep -qx "rfdesk-cli $version" || fail "rfdesk-cli --version"
rm -rf "$scratch"
echo "package checks passed"
