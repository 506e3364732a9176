#!/usr/bin/env bash
# Installs the built project into a staging folder and builds its Debian package, then checks both
# as a desktop and Debian's tools see them: every file in place, the desktop entry, the metainfo and
# the manual pages valid, lintian content, the programs unpacked from the package built with every
# protection of Debian's hardening, and running, the editor up to its first passphrase prompt on
# the offscreen platform.
#
# Usage: check_install.sh BUILD_DIR SOURCE_DIR FIRST_PROMPT_PROBE
set -euo pipefail

build=$1
source=$2
probe=$(realpath "$3")
app_id=org.example.vorlix
vector=$source/tests/data/vectors/ascii-doc

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Runs a check quietly; on failure shows its output.
check() {
    local what=$1
    shift
    if ! "$@" >"$work/output" 2>&1; then
        fail "$what"
        cat "$work/output" >&2
    fi
}

# Compares a list of files (relative to /usr) with what an install must give.
same_files() {
    local what=$1 listing=$2
    if ! diff -u "$work/expected" "$listing" >"$work/difference"; then
        fail "$what: files differ from what an install must give"
        cat "$work/difference" >&2
    fi
}

# What an install gives, relative to the prefix /usr: the programs, the menu entry, the metainfo,
# the manual pages, the documents, and the icon in every size of the hicolor theme.
{
    printf '%s\n' bin/vorlix bin/vorlix-vault \
        "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
        share/man/man1/vorlix.1.gz share/man/man1/vorlix-vault.1.gz \
        share/doc/vorlix/README.md share/doc/vorlix/copyright share/doc/vorlix/changelog.Debian.gz \
        "share/icons/hicolor/scalable/apps/$app_id.svg"
    for size in 16 22 24 32 48 64 128 256; do
        echo "share/icons/hicolor/${size}x$size/apps/$app_id.png"
    done
} | LC_ALL=C sort >"$work/expected"

# 1. cmake --install into a staging folder.
staging=$work/staging
check "cmake --install" env DESTDIR="$staging" cmake --install "$build" --prefix /usr
(cd "$staging/usr" && find . -not -type d -printf '%P\n') | LC_ALL=C sort >"$work/installed"
same_files "cmake --install" "$work/installed"

# 2. The validators accept the desktop entry and the metainfo.
check "desktop-file-validate" desktop-file-validate "$staging/usr/share/applications/$app_id.desktop"
check "appstreamcli validate" \
    appstreamcli validate --no-net "$staging/usr/share/metainfo/$app_id.metainfo.xml"

# 3. The manual pages render without a single warning.
for page in vorlix vorlix-vault; do
    if ! LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l \
        "$staging/usr/share/man/man1/$page.1.gz" >"$work/rendered" 2>"$work/warnings" ||
        [ -s "$work/warnings" ] || ! grep -q "^NAME" "$work/rendered"; then
        fail "manual page $page.1 does not render cleanly"
        cat "$work/warnings" >&2
    fi
done

# 4. The Debian package: its name, control fields, contents and owners.
check "cpack" cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package"
package=$work/package/vorlix_0.3.0-1_$(dpkg --print-architecture).deb
if [ ! -f "$package" ]; then
    fail "no package $(basename "$package")"
    ls "$work/package" >&2
    exit 1
fi
for field in Package:vorlix Version:0.3.0-1 Section:editors Priority:optional; do
    value=$(dpkg-deb -f "$package" "${field%%:*}")
    [ "$value" = "${field#*:}" ] || fail "package field ${field%%:*} is '$value'"
done
# The libraries came from the binaries, through dpkg-shlibdeps.
dpkg-deb -f "$package" Depends | grep -q 'libqt6widgets6 (>=' ||
    fail "package dependencies lack the Qt libraries: $(dpkg-deb -f "$package" Depends)"
dpkg-deb -c "$package" >"$work/contents"
awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' "$work/contents" | LC_ALL=C sort \
    >"$work/packaged"
same_files "dpkg-deb -c" "$work/packaged"
awk '$2 != "root/root"' "$work/contents" >"$work/not_root"
[ ! -s "$work/not_root" ] || fail "files not owned by root: $(cat "$work/not_root")"

# 5. lintian: no errors, and no warnings but the one a package outside Debian's archive always has
# (its first changelog entry closes no request-for-packaging bug).
check "lintian" lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs \
    "$package"
# Its hardening tags are mere information, so they are looked for by name. (Its fortify tag, like
# hardening-check's verdict below, cannot tell a program built without fortification from one
# without a call of known size to fortify, so fortification is checked on the compilations.)
lintian --display-info --tags hardening-no-bindnow,hardening-no-pie,hardening-no-relro "$package" \
    2>&1 | grep '^[EWI]: ' >"$work/hardening_tags" || true
[ ! -s "$work/hardening_tags" ] || fail "lintian finds protections missing: $(cat "$work/hardening_tags")"

