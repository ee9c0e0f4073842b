# Sourced by the game-file benchmarks: builds the timing programs, makes a
# scratch folder that goes away on exit, and gives the helpers they share.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELMOR_BENCH_BUILD:-$root/build-bench}
cmake -B "$build" -S "$root" -DCMAKE_BUILD_TYPE=Release -DVELMOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j4 --target gamefiles_bench hash-list-bench >/dev/null
bench="$build/tests/gamefiles/gamefiles_bench"
cores=$(nproc)
runs=${VELMOR_BENCH_RUNS:-3}
work=$(mktemp -d)
nginx_pid=""
cleanup() {
    stop_nginx
    rm -rf "$work"
}
trap cleanup EXIT

# seconds COMMAND...: the wall time of COMMAND, its output dropped.
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); awk -v a="$s" -v b="$e" 'BEGIN {printf "%.4f", b - a}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
# best COMMAND...: the least of $runs outputs of COMMAND (one time each).
best() { local i b="" t; for ((i = 0; i < runs; i++)); do t=$("$@"); b=$(awk -v a="$b" -v t="$t" 'BEGIN {print (a == "" || t < a) ? t : a}'); done; echo "$b"; }
load_average() { cut -d' ' -f1-3 /proc/loadavg; }

# The parallel sha256sum the check and the generation are measured against.
# xargs without -n hands thousands of names to a few processes and leaves
# cores idle, with a small -n process start-up dominates: the batch size is
# the fastest of a few, tried once each on the tree, before the timed runs.
#   choose_batch DIR: sets $batch and $batch_processes (how many sha256sum
#   processes one run starts).
sha256sum_tree() { (cd "$1" && find . -type f -print0 | xargs -0 -P"$cores" -n "$2" sha256sum); }
choose_batch() {
    local n t fastest=""
    batch=""
    for n in 32 64 128 256 512 1024; do
        t=$(seconds sha256sum_tree "$1" "$n")
        if [ -z "$fastest" ] || awk -v t="$t" -v f="$fastest" 'BEGIN {exit !(t < f)}'; then
            fastest=$t
            batch=$n
        fi
    done
    batch_processes=$(cd "$1" && find . -type f -print0 | xargs -0 -n "$batch" echo | wc -l)
}

# serve_with_nginx DIR: serves the files under DIR on a free loopback port
# from an nginx with its own configuration in the scratch folder; sets
# $base_url. Ended by stop_nginx (also on exit), by its process id.
serve_with_nginx() {
    local conf="$work/nginx" port i
    mkdir -p "$conf"
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    {
        [ "$(id -u)" = 0 ] && echo "user root;"
        cat <<EOF
daemon off;
worker_processes 2;
pid $conf/nginx.pid;
error_log $conf/error.log warn;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 100000;
    default_type application/octet-stream;
    client_body_temp_path $conf/body;
    server {
        listen 127.0.0.1:$port;
        root $1;
    }
}
EOF
    } >"$conf/nginx.conf"
    /usr/sbin/nginx -p "$conf" -c "$conf/nginx.conf" -e "$conf/error.log" &
    nginx_pid=$!
    base_url="http://127.0.0.1:$port"
    for ((i = 0; i < 100; i++)); do
        curl -s --noproxy '*' -o /dev/null "$base_url/" && return 0
        kill -0 "$nginx_pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "nginx did not start:" >&2
    cat "$conf/error.log" >&2
    return 1
}
stop_nginx() {
    [ -n "$nginx_pid" ] || return 0
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
}
