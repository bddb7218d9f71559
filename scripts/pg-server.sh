#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests, the benchmarks and the server demo: its own
# cluster in a private folder under /tmp, reached only through a Unix socket in that
# folder, password authentication, and a database "tarnbeck". PostgreSQL refuses to run as
# root, so when this runs as root the server runs as the unprivileged user "nobody".
#
#   pg-server.sh start DIR [NAME=VALUE ...]  make the server (once) and start it; prints the
#                                            connection string. NAME=VALUE are server
#                                            settings (e.g. max_connections=300).
#   pg-server.sh stop DIR                    stop it, keeping its data (start again later)
#   pg-server.sh remove DIR                  stop it and delete everything
#   pg-server.sh url DIR                     print the connection string
#
# DIR holds what the callers read: server.env (host, port, user, password, dbname) and
# url (the libpq key=value connection string).
set -euo pipefail

usage() {
    echo "usage: $0 start|stop|remove|url DIR [NAME=VALUE ...]" >&2
    exit 2
}
[ $# -ge 2 ] || usage
command=$1
dir=$2
shift 2

bindir=""
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$candidate/initdb" ]; then
        bindir=$candidate
        break
    fi
done
if [ -z "$bindir" ]; then
    bindir=$(dirname "$(command -v initdb || echo /nonexistent/initdb)")
fi

# Runs a server program as the server's user.
as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$base" "$@"
    else
        "$@"
    fi
}

read_env() {
    [ -f "$dir/server.env" ] || {
        echo "$0: no server in $dir" >&2
        exit 1
    }
    # shellcheck disable=SC1091
    . "$dir/server.env"
}

running() {
    as_server "$bindir/pg_ctl" -D "$base/data" status >/dev/null 2>&1
}

start() {
    if [ ! -x "$bindir/initdb" ]; then
        echo "$0: the PostgreSQL server is missing (apt-get install postgresql)" >&2
        exit 1
    fi
    mkdir -p "$dir"
    if [ -f "$dir/server.env" ]; then
        read_env
        # A server whose folder is gone (/tmp was emptied) is made again.
        if [ ! -d "$base/data" ]; then
            rm -f "$dir/server.env" "$dir/url"
        fi
    fi
    if [ ! -f "$dir/server.env" ]; then
        base=$(mktemp -d /tmp/tarnbeck-pg.XXXXXX)
        chmod 755 "$base"
        if [ "$(id -u)" -eq 0 ]; then
            chown nobody:nogroup "$base"
        fi
        port=5432
        password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
        printf '%s\n' "$password" >"$base/pwfile"
        [ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$base/pwfile"
        as_server "$bindir/initdb" -D "$base/data" -U tarnbeck --pwfile="$base/pwfile" \
            --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync >"$base/initdb.log" 2>&1 || {
            cat "$base/initdb.log" >&2
            exit 1
        }
        rm -f "$base/pwfile"
        {
            echo "base=$base"
            echo "host=$base"
            echo "port=$port"
            echo "user=tarnbeck"
            echo "password=$password"
            echo "dbname=tarnbeck"
        } >"$dir/server.env"
        echo "host=$base port=$port user=tarnbeck password=$password dbname=tarnbeck" >"$dir/url"
        fresh=1
    fi
    if ! running; then
        options="-k $base -c listen_addresses= -p $port -c fsync=off -c full_page_writes=off"
        for setting in "$@"; do
            options="$options -c $setting"
        done
        as_server "$bindir/pg_ctl" -D "$base/data" -l "$base/server.log" -w -t 60 \
            -o "$options" start >/dev/null || {
            cat "$base/server.log" >&2
            exit 1
        }
    fi
    if [ "${fresh:-0}" = 1 ]; then
        PGPASSWORD=$password "$bindir/psql" -q -X -h "$base" -p "$port" -U tarnbeck \
            -d postgres -c "CREATE DATABASE tarnbeck" >/dev/null
    fi
    cat "$dir/url"
}

case $command in
    start) start "$@" ;;
    stop)
        read_env
        if running; then
            as_server "$bindir/pg_ctl" -D "$base/data" -m fast -w -t 60 stop >/dev/null
        fi
        ;;
    remove)
        [ -f "$dir/server.env" ] || exit 0
        read_env
        if running; then
            as_server "$bindir/pg_ctl" -D "$base/data" -m immediate -w -t 60 stop >/dev/null
        fi
        case $base in
            /tmp/tarnbeck-pg.*) rm -rf "$base" ;;
        esac
        rm -f "$dir/server.env" "$dir/url"
        ;;
    url)
        read_env
        cat "$dir/url"
        ;;
    *) usage ;;
esac
