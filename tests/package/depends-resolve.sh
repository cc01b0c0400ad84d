#!/bin/sh
# Checks that the built package's dependencies can be met from the archive this machine's apt knows, by asking
# apt-get to simulate installing the package file. A simulation installs nothing and needs no root; it takes no
# lock (another apt may be at work) and keeps its package cache in memory, so nothing on the machine is written.
# Usage: depends-resolve.sh BUILD_DIR
set -eu
fail() { echo "depends-resolve: $*" >&2; exit 1; }
command -v apt-get >/dev/null || fail "apt-get not found: the package's dependencies cannot be checked"
deb=$(ls "$1"/package/lunaveil_*.deb) || fail "no package in $1/package (the package_build test makes it)"
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
out=$(apt-get --simulate -o Debug::NoLocking=true -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= \
    -o APT::Get::Show-User-Simulation-Note=false install "$deb" 2>&1) || {
    echo "$out"
    fail "apt-get cannot meet the dependencies of $deb"
}
echo "$out"
echo "$out" | grep -q '^Inst lunaveil \|lunaveil is already the newest' ||
    fail "apt-get's simulation did not get as far as installing lunaveil"
