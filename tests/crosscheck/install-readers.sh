#!/bin/sh
# Installs the pinned mdb-reader (package.json and package-lock.json beside this script) into FOLDER/node_modules
# with npm ci, never globally. Skips the install when FOLDER already holds exactly this lock file's packages, so
# that a test run needs the registry only the first time.
# Usage: install-readers.sh FOLDER
set -eu
here=$(cd "$(dirname "$0")" && pwd)
folder=${1:?usage: install-readers.sh FOLDER}
for need in node npm; do
    command -v "$need" >/dev/null 2>&1 || { echo "install-readers: $need is needed (Debian packages nodejs, npm)" >&2; exit 2; }
done
mkdir -p "$folder"
stamp=$folder/node_modules/.installed-from-lock
if [ -f "$stamp" ] && cmp -s "$stamp" "$here/package-lock.json" && [ -d "$folder/node_modules/mdb-reader" ]; then
    exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$folder/"
npm ci --prefix "$folder" --cache "$folder/npm-cache" --logs-dir "$folder/npm-logs" --no-audit --no-fund --silent
cp "$here/package-lock.json" "$stamp"