# 6. The programs unpacked from the package find their libraries and run.
unpacked=$work/unpacked
dpkg-deb -x "$package" "$unpacked"
bin=$unpacked/usr/bin
for program in vorlix vorlix-vault; do
    if ! ldd "$bin/$program" >"$work/libraries" || grep -q "not found" "$work/libraries"; then
        fail "$program: libraries do not resolve"
        cat "$work/libraries" >&2
    fi
done

# Every protection of Debian's hardening in both programs: position independent, stack protector,
# read-only relocations with immediate binding. Control flow protection is not asked for: it takes
# effect only when every object of a program is marked for it, and this system's C start files are
# not. hardening-check sees fortified functions only where a call has a size known when compiling,
# and stack clash probes only in functions with large frames, so those two are checked where they
# are decided: every compilation of the build has the flags.
fortified=0
for program in vorlix vorlix-vault; do
    hardening-check --verbose --nocfprotection --nofortify "$bin/$program" >"$work/hardening" 2>&1 ||
        fail "hardening-check $program: $(cat "$work/hardening")"
    if grep -q "Fortify Source functions: yes" "$work/hardening"; then
        fortified=$((fortified + 1))
    fi
done
[ "$fortified" -gt 0 ] || fail "hardening-check finds no fortified function in either program"
compilations=$(grep -c '"command":' "$build/compile_commands.json")
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection; do
    with=$(grep '"command":' "$build/compile_commands.json" | grep -c -e " $flag ") || true
    [ "$with" -eq "$compilations" ] ||
        fail "$((compilations - with)) of $compilations compilations lack $flag"
done

# Help, version and a bad folder are answered without any display.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb)
"${no_display[@]}" "$bin/vorlix-vault" --help >"$work/out" || fail "vorlix-vault --help failed"
grep -q "^Usage: vorlix-vault COMMAND" "$work/out" || fail "vorlix-vault --help: $(cat "$work/out")"
"${no_display[@]}" "$bin/vorlix" --version >"$work/out" || fail "vorlix --version failed"
[ "$(cat "$work/out")" = "vorlix 0.3" ] || fail "vorlix --version: $(cat "$work/out")"
"${no_display[@]}" "$bin/vorlix" --help >"$work/out" || fail "vorlix --help failed"
grep -q "^Usage: vorlix \[FOLDER\]" "$work/out" || fail "vorlix --help: $(cat "$work/out")"
status=0
"${no_display[@]}" "$bin/vorlix" "$work/missing" >"$work/out" 2>"$work/errors" || status=$?
[ "$status" -eq 1 ] && [ ! -s "$work/out" ] &&
    grep -q "^vorlix: cannot use the folder '$work/missing': No such file or directory" \
        "$work/errors" || fail "vorlix with a missing folder: status $status, $(cat "$work/errors")"

# The packaged companion opens a vault made by another implementation of the format.
"$bin/vorlix-vault" open --passphrase-file "$vector/passphrase.bin" "$vector/Vorlix.bin" \
    >"$work/document" || fail "vorlix-vault open failed"
cmp -s "$work/document" "$vector/document.bin" || fail "vorlix-vault open: wrong document"

# The editor up to its first prompt: the probe reports the windows on screen when the first modal
# dialog has opened, then cancels it, which ends the program without writing anything.
export XDG_RUNTIME_DIR=$work/runtime
# The editor's settings, kept when it closes, stay in the test's folder.
export XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/elsewhere" "$work/empty" "$work/vault"
cp "$vector/Vorlix.bin" "$work/vault/"

# Usage: first_prompt NAME FOLDER_TO_RUN_IN PROMPT [ARGUMENT]
first_prompt() {
    local name=$1 folder=$2 prompt=$3
    shift 3
    local status=0
    (cd "$folder" && exec timeout 120 env QT_QPA_PLATFORM=offscreen LD_PRELOAD="$probe" \
        "$bin/vorlix" "$@") >"$work/out" 2>"$work/errors" || status=$?
    printf 'window: Vorlix V0.3\ndialog: Vorlix V0.3\nlabel: %s\n' "$prompt" >"$work/expected_prompt"
    if [ "$status" -ne 0 ] || ! diff -u "$work/expected_prompt" "$work/out" >"$work/difference"; then
        fail "editor $name: status $status"
        cat "$work/difference" "$work/errors" >&2
    fi
}

first_prompt "started in an empty folder" "$work/empty" "Enter NEW passphrase to encrypt your data"
first_prompt "given an empty folder" "$work/elsewhere" "Enter NEW passphrase to encrypt your data" \
    "$work/empty"
first_prompt "given a folder with a vault" "$work/elsewhere" "Enter passphrase to decrypt your data" \
    "$work/vault"
leftovers=$(find "$work/elsewhere" "$work/empty" -mindepth 1)
[ -z "$leftovers" ] || fail "a cancelled first prompt left files behind: $leftovers"
cmp -s "$work/vault/Vorlix.bin" "$vector/Vorlix.bin" || fail "a cancelled prompt changed the vault"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed files, package, validators, lintian and the unpacked programs: all good"
