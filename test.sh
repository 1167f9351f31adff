#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: once in the
# normal build, once more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"

TEST_PACKAGES=(
  poppler-utils sqlite3 xxd
  # the desktop end-to-end test
  xvfb openbox xdotool x11-utils wmctrl imagemagick cups printer-driver-cups-pdf
  util-linux python3
)

install_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

run_suite() {
  local build_dir="$1"
  shift
  build_program "$build_dir" -DBUILD_TESTING=ON "$@"
  (cd "$build_dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j "$(nproc)")
}

echo "== tests =="
run_suite "$BUILD_DIR"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite "$ROOT_DIR/build-sanitize" -DADMISSION_TICKET_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DADMISSION_TICKET_E2E=OFF
