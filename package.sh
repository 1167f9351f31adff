#!/usr/bin/env bash
# Builds the Debian package dist/admission-ticket_<version>_<arch>.deb: installs
# what is missing, builds a hardened Release into build-package/ and lets CPack
# make the package of what `cmake --install` puts under /usr.
#
#   ./package.sh            prints the path of the package on its last line
set -euo pipefail
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"

PACKAGE_BUILD_DIR="${PACKAGE_BUILD_DIR:-$ROOT_DIR/build-package}"
DIST_DIR="$ROOT_DIR/dist"

# What the package build needs beyond the program's own build: dpkg-shlibdeps
# (dpkg-dev, and file, by which CPack finds the binaries), scdoc for the
# manual pages, rsvg-convert for the icons in fixed sizes.
PACKAGE_TOOLS=(dpkg-dev file scdoc librsvg2-bin)
install_packages "${RUN_PACKAGES[@]}" "${PACKAGE_TOOLS[@]}"

# Debian's own compiler and linker flags (fortify, stack protector, relro,
# bindnow), so the binaries are hardened as the archive's are; without -g, as
# the package ships no debug symbols.
hardening=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g)
cxxflags="$("${hardening[@]}" dpkg-buildflags --get CPPFLAGS) $("${hardening[@]}" dpkg-buildflags --get CXXFLAGS)"
ldflags="$("${hardening[@]}" dpkg-buildflags --get LDFLAGS)"

# Built as a distribution builds it: warnings are not errors (Debian's flags
# may bring warnings of their own).
echo "== building into $PACKAGE_BUILD_DIR =="
build_program "$PACKAGE_BUILD_DIR" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DADMISSION_TICKET_PACKAGE=ON -DADMISSION_TICKET_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"

echo "== making the package =="
rm -rf -- "$PACKAGE_BUILD_DIR/cpack"
(cd "$PACKAGE_BUILD_DIR" && cpack -G DEB)
mapfile -t debs < <(find "$PACKAGE_BUILD_DIR/cpack" -maxdepth 1 -name '*.deb')
if [ "${#debs[@]}" -ne 1 ]; then
  echo "CPack made ${#debs[@]} packages in $PACKAGE_BUILD_DIR/cpack, expected one" >&2
  exit 1
fi

# Published whole: a reader of dist/ never sees half a package.
mkdir -p -- "$DIST_DIR"
name=$(basename -- "${debs[0]}")
cp -- "${debs[0]}" "$DIST_DIR/.$name.tmp"
mv -f -- "$DIST_DIR/.$name.tmp" "$DIST_DIR/$name"
dpkg-deb --field "$DIST_DIR/$name" Package Version Architecture Depends Recommends
echo "$DIST_DIR/$name"
