#!/bin/sh
# Builds the Debian package from a built tree with CPack into BUILD_DIR/package/. The installed program knows
# its install folder from the build's install prefix, so a package is only made from a build configured for /usr.
# Usage: build-package.sh BUILD_DIR INSTALL_PREFIX
set -eu
build=$1 prefix=$2
fail() { echo "package: $*" >&2; exit 1; }
[ "$prefix" = /usr ] ||
    fail "the build's install prefix is $prefix, the package needs /usr: configure with -DCMAKE_INSTALL_PREFIX=/usr"
command -v cpack >/dev/null || fail "cpack not found (Debian package cmake)"
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps not found (Debian package dpkg-dev, scripts/bootstrap)"
rm -f "$build"/package/lunaveil_*.deb
cd "$build"
cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; fail "cpack failed"; }
ls "$PWD"/package/lunaveil_*.deb
