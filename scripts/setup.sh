# Installs what the build and the tests need, once: sourced by the other scripts.
# Runs as root (apt-get); does nothing when every package is already there.
KORVEL_PACKAGES="cmake ninja-build g++ binutils clang libclang-rt-14-dev libgtest-dev libgmock-dev
  libbenchmark-dev zlib1g-dev faketime dosbox tmux python3 clang-format"

korvel_setup() {
    local missing=()
    local p
    for p in $KORVEL_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
    fi
}
