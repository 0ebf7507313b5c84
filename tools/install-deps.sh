#!/bin/sh
# Installs, with apt, whichever of the given Debian/Ubuntu packages are missing.
# Uses sudo when not root. Usage: tools/install-deps.sh package...
set -eu
missing=""
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    run=""
else
    run="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt (unattended upgrades on a freshly booted machine) may hold the
# package lock: apt waits up to ten minutes for it rather than failing.
lock_wait="-o DPkg::Lock::Timeout=600"
# The lists' lock of apt-get update is tried again for a while too.
tries=1
until $run apt-get $lock_wait update -qq; do
    if [ "$tries" -ge 18 ]; then
        echo "install-deps.sh: apt-get update failed $tries times: another apt may still hold its lock" >&2
        exit 1
    fi
    echo "install-deps.sh: apt-get update failed; another apt may hold its lock: trying again in 10 s"
    tries=$((tries + 1))
    sleep 10
done
# A package this release does not have (the names of some differ between
# Debian and Ubuntu releases) is left out rather than failing the rest.
available=""
for package in $missing; do
    if apt-cache show "$package" >/dev/null 2>&1; then
        available="$available $package"
    else
        echo "Not in this release's archive, skipped: $package"
    fi
done
[ -z "$available" ] && exit 0
echo "Installing:$available"
# shellcheck disable=SC2086
$run apt-get $lock_wait install -y -qq --no-install-recommends $available
