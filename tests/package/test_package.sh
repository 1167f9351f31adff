#!/usr/bin/env bash
# The Debian package as a venue's administrator meets it: built by package.sh
# (or the one given), checked by lintian and the AppStream and desktop-entry
# validators, installed with apt on this machine, the installed window driven
# through the desktop end-to-end scenario as its menu entry starts it, the
# installed command line asked for its version, and purged again, leaving
# nothing of it behind.
#
#   tests/package/test_package.sh SRC_DIR WORKDIR [PACKAGE.deb]
#
# WORKDIR holds the logs, the unpacked package and the end-to-end run. Exit 0
# when every step passed, 1 with the failing step's message, 2 wrong usage,
# 77 when neither root nor password-less sudo is at hand (apt needs one).
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
    echo "usage: $0 SRC_DIR WORKDIR [PACKAGE.deb]" >&2
    exit 2
fi
if [[ $(id -u) -ne 0 ]] && ! sudo -n true 2>/dev/null; then
    echo "skipped: installing the package needs root or password-less sudo"
    exit 77
fi

SRC=$(cd -- "$1" && pwd -P)
mkdir -p -- "$2"
WORK=$(cd -- "$2" && pwd -P)
GIVEN_DEB=${3:-}
PACKAGE=admission-ticket
# The window's sample register: its file name and how many candidates it seeds.
REGISTER="例子.edb"
SEED_COUNT=41
WAIT=20   # seconds for a started program to seed its register

# shellcheck source=SCRIPTDIR/../../scripts/common.sh
source "$SRC/scripts/common.sh"
install_packages lintian appstream desktop-file-utils sqlite3

STEP=0 STEP_NAME="setting up" STARTED=$SECONDS INSTALLED=0 PROGRAM_PID=''
step() {
    STEP=$1 STEP_NAME=$2
    printf '\n== Step %s: %s (%ds)\n' "$STEP" "$STEP_NAME" $((SECONDS - STARTED))
}
ok() { printf '   ok: %s\n' "$*"; }
note() { printf '   note: %s\n' "$*"; }
fail() {
    printf '\nFAIL in step %s (%s): %s\n' "$STEP" "$STEP_NAME" "$*" >&2
    exit 1
}

apt_get() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}
installed() {
    dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'install ok installed'
}

