# Installs what the demo, or the build and the tests, need, once: sourced by
# the other scripts. Runs as root (apt-get); does nothing when every package
# is already there.
#
# No name pins a version: a versioned name beside an unversioned companion
# (clang with libclang-rt-14-dev) breaks as soon as the distribution's default
# moves on, so each package comes with the companion that follows the default.
#
# One list in two parts. The demo's: what scripts/demo.sh runs, and no more.
# | packages                   | why                                                    |
# |----------------------------|--------------------------------------------------------|
# | cmake ninja-build          | the build                                              |
# | g++ binutils               | korvel, and KORVEL.COM (g++ -m16, GNU ld)              |
# | dosbox                     | the demo's and the tests' runs of KORVEL.COM           |
# | coreutils sed              | what the demo script runs besides (stat, od, timeout): |
# |                            | essential, so there already                            |
# The tests', which scripts/test.sh installs with the demo's:
# | packages                   | why                                                    |
# |----------------------------|--------------------------------------------------------|
# | g++-mingw-w64-x86-64       | KORVEL.EXE, the Windows program (the cross compiler)   |
# | wine64 wine                | KORVEL.EXE's tests under Wine's cmd.exe (wine64 runs   |
# |                            | it, wine gives the wine and wineserver commands)       |
# | clang libclang-rt-dev      | the fuzz build: libFuzzer and the sanitizers' runtime  |
# | libgtest-dev libgmock-dev  | the unit tests                                         |
# | libbenchmark-dev           | bench/                                                 |
# | zlib1g-dev                 | the writers' tests read the measured DOS memory images |
# | libfaketime                | the faked clock, preloaded into korvel and DOSBox      |
# | nasm                       | the DOSBox suites' stand-in shells, tests/dos/programs |
# | tmux                       | the terminal tests                                     |
# | python3                    | the command-line and DOSBox runners                    |
# | util-linux                 | setpriv: one command-line test runs as nobody; unshare:|
# |                            | the tests' own /dev/shm                                |
# | clang-format               | the lint test                                          |
# | groff-base                 | the man page is rendered with warnings as errors       |
# | mandoc                     | its lint holds the man page to the man conventions     |
# | file dpkg-dev              | the Debian package: CPack's generator runs file, and   |
# |                            | dpkg-shlibdeps computes the package's dependencies     |
# | lintian                    | the release test checks the Debian package by Debian's |
# |                            | rules                                                  |
KORVEL_DEMO_PACKAGES="cmake ninja-build g++ binutils dosbox coreutils sed"
KORVEL_TEST_PACKAGES="g++-mingw-w64-x86-64 wine64 wine clang libclang-rt-dev libgtest-dev
  libgmock-dev libbenchmark-dev zlib1g-dev libfaketime nasm tmux python3 util-linux clang-format
  groff-base mandoc file dpkg-dev lintian"

# korvel_setup PACKAGE...: those of the packages that are missing, installed.
korvel_setup() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
    fi
}
