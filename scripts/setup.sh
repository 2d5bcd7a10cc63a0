#!/usr/bin/env bash
# Shared first half of run.sh and test.sh: installs whichever of the project's Debian packages
# are missing (nothing at all on a ready machine), then configures and builds into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
    g++ cmake ninja-build ccache
    qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql
    qt6-translations-l10n
    libsqlite3-dev sqlite3 libpq-dev postgresql postgresql-client
    libxlsxwriter-dev libminizip-dev libfreexl-dev libzint-dev libsodium-dev libbenchmark-dev
    fonts-wqy-microhei xvfb xauth imagemagick xdotool poppler-utils locales
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null || true)
    [[ $status == *"ok installed"* ]] || missing+=("$p")
done

if ((${#missing[@]} > 0)); then
    echo "setup: installing ${missing[*]}"
    if [[ $(id -u) -eq 0 ]]; then
        sudo=""
    elif command -v sudo >/dev/null 2>&1; then
        sudo="sudo"
    else
        echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
        exit 1
    fi
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

# The project's CMakeLists picks up ccache by itself when it is installed.
generator=()
[[ -f $root/build/CMakeCache.txt ]] || generator=(-G Ninja)
cmake -S "$root" -B "$root/build" "${generator[@]}"
cmake --build "$root/build"
