# Shared by scripts/run and scripts/test (sourced, not run): installs the
# Debian 12 packages that are missing, and builds.

BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev libgl-dev fonts-dejavu-core nlohmann-json3-dev)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs only the packages that are not there yet, so a machine that has
# everything is not touched (and needs no network).
install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Whether a step that cannot run here fails the run instead of being skipped:
# under CI, and under scripts/test, which sets TANDREL_NO_SKIP (the tests read
# the same two).
everything_must_run() {
    [ "${CI:-}" = true ] || [ -n "${TANDREL_NO_SKIP:-}" ]
}

# not_checked WHAT WHY: a step that could not run. Where everything must run
# it fails with its reason; elsewhere it is said loudly and the run goes on.
not_checked() {
    if everything_must_run; then
        echo "$1 could not run: $2" >&2
        return 1
    fi
    echo "*** NOT CHECKED: $1: $2 ***" >&2
}

# skipped_cases LOG...: the test cases CTest's runs skipped, with their
# reasons, from the logs of all output it keeps (Testing/Temporary/LastTest.log).
skipped_cases() {
    grep -h '^SKIP   : ' "$@" 2>/dev/null | sed 's/^SKIP   : /  /' | sort -u || true
}

# build DIR [cmake options...]: configures once and builds everything in DIR.
build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir"
}
