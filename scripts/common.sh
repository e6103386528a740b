# Shared by run.sh and test.sh: installs the Debian packages the project needs and builds it.
# Source this file; it defines kv_install_packages and kv_build.

KV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

kv_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whatever in scripts/debian-packages.txt is not installed yet.
kv_install_packages() {
  local wanted missing=()
  wanted=$(grep -v '^[[:space:]]*#' "$KV_ROOT/scripts/debian-packages.txt" | awk 'NF {print $1}')
  for pkg in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    kv_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    kv_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# kv_build <build-dir> [cmake arguments...] [-- targets...]: configures and builds (every
# target, or only the ones after "--"). KV_JOBS sets the number of parallel compile jobs
# (default: one per processor).
kv_build() {
  local dir="$1"; shift
  local args=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
  [ "${1:-}" = "--" ] && shift
  targets=("$@")
  cmake -S "$KV_ROOT" -B "$dir" -G Ninja "${args[@]}"
  if [ "${#targets[@]}" -gt 0 ]; then
    cmake --build "$dir" -j "${KV_JOBS:-$(nproc)}" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "${KV_JOBS:-$(nproc)}"
  fi
}
