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
$run apt-get update -qq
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
$run apt-get install -y -qq --no-install-recommends $available
