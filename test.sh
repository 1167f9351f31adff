#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"

TEST_PACKAGES=(
  poppler-utils sqlite3
)

install_packages "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_program "$BUILD_DIR" -DBUILD_TESTING=ON
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j "$(nproc)"
