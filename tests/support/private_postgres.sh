#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests, started and stopped from
# outside (a ctest fixture): never the package's own cluster, never port 5432.
#
#   private_postgres.sh start DIR   makes and starts the cluster; writes
#       DIR/cluster.env, KEY=VALUE lines, one each:
#         PGHOST      the folder of its Unix socket (short: a socket path
#                     holds at most 107 bytes)
#         PGPORT      its TCP port on 127.0.0.1, free when it started
#         PGUSER      its superuser, trusted on the socket only
#         BINDIR      the server's programs (psql, pg_ctl)
#         DATA LOG    its data folder and its log
#         OWNER       the user the server runs as, when not the caller: a
#                     test that stops and starts it runs pg_ctl as that user
#                     (pg_ctl restart takes the options it was started with)
#       TCP connections on 127.0.0.1 need a password (scram-sha-256).
#       It takes PRIVATE_POSTGRES_MAX_CONNECTIONS connections (default 300;
#       the doors' load test holds two for each of its doors).
#   private_postgres.sh stop DIR    stops the cluster started in DIR, by its
#                                   pid, and removes its folders
#
# The server refuses to run as root: as root it runs as the package's
# `postgres` user (runuser), in folders of its own under /tmp that user can
# reach. Exit status 77 when it cannot be run here (no server programs, no
# such user), 1 on other failures.
set -euo pipefail

usage() { echo "usage: $0 start|stop DIR" >&2; exit 2; }
[[ $# -eq 2 ]] || usage
dir=$2

skip() { echo "$1" >&2; echo "UNAVAILABLE=$1" >"$dir/cluster.env"; exit 77; }

case $1 in
start)
    mkdir -p -- "$dir"
    dir=$(cd -- "$dir" && pwd -P)
    rm -f -- "$dir/cluster.env"
    bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
    [[ -n $bindir && -x $bindir/initdb && -x $bindir/postgres ]] || skip "no PostgreSQL server programs"
    command -v python3 >/dev/null 2>&1 || skip "python3 is not installed"
    connections=${PRIVATE_POSTGRES_MAX_CONNECTIONS:-300}
    [[ $connections =~ ^[0-9]+$ ]] || { echo "PRIVATE_POSTGRES_MAX_CONNECTIONS is not a number" >&2; exit 1; }
    as_owner=()
    if [[ $(id -u) -eq 0 ]]; then
        id postgres >/dev/null 2>&1 || skip "no postgres user to run the server as"
        command -v runuser >/dev/null 2>&1 || skip "runuser is not installed"
        as_owner=(runuser -u postgres --)
    fi
    # Folders the server's user owns, with no part of the path it cannot
    # reach: /tmp, not the build tree under someone's home.
    root=$(mktemp -d /tmp/pg-test.XXXXXX)
    socket=$(mktemp -d /tmp/pgs.XXXXXX)
    echo "$root" >"$dir/cluster.root"
    echo "$socket" >"$dir/cluster.socket"
    chmod 0755 "$root"
    chmod 0700 "$socket"
    if ((${#as_owner[@]})); then
        chown postgres: "$root" "$socket"
    fi
    data=$root/data
    log=$root/server.log
    superuser=admission_test
    "${as_owner[@]}" "$bindir/initdb" -D "$data" -U "$superuser" --auth-local=trust \
        --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
        || { cat "$dir/initdb.log" >&2; skip "initdb cannot run here"; }
    # Only the socket trusts; every TCP login needs its password.
    cat >"$dir/pg_hba.conf" <<HBA
local all $superuser trust
local all all scram-sha-256
host all all 127.0.0.1/32 scram-sha-256
HBA
    "${as_owner[@]}" cp "$dir/pg_hba.conf" "$data/pg_hba.conf"
    # A port the kernel gives as free now; the server binds it a moment later.
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    [[ $port != 5432 ]] || port=$((port + 1))
    "${as_owner[@]}" "$bindir/pg_ctl" start -D "$data" -l "$log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $socket -c max_connections=$connections -c fsync=on" \
        >"$dir/pg_ctl.log" 2>&1 || { cat "$dir/pg_ctl.log" "$log" >&2 || true; exit 1; }
    head -n 1 "$data/postmaster.pid" >"$dir/postgres.pid"
    owner=
    ((${#as_owner[@]})) && owner=postgres
    printf '%s=%s\n' PGHOST "$socket" PGPORT "$port" PGUSER "$superuser" BINDIR "$bindir" \
        DATA "$data" LOG "$log" OWNER "$owner" >"$dir/cluster.env"
    cat "$dir/cluster.env"
    ;;
stop)
    [[ -d $dir ]] || exit 0
    if [[ -f $dir/postgres.pid ]]; then
        pid=$(<"$dir/postgres.pid")
        # A test may have stopped and started the server again: its pid is
        # then the one its data folder holds now.
        if [[ -f $dir/cluster.root ]]; then
            current=$(head -n 1 "$(<"$dir/cluster.root")/data/postmaster.pid" 2>/dev/null || true)
            [[ $current =~ ^[0-9]+$ ]] && pid=$current
        fi
        # SIGINT: the server's fast shutdown.
        kill -INT "$pid" 2>/dev/null || true
        for ((i = 0; i < 300; i++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
        rm -f -- "$dir/postgres.pid"
    fi
    for kept in cluster.root cluster.socket; do
        if [[ -f $dir/$kept ]]; then
            folder=$(<"$dir/$kept")
            [[ $folder == /tmp/pg* ]] && rm -rf -- "$folder"
            rm -f -- "$dir/$kept"
        fi
    done
    rm -f -- "$dir/cluster.env"
    ;;
*)
    usage
    ;;
esac