# A failed step must not leave the package on the machine.
cleanup() {
    local rc=$?
    trap - EXIT INT TERM
    if [[ -n $PROGRAM_PID ]]; then
        kill "$PROGRAM_PID" 2>/dev/null || true
        wait "$PROGRAM_PID" 2>/dev/null || true
    fi
    if ((INSTALLED)) && installed; then
        echo "   cleanup: purging $PACKAGE" >&2
        apt_get purge -y -qq "$PACKAGE" >"$WORK/purge-cleanup.log" 2>&1 || true
    fi
    ((rc != 0)) || printf '\nPASS: the package passed every step in %ds\n' $((SECONDS - STARTED))
    exit "$rc"
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM

# --- what the package must hold ---------------------------------------------------
VERSION=$(sed -nE 's/^project\(.*VERSION +([0-9][0-9A-Za-z.+~]*).*/\1/p' "$SRC/CMakeLists.txt" | head -n 1)
[[ -n $VERSION ]] || fail "no project(... VERSION x.y.z) in $SRC/CMakeLists.txt"
ARCH=$(dpkg --print-architecture)
METAINFO_ID=$(sed -nE 's/.*ADMISSION_TICKET_APPSTREAM_ID +"([^"]+)".*/\1/p' "$SRC/cmake/Packaging.cmake" | head -n 1)
# The companion command is in the package once the source tree builds it.
HAS_REGISTER_COMMAND=0
if grep -rqs --include=CMakeLists.txt 'add_executable(admission-register' "$SRC"; then
    HAS_REGISTER_COMMAND=1
fi
EXPECTED=(
    /usr/bin/admission-ticket
    /usr/bin/admission-ticket-launcher
    /usr/share/applications/admission-ticket.desktop
    /usr/share/icons/hicolor/scalable/apps/admission-ticket.svg
    /usr/share/metainfo/"$METAINFO_ID".metainfo.xml
    /usr/share/man/man1/admission-ticket.1.gz
    /usr/share/man/man1/admission-ticket-launcher.1.gz
    /usr/share/doc/admission-ticket/copyright
    /usr/share/doc/admission-ticket/changelog.gz
)
for size in 16 32 48 64 128 256; do
    EXPECTED+=("/usr/share/icons/hicolor/${size}x${size}/apps/admission-ticket.png")
done
if ((HAS_REGISTER_COMMAND)); then
    EXPECTED+=(/usr/bin/admission-register /usr/share/man/man1/admission-register.1.gz)
fi
# The door's check-in window, once the source tree builds it.
HAS_CHECKIN=0
if grep -rqs --include=CMakeLists.txt 'add_executable(admission-checkin' "$SRC"; then
    HAS_CHECKIN=1
    EXPECTED+=(/usr/bin/admission-checkin /usr/bin/admission-checkin-launcher
               /usr/share/applications/admission-checkin.desktop
               /usr/share/man/man1/admission-checkin.1.gz /usr/share/man/man1/admission-checkin-launcher.1.gz)
fi
# What no linker sees: the fonts the ticket and the window ask for by family
# name, and the Qt plugins loaded at run time (named by a file each holds).
RUNTIME_PACKAGES=(libcups2 libpq5 fonts-noto-cjk fonts-arphic-uming fonts-arphic-ukai fonts-wqy-zenhei)
RUNTIME_PLUGINS=(
    qt6/plugins/platforms/libqxcb.so
    qt6/plugins/platforms/libqoffscreen.so
    qt6/plugins/printsupport/libcupsprintersupport.so
)

# --- the package ----------------------------------------------------------------
step 1 "build the package"
if [[ -n $GIVEN_DEB ]]; then
    DEB=$(realpath -e -- "$GIVEN_DEB") || fail "no package at $GIVEN_DEB"
    ok "taking $DEB"
else
    "$SRC/package.sh" >"$WORK/package.log" 2>&1 \
        || { tail -n 30 "$WORK/package.log" >&2; fail "package.sh failed (log: $WORK/package.log)"; }
    DEB=$(tail -n 1 "$WORK/package.log")
    ok "package.sh made $DEB"
fi
[[ $(basename -- "$DEB") == "${PACKAGE}_${VERSION}_${ARCH}.deb" ]] \
    || fail "the package is named $(basename -- "$DEB"), expected ${PACKAGE}_${VERSION}_${ARCH}.deb"
[[ $(dpkg-deb --field "$DEB" Version) == "$VERSION" ]] \
    || fail "the package's version is $(dpkg-deb --field "$DEB" Version), CMake's is $VERSION"
ok "named and versioned from CMake's project version $VERSION"

step 2 "what the package holds"
TREE=$WORK/tree
rm -rf -- "$TREE"
dpkg-deb -x "$DEB" "$TREE"
dpkg-deb --contents "$DEB" | awk '{print $6}' | sed 's|^\./|/|' >"$WORK/contents.list"
outside=$(grep -Ev '^/$|^/usr/' "$WORK/contents.list" || true)
[[ -z $outside ]] || fail "the package installs outside /usr:"$'\n'"$outside"
for path in "${EXPECTED[@]}"; do
    grep -qxF -- "$path" "$WORK/contents.list" || fail "the package lacks $path"
done
# No maintainer scripts: the files dpkg lists are all the package ever puts on
# the machine, so their being gone after a purge is the package being gone.
control_files=$(dpkg-deb --ctrl-tarfile "$DEB" | tar -t | grep -vxE '\./|\./(control|md5sums)' || true)
[[ -z $control_files ]] || fail "the package has maintainer scripts or other control files: $control_files"
ok "everything under /usr: the programs, menu entry, icons (scalable and 6 sizes), metainfo, manual pages, copyright"
if ((HAS_REGISTER_COMMAND == 0)); then
    note "the source tree builds no admission-register yet, so the package holds none"
fi
depends=$(dpkg-deb --field "$DEB" Depends)
depends_names=" $(sed -E 's/\([^)]*\)//g; s/[,|]/ /g' <<<"$depends" | tr -s ' ') "
for plugin in "${RUNTIME_PLUGINS[@]}"; do
    owner=$(dpkg -S "$plugin" 2>/dev/null | head -n 1 | cut -d: -f1) \
        || fail "no installed package holds $plugin; cannot tell what must provide it"
    RUNTIME_PACKAGES+=("$owner")
done
for needed in "${RUNTIME_PACKAGES[@]}"; do
    [[ $depends_names == *" $needed "* ]] || fail "Depends lacks $needed: $depends"
done
ok "Depends names libpq5, the fonts and the packages of the Qt plugins: $depends"
if ((HAS_REGISTER_COMMAND)); then
    # The barcodes' library is linked, so dpkg-shlibdeps names its package;
    # a build that lost it would install a command that does not start.
    zint_soname=$(objdump -p "$TREE/usr/bin/admission-register" | awk '$1 == "NEEDED" && $2 ~ /^libzint\./ {print $2}')
    [[ -n $zint_soname ]] || fail "admission-register does not link libzint"
    zint_owner=$(dpkg -S "*/$zint_soname" 2>/dev/null | head -n 1 | cut -d: -f1) \
        || fail "no installed package holds $zint_soname"
    [[ $depends_names == *" $zint_owner "* ]] || fail "Depends lacks $zint_owner, the package of $zint_soname: $depends"
    ok "Depends names $zint_owner, the barcodes' library"
fi

step 3 "lintian and the validators"
lintian --fail-on error,warning --display-info "$DEB" >"$WORK/lintian.log" 2>&1 \
    || { cat "$WORK/lintian.log" >&2; fail "lintian reports errors or warnings"; }
grep -E '^[A-Z]: ' "$WORK/lintian.log" | sed 's/^/   lintian: /' || true
ok "lintian: no errors, no warnings"
appstreamcli validate --no-net "$TREE/usr/share/metainfo/$METAINFO_ID.metainfo.xml" >"$WORK/appstream.log" 2>&1 \
    || { cat "$WORK/appstream.log" >&2; fail "appstreamcli validate failed"; }
metainfo_version=$(sed -nE 's/.*<release version="([^"]+)".*/\1/p' "$TREE/usr/share/metainfo/$METAINFO_ID.metainfo.xml")
[[ $metainfo_version == "$VERSION" ]] || fail "the metainfo's release is ${metainfo_version:-missing}, expected $VERSION"
ok "appstreamcli validate --no-net passes; the metainfo's release is $VERSION"
desktop-file-validate "$TREE/usr/share/applications/admission-ticket.desktop" >"$WORK/desktop.log" 2>&1 \
    || { cat "$WORK/desktop.log" >&2; fail "desktop-file-validate failed"; }
if ((HAS_CHECKIN)); then
    desktop-file-validate "$TREE/usr/share/applications/admission-checkin.desktop" >"$WORK/desktop.log" 2>&1 \
        || { cat "$WORK/desktop.log" >&2; fail "desktop-file-validate failed on the check-in window's entry"; }
fi
ok "desktop-file-validate passes"

# --- installed on this machine ----------------------------------------------------
step 4 "install with apt"
if installed; then
    note "$PACKAGE was installed before the test; purging it first"
    apt_get purge -y -qq "$PACKAGE" >"$WORK/purge-before.log" 2>&1 || fail "could not purge the earlier $PACKAGE"
fi
INSTALLED=1
if ! apt_get install -y -qq --no-install-recommends "$DEB" >"$WORK/install.log" 2>&1; then
    # A dependency missing from stale package lists: fetch them once and retry.
    apt_get update -qq >>"$WORK/install.log" 2>&1 || true
    apt_get install -y -qq --no-install-recommends "$DEB" >>"$WORK/install.log" 2>&1 \
        || { tail -n 20 "$WORK/install.log" >&2; fail "apt-get install $DEB failed"; }
fi
installed || fail "dpkg does not report $PACKAGE installed after apt-get install"
dpkg -L "$PACKAGE" >"$WORK/installed.list"
ok "installed: $(wc -l <"$WORK/installed.list") paths (list in $WORK/installed.list)"

step 5 "the menu entry's command"
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/admission-ticket.desktop)
menu_command=$(PATH=/usr/bin:/bin command -v -- "${exec_line%% *}") \
    || fail "the menu entry runs \"$exec_line\", which is not on PATH"
