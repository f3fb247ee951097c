#!/usr/bin/env bash
# The installed programs on their own: an install into a prefix that is then moved, the Debian
# package, and the desktop files as the desktop's validators see them.
#   install_test.sh BUILD_DIR SOURCE_DIR WEBENGINE(ON|OFF)
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
webengine=${3:-OFF}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
have() { command -v "$1" >/dev/null 2>&1; }

# A user with nothing of the caller's: HOME only, no folder overrides.
as_user() {
    local home=$1
    shift
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u BRACKWELL_CONFIG_DIR -u BRACKWELL_DATA_DIR \
        -u BRACKWELL_CACHE_DIR -u BRACKWELL_INSTALL_DATA HOME="$home" "$@"
}

# An installed tree ($1 = its prefix) works without the build tree: the first run copies the
# Official policy from the tree's own share/brackwell, and the policy checks clean.
check_prefix() {
    local prefix=$1 home=$2 out
    out=$(as_user "$home" "$prefix/bin/brackwell-cli" list policies 2>&1) || fail "list policies: $out"
    grep -qF "$home/.local/share/brackwell/Official/snort.conf" <<<"$out" ||
        fail "list policies does not show the user's Official policy: $out"
    cmp -s "$prefix/share/brackwell/Official/snort.conf" "$home/.local/share/brackwell/Official/snort.conf" ||
        fail "the Official policy was not copied from $prefix"
    out=$(as_user "$home" "$prefix/bin/brackwell-cli" check "$prefix/share/brackwell/Official/snort.conf" 2>&1) ||
        fail "check of the installed Official policy: $out"
    grep -qx "Found NO errors in the policy" <<<"$out" || fail "check: $out"
    [ "$(as_user "$home" "$prefix/bin/brackwell" --version)" = "$(as_user "$home" "$prefix/bin/brackwell-cli" --version)" ] ||
        fail "the two programs disagree on their version"
}

echo "== install into a prefix, then move it"
cmake --install "$build" --prefix "$tmp/a" --strip >"$tmp/install.log" || {
    cat "$tmp/install.log"
    fail "cmake --install"
}
# The units name the program by its installed path, so they are checked where it was installed.
units=("$tmp"/a/lib/systemd/user/brackwell-update.{service,timer})
grep -qF "' $tmp/a/bin/brackwell-cli" "${units[0]}" || fail "the service does not run the installed program"
if have systemd-analyze; then
    out=$(SYSTEMD_LOG_LEVEL=err systemd-analyze verify --man=no "${units[@]}" 2>&1) || fail "systemd-analyze verify: $out"
