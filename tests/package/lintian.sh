#!/bin/sh
# Runs lintian on the built package: any error fails; warnings are printed for the record.
# Usage: lintian.sh BUILD_DIR
set -eu
command -v lintian >/dev/null || { echo "lintian not found (Debian package lintian, scripts/bootstrap)" >&2; exit 1; }
deb=$(ls "$1"/package/lunaveil_*.deb)
# lintian refuses to run as root unless told that this is meant.
lintian --allow-root --fail-on error --info "$deb"