[[ $menu_command == /usr/bin/admission-ticket-launcher ]] \
    || fail "the menu entry runs $menu_command, expected /usr/bin/admission-ticket-launcher"
ok "Exec=$exec_line is $menu_command"

register_count() { sqlite3 -readonly "$1" 'select count(*) from records' 2>/dev/null || true; }

# started_in HOME DOCUMENTS: starts the launcher as the menu does, in a clean
# environment with HOME given, and checks that the window seeds its register
# in DOCUMENTS/准考证.
started_in() {
    local home=$1 folder=$2/准考证 i
    env -i HOME="$home" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen \
        "$menu_command" >"$home/program.log" 2>&1 &
    PROGRAM_PID=$!
    for ((i = 0; i < WAIT * 10; i++)); do
        [[ $(register_count "$folder/$REGISTER") == "$SEED_COUNT" ]] && break
        kill -0 "$PROGRAM_PID" 2>/dev/null || break
        sleep 0.1
    done
    local count cwd
    count=$(register_count "$folder/$REGISTER")
    cwd=$(readlink "/proc/$PROGRAM_PID/cwd" 2>/dev/null || true)
    kill "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
    PROGRAM_PID=
    [[ $count == "$SEED_COUNT" ]] \
        || fail "started from the menu with HOME=$home, no register of $SEED_COUNT appeared in $folder (log: $home/program.log)"
    [[ $cwd == "$folder" ]] || fail "the program ran in ${cwd:-?}, expected $folder"
    ok "HOME=$home: the program ran in ${folder#"$home"/} and seeded its register there"
}

