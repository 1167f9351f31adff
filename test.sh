#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: once built
# by g++ as the package ships (Release), once more built by clang under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the Debian package
# installed and used. Warnings are errors in both builds.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"

TEST_PACKAGES=(
  poppler-utils sqlite3 xxd qpdf ghostscript
  # a barcode decoder that is not ours
  zbar-tools
  # sheets written by a real spreadsheet writer
  python3 python3-openpyxl
  # the second compiler and its sanitizer runtimes
  clang libclang-rt-14-dev
  # the desktop end-to-end test
  xvfb openbox xdotool x11-utils wmctrl imagemagick cups printer-driver-cups-pdf
  util-linux dbus at-spi2-core python3-gi gir1.2-atspi-2.0
  # the private PostgreSQL cluster of the doors' server tests
  postgresql
  # the network to the server cut and dropped, in a namespace of the test's own
  iproute2 nftables
  # the package and its checks
  lintian appstream desktop-file-utils dpkg-dev file scdoc librsvg2-bin
)

install_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

run_suite() {
  local build_dir="$1"
  shift
  build_program "$build_dir" -DBUILD_TESTING=ON "$@"
  (cd "$build_dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j "$(nproc)")
}

echo "== tests (g++, Release) =="
run_suite "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release

echo "== tests built by clang under AddressSanitizer and UndefinedBehaviorSanitizer =="
# clang 14's LeakSanitizer takes the dynamic TLS blocks glibc 2.36 hands out
# through __tls_get_addr for blocks of the old layout, reads a range of
# garbage for a module loaded with dlopen (Qt's image plugins) and crashes its
# own tracer at exit ("Tracer caught signal 11"). Without that interception
# the blocks are ordinary heap allocations to it, reachable from the thread's
# own descriptor, and leaks are still found.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
CC=clang CXX=clang++ run_suite "$ROOT_DIR/build-sanitize" -DADMISSION_TICKET_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug -DADMISSION_TICKET_E2E=OFF
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== the Debian package =="
# Not a ctest test: it installs into /usr and shares the end-to-end test's
# folders, so it runs alone.
rc=0
"$ROOT_DIR/tests/package/test_package.sh" "$ROOT_DIR" "$ROOT_DIR/build-package/package-test" || rc=$?
[ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || exit "$rc"
