#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12, as CI runs them: a minimal
# root made by debootstrap from this machine's own apt sources, a clone of the
# commit under test in it, and there `bash scripts/demo.sh`, then
# `bash scripts/test.sh`, each with no terminal, no standard input and an
# environment of PATH and HOME only. Between the two, the test tools that the
# demo has no use for must not be installed in the root. Fails when either
# command or that check fails. Runs as root.
#
# The root is a mktemp folder in /var/tmp (two runs never meet; the machine's
# /tmp and /dev/shm get nothing). On every way out, a failure or a signal too,
# the processes inside are ended, everything mounted below the root is
# unmounted and the root removed.
#
# | packages on this machine | why                                                |
# |--------------------------|----------------------------------------------------|
# | debootstrap              | makes the minimal Debian root                      |
# | git                      | clones the commit under test (it is the checkout's |
# |                          | own tool, so it is there already)                  |
#
# | inside the root          | why                                                |
# |--------------------------|----------------------------------------------------|
# | /proc, its own           | the processes of the root, nothing else            |
# | /sys, /dev: bind, slave  | devices and pseudo-terminals (tmux, DOSBox); slave,|
# |                          | so nothing mounted inside shows outside            |
# | /dev/shm, /tmp: tmpfs    | empty, and gone with the root (the faked clock's   |
# |                          | semaphores, the tests' folders)                    |
# | apt sources, apt.conf.d  | this machine's: its Debian mirror and the settings |
# |                          | it is reached with (Check-Valid-Until off, ...)    |
#
# | not after the demo       | why                                                |
# |--------------------------|----------------------------------------------------|
# | wine*, *mingw-w64*,      | the largest of the test tools: the demo builds two |
# | clang*, lintian          | programs and runs DOSBox, and installs only that   |
set -euo pipefail
cd "$(dirname "$0")/.."

suite=bookworm
demo_leaves_out=("wine*" "*mingw-w64*" "clang*" "lintian")
inside_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
root=
job_pid=

say() {
    echo "fresh.sh $(date +%T): $*"
}

# job COMMAND...: runs it in a session of its own, with no terminal, no standard
# input and the default handling of every signal (a background job of a script
# would ignore SIGINT), and waits; a signal to this script stops the wait, and
# the cleanup ends the whole session.
job() {
    local status=0
    setsid env --default-signal "$@" </dev/null &
    job_pid=$!
    wait "$job_pid" || status=$?
    job_pid=
    return "$status"
}

# The Debian sources of this machine, one "URI SUITE COMPONENT" a line; the
# origin comes from the lists that apt-get update fetched.
debian_sources() {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
        'Created-By: Packages' 'Origin: Debian' | sort -u
}

make_root() {
    # Only when needed: the apt lock of this machine is the one thing two runs share.
    if ! command -v debootstrap >/dev/null || [ -z "$(debian_sources)" ]; then
        say "apt-get update; installing debootstrap"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
    fi
    local sources mirror
    sources=$(debian_sources)
    mirror=$(awk -v suite="$suite" '$2 == suite { print $1; exit }' <<<"$sources")
    if [ -z "$mirror" ]; then
        say "the apt sources of this machine have no Debian $suite"
        return 1
    fi
    say "making a minimal Debian 12 ($suite) in $root from $mirror"
    job debootstrap --variant=minbase "$suite" "$root" "$mirror"
    sed 's/^/deb /' <<<"$sources" >"$root/etc/apt/sources.list"
    cp -a /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/"
}

# The mounts the tests need. /sys and /dev become slaves before anything is
# mounted on them, so the empty /dev/shm does not reach the machine's.
mount_inside() {
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --make-rslave "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
}

clone_commit() {
    local commit
    commit=$(git rev-parse HEAD)
    if [ -n "$(git status --porcelain)" ]; then
        say "note: the checkout has changes that are not committed; the clone holds $commit only"
    fi
    say "cloning $commit into $root/root/korvel"
    git clone -q --no-hardlinks --no-checkout "$PWD" "$root/root/korvel"
    git -C "$root/root/korvel" checkout -q --detach "$commit"
}

# inside COMMAND: the command run from the clone inside the root.
inside() {
    say "running inside the fresh Debian 12 root: $*"
    if ! job chroot "$root" /usr/bin/env -i PATH="$inside_path" HOME=/root \
        bash -c 'cd /root/korvel && exec "$@"' bash "$@"; then
        say "FAILED inside the fresh root: $*"
        return 1
    fi
    say "passed inside the fresh root: $*"
}

# Whether the demo left the test tools out: none of demo_leaves_out is
# installed in the root.
demo_left_out() {
    local installed
    installed=$(chroot "$root" dpkg-query -W -f='${Package} ${db:Status-Status}\n' \
        "${demo_leaves_out[@]}" 2>/dev/null | awk '$2 == "installed" { print $1 }' || true)
    if [ -n "$installed" ]; then
        say "FAILED: the demo installed test tools:" $installed
        return 1
    fi
    say "the demo installed none of ${demo_leaves_out[*]}"
}

# The processes whose root is the fresh root, one pid a line.
processes_inside() {
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && echo "${p#/proc/}"
    done
    return 0
}

# The mount points below the root, the deepest first.
mounts_inside() {
    awk -v below="$root/" 'index($2, below) == 1 { print $2 }' /proc/self/mounts | sort -r
}

cleanup() {
    local status=$? pids m
    trap '' INT TERM HUP
    if [ -n "$job_pid" ]; then
        kill -KILL -- "-$job_pid" 2>/dev/null || true
    fi
    [ -n "$root" ] || exit "$status"
    # Daemons (the tmux server) leave the session: they are found by their root.
    for _ in 1 2 3 4 5; do
        mapfile -t pids < <(processes_inside)
        [ ${#pids[@]} -gt 0 ] || break
        kill -KILL "${pids[@]}" 2>/dev/null || true
        sleep 1
    done
    for m in $(mounts_inside); do
        umount "$m" 2>/dev/null || umount -l "$m"
    done
    if [ -n "$(mounts_inside)" ]; then
        say "still mounted below $root, so it is left there:"
        mounts_inside
        exit 1
    fi
    rm -rf --one-file-system "$root"
    say "removed $root"
    exit "$status"
}

if [ "$(id -u)" != 0 ]; then
    say "runs as root (debootstrap, mount, chroot)"
    exit 1
fi
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# The real path: the one /proc shows for the mounts and the processes' roots.
root=$(mktemp -d "$(realpath /var/tmp)/korvel-fresh.XXXXXX")
chmod 755 "$root" # the tests that run as nobody pass through /
make_root
mount_inside
clone_commit
inside bash scripts/demo.sh
demo_left_out
inside bash scripts/test.sh
say "both commands passed on a fresh Debian 12"
