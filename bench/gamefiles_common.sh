# Sourced by the game-file benchmarks: builds the timing programs, makes a
# scratch folder that goes away on exit, and gives the helpers they share.
# The variables it sets are for those scripts, so none is unused here.
# shellcheck shell=bash disable=SC2034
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
mb_per_s() { awk -v r="$1" 'BEGIN {printf "%.0f", r / 1e6}'; }

# The hash engines the references use, each on one core. Their rates differ
# by a factor of 3 to 7 between processors (with or without SHA
# instructions), which moves every ratio against sha256sum.
#   sha_rate [N]: openssl's SHA-256 over 256 KiB blocks in bytes/s, from its
#   figure in 1000s of bytes/s; with N, the sum over N processes at once.
# shellcheck disable=SC2120  # N is optional: one core is the common case
sha_rate() {
    local multi=()
    [ $# -gt 0 ] && multi=(-multi "$1")
    openssl speed "${multi[@]}" -evp sha256 -bytes 262144 -seconds 2 2>/dev/null |
        awk '/^sha256|^SHA256/ {v=$NF} END {sub(/k$/, "", v); printf "%.0f", v * 1000}'
}
#   sha256sum_rate: coreutils' sha256sum over 256 MiB from a pipe, bytes/s,
#   best of $runs.
sha256sum_256m() { head -c 268435456 /dev/zero | sha256sum; }
sha256sum_rate() { awk -v t="$(best seconds sha256sum_256m)" 'BEGIN {printf "%.0f", 268435456 / t}'; }
#   hash_engines: sets $openssl_rate and $sha256sum_rate and prints both.
hash_engines() {
    openssl_rate=$(sha_rate)
    sha256sum_rate=$(sha256sum_rate)
    echo "hash engines on one core: $(openssl version | cut -d' ' -f1-2) SHA-256 $(mb_per_s "$openssl_rate") MB/s," \
        "$(sha256sum --version | head -1) $(mb_per_s "$sha256sum_rate") MB/s" \
        "($(awk -v a="$openssl_rate" -v b="$sha256sum_rate" 'BEGIN {printf "%.1f", a / b}')x);" \
        "the launcher hashes with OpenSSL, the sha256sum references with coreutils"
}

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

# free_port: a loopback port that was free a moment ago.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# make_run_ca: a certificate authority made for this run alone and a server
# certificate from it for 127.0.0.1 (P-256 keys, as servers of today use),
# all in the scratch folder; sets $ca_file, $server_cert and $server_key.
make_run_ca() {
    local d="$work/ca"
    mkdir -p "$d"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=bench authority" \
        -keyout "$d/ca.key" -out "$d/ca.pem" 2>/dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
        -keyout "$d/server.key" -out "$d/server.csr" 2>/dev/null
    printf '%s\n' "subjectAltName=IP:127.0.0.1,DNS:localhost" "basicConstraints=critical,CA:FALSE" \
        "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >"$d/server.ext"
    openssl x509 -req -in "$d/server.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" -CAcreateserial -days 2 \
        -extfile "$d/server.ext" -out "$d/server.pem" 2>/dev/null
    ca_file="$d/ca.pem" server_cert="$d/server.pem" server_key="$d/server.key"
}

# serve_with_nginx DIR: serves the files under DIR from an nginx with its own
# configuration in the scratch folder, on three free loopback ports: plain
# HTTP ($base_url), TLS with HTTP/1.1 only ($tls_url) and TLS with HTTP/2
# ($h2_url), with the certificate of make_run_ca ($ca_file trusts it). Ended
# by stop_nginx (also on exit), by its process id.
serve_with_nginx() {
    local conf="$work/nginx" port tls_port h2_port i
    mkdir -p "$conf"
    make_run_ca
    port=$(free_port) tls_port=$(free_port) h2_port=$(free_port)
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
    ssl_certificate $server_cert;
    ssl_certificate_key $server_key;
    ssl_protocols TLSv1.2 TLSv1.3;
    server {
        listen 127.0.0.1:$port;
        root $1;
    }
    server {
        listen 127.0.0.1:$tls_port ssl;
        root $1;
    }
    server {
        listen 127.0.0.1:$h2_port ssl http2;
        root $1;
    }
}
EOF
    } >"$conf/nginx.conf"
    /usr/sbin/nginx -p "$conf" -c "$conf/nginx.conf" -e "$conf/error.log" &
    nginx_pid=$!
    base_url="http://127.0.0.1:$port"
    tls_url="https://127.0.0.1:$tls_port"
    h2_url="https://127.0.0.1:$h2_port"
    for ((i = 0; i < 100; i++)); do
        if curl -s --noproxy '*' -o /dev/null "$base_url/" &&
            curl -s --noproxy '*' --cacert "$ca_file" -o /dev/null "$h2_url/"; then
            return 0
        fi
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
