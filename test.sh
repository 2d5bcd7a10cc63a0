#!/usr/bin/env bash
# Installs what is missing, builds into build/, and runs every test suite, the PostgreSQL cases
# against a throwaway server. Exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

"$root/scripts/setup.sh"
# The PostgreSQL cases must run here, never be left out.
unset CORVANE_ALLOW_NO_PG
exec "$root/scripts/with-pg.sh" ctest --test-dir "$root/build" --output-on-failure -j2