home=$WORK/home-plain
rm -rf -- "$home" && mkdir -p -- "$home"
started_in "$home" "$home/Documents"
if command -v xdg-user-dir >/dev/null 2>&1; then
    home=$WORK/home-zh
    rm -rf -- "$home" && mkdir -p -- "$home/.config"
    # What xdg-user-dirs-update writes for a Chinese session.
    # shellcheck disable=SC2016  # $HOME is for xdg-user-dir to expand
    echo 'XDG_DOCUMENTS_DIR="$HOME/文档"' >"$home/.config/user-dirs.dirs"
    started_in "$home" "$home/文档"
else
    note "xdg-user-dir is not installed: the documents folder named by user-dirs.dirs is not tried"
fi

step 6 "the desktop end-to-end scenario on the installed program"
# The launcher picks the folder as from the menu when the harness can be told
# where to look for the register; else it is told to stay in the harness's own
# empty folder (its choice of folder was checked above).
unset ADMISSION_TICKET_FOLDER
if grep -q E2E_PROGRAM_FOLDER "$SRC/tests/e2e/run_e2e.sh"; then
    e2e_env=(E2E_PROGRAM_FOLDER=Documents/准考证)
else
    e2e_env=(ADMISSION_TICKET_FOLDER=.)
fi
if ! env "${e2e_env[@]}" "$SRC/tests/e2e/run_e2e.sh" "$menu_command" "$WORK/e2e" >"$WORK/e2e.log" 2>&1; then
    tail -n 30 "$WORK/e2e.log" >&2
    fail "the end-to-end scenario failed on $menu_command (log: $WORK/e2e.log)"
fi
grep -E '^PASS' "$WORK/e2e.log" | sed 's/^/   /'
ok "${e2e_env[*]}: looked up, refused the save, printed the ticket through CUPS and closed, started as the menu starts it"

step 7 "the installed command line"
if [[ -x /usr/bin/admission-register ]]; then
    version_out=$(/usr/bin/admission-register --version 2>"$WORK/register-version.err") \
        || fail "admission-register --version failed: $(cat "$WORK/register-version.err")"
    grep -qw -- "$VERSION" <<<"$version_out" \
        || fail "admission-register --version says \"$version_out\", expected version $VERSION"
    ok "admission-register --version: $version_out"
else
    note "skipped: the package holds no admission-register yet"
fi

step 8 "purge; nothing of the package left"
apt_get purge -y -qq "$PACKAGE" >"$WORK/purge.log" 2>&1 \
    || { tail -n 20 "$WORK/purge.log" >&2; fail "apt-get purge failed"; }
INSTALLED=0
status=$(dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null || true)
[[ -z $status || $status == *not-installed ]] || fail "dpkg still knows $PACKAGE: $status"
left=()
while IFS= read -r path; do
    [[ $path == /. ]] && continue
    [[ -e $path || -L $path ]] || continue
    # A folder stays when another package owns it too.
    if [[ -d $path && ! -L $path ]] && dpkg -S "$path" >/dev/null 2>&1; then
        continue
    fi
    left+=("$path")
done <"$WORK/installed.list"
((${#left[@]} == 0)) || fail "left after purge: ${left[*]}"$'\n'"$(find "${left[@]}" -maxdepth 1 | head -n 20)"
if compgen -G "/var/lib/dpkg/info/$PACKAGE.*" >/dev/null; then
    fail "dpkg's records of $PACKAGE are left: $(echo /var/lib/dpkg/info/"$PACKAGE".*)"
fi
ok "every file of the package is gone, and dpkg's records of it"
