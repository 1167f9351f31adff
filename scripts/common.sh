# Shared by run.sh and test.sh: install what is missing, then build.
# Sourced, not run; expects `set -euo pipefail` from the caller.

ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build}"

# What the program needs to build and run.
RUN_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libqt6printsupport6 qt6-qpa-plugins qt6-multimedia-dev
  libsqlite3-dev libzip-dev libpng-dev libcups2-dev libqpdf-dev libdeflate-dev libzint-dev libpq-dev
  fonts-noto-cjk fonts-arphic-uming fonts-arphic-ukai fonts-wqy-zenhei
)

missing_packages() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$package"
    fi
  done
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "Packages are missing and neither root nor sudo is available: $*" >&2
    exit 1
  fi
}

install_packages() {
  local missing try
  mapfile -t missing < <(missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  # Wait for another apt or dpkg (unattended-upgrades on a machine just
  # booted) instead of failing on its lock.
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  # An install cut short earlier (Ctrl-C, a timeout) leaves dpkg half done,
  # and apt-get installs nothing until that is finished.
  if [ -n "$(dpkg --audit 2>/dev/null)" ]; then
    as_root env DEBIAN_FRONTEND=noninteractive dpkg --configure -a
  fi
  # apt-get update has no lock timeout of its own: try again a few times.
  for try in 1 2 3 4 5; do
    as_root "${apt[@]}" update -qq && break
    [ "$try" -lt 5 ] || return 1
    echo "apt-get update failed; trying again in 20 s" >&2
    sleep 20
  done
  as_root "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# Warnings are errors in our own builds; a caller may turn that off again
# with -DADMISSION_TICKET_WERROR=OFF among its arguments, which come after.
build_program() {
  local build_dir="${1:-$BUILD_DIR}"
  shift || true
  cmake -S "$ROOT_DIR" -B "$build_dir" -G Ninja -DADMISSION_TICKET_WERROR=ON "$@" >/dev/null
  cmake --build "$build_dir"
}
