#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool in the current folder,
# where its register file 例子.edb lives.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/common.sh"

install_packages "${RUN_PACKAGES[@]}"
build_program "$BUILD_DIR" -DBUILD_TESTING=OFF
exec "$BUILD_DIR/admission-ticket"
