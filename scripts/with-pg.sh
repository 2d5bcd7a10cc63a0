#!/usr/bin/env bash
# Runs a command against a throwaway PostgreSQL server: a new cluster in a temporary folder,
# listening on a free port of 127.0.0.1 only, with trust authentication. The command sees
# CORVANE_PG_CONNINFO; the server and its folder are gone when this script ends, however it
# ends. Usage: scripts/with-pg.sh COMMAND [ARG...]
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 COMMAND [ARG...]" >&2
    exit 2
fi

# The server programs themselves, never wrappers found earlier on PATH.
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [[ -z $pgbin || ! -x $pgbin/initdb || ! -x $pgbin/pg_ctl ]]; then
    echo "with-pg: no PostgreSQL server under /usr/lib/postgresql (package postgresql)" >&2
    exit 1
fi

# initdb and the server refuse to run as root; then they run as the postgres system user.
if [[ $(id -u) -eq 0 ]]; then
    if ! id postgres >/dev/null 2>&1; then
        echo "with-pg: running as root needs the 'postgres' system user (package postgresql)" >&2
        exit 1
    fi
    as_server() { (cd "$pgtmp" && runuser -u postgres -- "$@"); }
else
    as_server() { (cd "$pgtmp" && "$@"); }
fi

pgtmp=$(mktemp -d "${TMPDIR:-/tmp}/corvane-pg.XXXXXX")
pgdata=$pgtmp/data
started=0

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if ((started)); then
        as_server "$pgbin/pg_ctl" -D "$pgdata" -m fast -w stop >/dev/null 2>&1 ||
            as_server "$pgbin/pg_ctl" -D "$pgdata" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$pgtmp"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

[[ $(id -u) -ne 0 ]] || chown postgres: "$pgtmp"
chmod 755 "$pgtmp"

as_server "$pgbin/initdb" -D "$pgdata" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 \
    --locale-provider=icu --icu-locale=zh-CN \
    >"$pgtmp/initdb.log" 2>&1 || {
    cat "$pgtmp/initdb.log" >&2
    exit 1
}
# No unix socket: the only way in is TCP on 127.0.0.1. Durability is of no use here.
as_server sh -c "cat >>'$pgdata/postgresql.conf'" <<'CONF'
listen_addresses = '127.0.0.1'
unix_socket_directories = ''
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
as_server sh -c "cat >'$pgdata/pg_hba.conf'" <<'CONF'
host all all 127.0.0.1/32 trust
CONF

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Another program may take a port between the check and the server's bind, so a failed start
# simply moves on to the next port.
port=$((20000 + RANDOM % 30000))
for attempt in $(seq 1 20); do
    port=$((port + 1))
    port_in_use "$port" && continue
    if as_server "$pgbin/pg_ctl" -D "$pgdata" -l "$pgtmp/server.log" -o "-p $port" -w -t 60 \
        start >/dev/null 2>&1; then
        started=1
        break
    fi
done
if ((!started)); then
    echo "with-pg: the PostgreSQL server did not start; its log:" >&2
    cat "$pgtmp/server.log" >&2 || true
    exit 1
fi

export CORVANE_PG_CONNINFO="host=127.0.0.1 port=$port user=postgres dbname=postgres"

# For tests of server faults: "$CORVANE_PG_CTL restart|stop|start" acts on this server (same
# folder, port and log, as the server's user) and waits until it is done.
cat >"$pgtmp/pg_ctl.sh" <<CTL
#!/usr/bin/env bash
set -euo pipefail
cd '$pgtmp'
run() { if [[ \$(id -u) -eq 0 ]]; then runuser -u postgres -- "\$@"; else "\$@"; fi; }
case "\$1" in
stop) run '$pgbin/pg_ctl' -D '$pgdata' -m fast -w stop ;;
*) run '$pgbin/pg_ctl' -D '$pgdata' -l '$pgtmp/server.log' -o '-p $port' -m fast -w -t 60 "\$1" ;;
esac
CTL
chmod 755 "$pgtmp/pg_ctl.sh"
export CORVANE_PG_CTL="$pgtmp/pg_ctl.sh"
echo "with-pg: PostgreSQL $("$pgbin/postgres" --version | awk '{print $3}') on 127.0.0.1:$port"

status=0
"$@" || status=$?
exit "$status"
