#!/usr/bin/env bash
# Installs what is missing, builds into build/, makes the default database file beside the
# program on first use, and starts the program with any arguments given.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

"$root/scripts/setup.sh"
bin=$root/build/bin
[[ -e $bin/corvane.db ]] || "$bin/corvane-db" sqlite "$bin/corvane.db"
# A first start opens that file; the connection dialog changes it later.
[[ -e $bin/cfg.ini ]] || printf '[db]\r\nproviderIdx=1\r\ndefaultCon=1\r\n' >"$bin/cfg.ini"
exec "$bin/corvane" "$@"