fi
# The service's command, run as systemd would run it, with a stand-in program whose update ends
# with the status given: only a change (3) uploads, and the unit fails when a step failed.
script=$(sed -n "s/^ExecStart=\/bin\/sh -c '\(.*\)' .*/\1/p" "${units[0]}")
script=${script//\$\$/\$}
printf '#!/bin/sh\necho "$*" >>"%s"\n[ "$1" = update ] && exit "$UPDATE_STATUS"\nexit 0\n' "$tmp/calls" >"$tmp/fake-cli"
chmod +x "$tmp/fake-cli"
for row in "0 0 update -q" "3 0 update -q|upload --enabled" "1 1 update -q"; do
    read -r update_status unit_status calls <<<"$row"
    rm -f "$tmp/calls"
    rc=0
    UPDATE_STATUS=$update_status /bin/sh -c "$script" "$tmp/fake-cli" || rc=$?
    [ "$rc" = "$unit_status" ] || fail "service after update status $update_status: status $rc, not $unit_status"
    [ "$(paste -sd'|' "$tmp/calls")" = "$calls" ] ||
        fail "service after update status $update_status ran: $(paste -sd'|' "$tmp/calls")"
done
mv "$tmp/a" "$tmp/b"
check_prefix "$tmp/b" "$tmp/home"

# The data is the moved tree's: without it the first run says where it looked.
mv "$tmp/b/share/brackwell" "$tmp/hidden"
out=$(as_user "$tmp/home2" "$tmp/b/bin/brackwell-cli" list policies 2>&1 || true)
grep -qF "no Official policy at $tmp/b/share/brackwell/Official" <<<"$out" ||
    fail "without its data the program looked elsewhere: $out"
mv "$tmp/hidden" "$tmp/b/share/brackwell"

# Nothing in the programs points into the source or the build tree.
for f in "$tmp"/b/bin/*; do
    for tree in "$source" "$build"; do
        n=$(grep -c -F -a "$tree" "$f" || true)
        [ "$n" = 0 ] || fail "$f names $tree ($n lines)"
    done
done

echo "== downloads and unpacked rule sets go to the cache"
mkdir -p "$tmp/set/rules"
cp "$tmp/b/share/brackwell/Official/"* "$tmp/set/rules/"
tar -czf "$tmp/set.tar.gz" -C "$tmp/set" rules
# Whatever the merge makes of it, the set is unpacked in the cache and not in the data folder.
conf=$tmp/home/.local/share/brackwell/Official/snort.conf
as_user "$tmp/home" "$tmp/b/bin/brackwell-cli" merge "$conf" "$tmp/set.tar.gz" >/dev/null 2>&1 || true
[ -d "$tmp/home/.cache/brackwell/rules.tmp" ] || fail "the rule set was not unpacked in ~/.cache/brackwell"
[ ! -e "$tmp/home/.local/share/brackwell/rules.tmp" ] || fail "the rule set was unpacked in the data folder"
as_user "$tmp/home" env XDG_CACHE_HOME="$tmp/xdgcache" "$tmp/b/bin/brackwell-cli" merge "$conf" "$tmp/set.tar.gz" \
    >/dev/null 2>&1 || true
[ -d "$tmp/xdgcache/brackwell/rules.tmp" ] || fail "XDG_CACHE_HOME was not followed"

echo "== manual page"
page=$tmp/b/share/man/man1/brackwell-cli.1.gz
[ -f "$page" ] || fail "no manual page at $page"
if have man; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -E UTF-8 -l "$page" 2>&1 >"$tmp/man.txt") || true
    [ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
    # Every verb the program knows has its entry.
    verbs=$("$tmp/b/bin/brackwell-cli" --help | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')
    [ -n "$verbs" ] || fail "no verbs in --help"
    for v in $verbs; do
        grep -qE "^ {7}$v( |$)" "$tmp/man.txt" || fail "the manual page lacks the verb $v"
    done
fi

echo "== desktop files"
desktop=$tmp/b/share/applications/org.brackwell.Brackwell.desktop
metainfo=$tmp/b/share/metainfo/org.brackwell.Brackwell.metainfo.xml
[ -f "$desktop" ] && [ -f "$metainfo" ] || fail "desktop or metainfo file not installed"
if have desktop-file-validate; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
    echo "desktop-file-validate not installed: not validated"
fi
if have appstreamcli; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
else
    echo "appstreamcli not installed: not validated"
fi

echo "== Debian package"
if ! have dpkg-deb; then
    echo "dpkg-deb not installed: no package built"
    exit 0
fi
# Packs what is built: the Ninja generator has no pre-install build step, and none may run here
# (the build folder is shared with other runs).
cpack -G DEB -B "$tmp/pkg" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 || {
    cat "$tmp/cpack.log"
    fail "cpack"
}
grep -q "Run preinstall target" "$tmp/cpack.log" && fail "cpack ran a build"
deb=$(ls "$tmp"/pkg/*.deb)
dpkg-deb --info "$deb" >/dev/null || fail "dpkg-deb --info"
[ "$(dpkg-deb -f "$deb" Package)" = brackwell ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libcurl4 libarchive13 zlib1g; do
    grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
if [ "$webengine" = ON ]; then
    grep -q libqt6webenginewidgets6 <<<"$depends" || fail "a WebEngine build without its library: $depends"
else
    grep -q webengine <<<"$depends" && fail "WebEngine is a dependency of a build without it: $depends"
fi
grep -q putty-tools <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "putty-tools is not recommended"

dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$tmp/contents"
for f in /usr/bin/brackwell /usr/bin/brackwell-cli /usr/share/brackwell/Official/snort.conf \
    /usr/share/brackwell/bleeding-import.conf /usr/share/brackwell/help/index.html \
    /usr/share/applications/org.brackwell.Brackwell.desktop /usr/share/metainfo/org.brackwell.Brackwell.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/brackwell.svg /usr/share/man/man1/brackwell-cli.1.gz \
    /usr/lib/systemd/user/brackwell-update.service /usr/lib/systemd/user/brackwell-update.timer; do
    grep -qxF "$f" "$tmp/contents" || fail "the package lacks $f"
done
grep -qF "' /usr/bin/brackwell-cli" <(dpkg-deb --fsys-tarfile "$deb" |
    tar -xOf - ./usr/lib/systemd/user/brackwell-update.service) || fail "the packaged service does not name /usr/bin"
# Only the programs: no tests, benchmarks or build tools.
extra=$(grep '^/usr/bin/.' "$tmp/contents" | grep -vxE '/usr/bin/(brackwell|brackwell-cli)' || true)
[ -z "$extra" ] || fail "the package holds other programs: $extra"

# Unpacked anywhere, the package's programs run as the installed ones.
dpkg -x "$deb" "$tmp/root"
for size in 16 32 48 64 128 256; do
    png=$tmp/root/usr/share/icons/hicolor/${size}x${size}/apps/brackwell.png
    if have file; then
        file "$png" | grep -q "PNG image data, $size x $size" || fail "$png: $(file -b "$png")"
    else
        [ -s "$png" ] || fail "no icon $png"
    fi
done
check_prefix "$tmp/root/usr" "$tmp/home3"
echo "install test passed"
