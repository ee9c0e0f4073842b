#!/usr/bin/env bash
# Downloads served by a local nginx, the launcher's verified download against
# curl fetching the same addresses into the same kind of folder while the same
# bytes are hashed and compared with the list, over plain HTTP, over TLS with
# HTTP/1.1 and over TLS with HTTP/2 (rows -tls and -h2; an authority made for
# the run, which both sides trust the same way, curl with --cacert, the
# launcher through SSL_CERT_FILE, both verifying peer and name):
#   large: one 1 GiB file, against `curl | tee FILE | sha256sum` (and with
#          `openssl dgst -sha256` in sha256sum's place). Also printed: bare
#          curl, and the one-core hashing limit (1 GiB at openssl's SHA-256
#          rate on one core: a file's bytes are hashed in order as they come,
#          so one core hashes them all). The ratio is against the slower of
#          these two, which sets the pace.
#   small: 2,000 files of 4 KiB, against one curl invocation fetching them all
#          (reusing its connections), then `sha256sum -c` over the files in
#          parallel parts of the size the other benchmarks choose; bare curl is
#          printed too.
# Each time is the best of $VELMOR_BENCH_RUNS runs (default 3), each side alike.
# The goals are the same on every transport.
set -euo pipefail
# shellcheck source=bench/gamefiles_common.sh
source "$(dirname "$0")/gamefiles_common.sh"

# timed COMMAND...: the wall seconds of COMMAND, or "failed" when it fails (a
# reference that fetched or verified wrongly has no time).
timed() {
  local s e
  s=$(date +%s.%N)
  if ! "$@" >/dev/null 2>&1; then echo failed; return; fi
  e=$(date +%s.%N)
  awk -v a="$s" -v b="$e" 'BEGIN {printf "%.4f", b - a}'
}
least() { awk -v a="$1" -v t="$2" 'BEGIN {print (a == "" || t < a) ? t : a}'; }
rate() { awk -v b="$1" -v s="$2" 'BEGIN {printf "%.0f", b / s / 1e6}'; }

# The expected sums of a served tree as `sha256sum -c` reads them, from the
# list make_tree.py wrote: sums.NAME, and for the small files its parts.
expected_sums() {
  python3 -c 'import json, sys
for f in json.load(open(sys.argv[1]))["files"]: print(f["hash"] + "  " + f["path"])' "$work/$1.json" >"$work/sums.$1"
}

# curl | tee | HASHER for each file of the large tree, each sum compared.
fetch_piped() {
  local hash rel got
  while read -r hash rel; do
    got=$(curl -s --fail --noproxy '*' "${curl_trust[@]}" "$site_url/large/$rel" | tee "$work/curl/$rel" | "$@" |
      cut -c1-64)
    [ "$got" = "$hash" ] || return 1
  done <"$work/sums.large"
}
fetch_piped_sha256sum() { fetch_piped sha256sum; }
fetch_piped_openssl() { fetch_piped openssl dgst -sha256 -r; }
# One curl invocation for every small file, then sha256sum -c in parallel.
fetch_then_check() {
  curl -s --fail --noproxy '*' "${curl_trust[@]}" --create-dirs -K "$work/curl.cfg" &&
    (cd "$work/curl" && printf '%s\n' "$work"/parts.small.* | xargs -P"$cores" -n 1 sha256sum -c --quiet)
}

# fresh: empty folders for both sides (the reference's with the large
# file's folders made, since tee does not make them).
fresh() {
  rm -rf "$work/game" "$work/curl"
  mkdir -p "$work/curl"
  if [ "$1" = large ]; then
    while read -r _ rel; do mkdir -p "$work/curl/$(dirname "$rel")"; done <"$work/sums.large"
  fi
}

# run NAME REFERENCE...: best of $runs for ours, bare curl and each verifying
# reference; sets $ours $bare $bytes and refs[i].
run() {
  local name=$1 out o c b i k t
  shift
  ours="" bare="" refs=()
  for ((i = 0; i < runs; i++)); do
    fresh "$name"
    out=$("${site_env[@]}" "$bench" download "$work/serve/$name" "$site_url/$name" "$work/game" "$work/curl")
    read -r o c b < <(echo "$out" | awk '{print $2, $4, $6}')
    ours=$(least "$ours" "$o") bare=$(least "$bare" "$c") bytes=$b
    k=0
    for ref in "$@"; do
      fresh "$name"
      t=$(timed "$ref")
      if [ "$t" = failed ]; then
        echo "$name: $ref fetched or verified wrongly" >&2
        exit 1
      fi
      refs[k]=$(least "${refs[k]:-}" "$t")
      k=$((k + 1))
    done
  done
}

echo "load average: $(load_average), $cores cores, best of $runs runs"
hash_engines
echo "generating files in $work"
python3 "$root/bench/make_tree.py" "$work/serve/large" "$work/large.json" 1 1073741824
python3 "$root/bench/make_tree.py" "$work/serve/small" "$work/small.json" 2000 4096
expected_sums large
expected_sums small
choose_batch "$work/serve/small"
split -l "$batch" "$work/sums.small" "$work/parts.small."
parts=$(find "$work" -maxdepth 1 -name 'parts.small.*' | wc -l)
serve_with_nginx "$work/serve"

# measure SUFFIX URL [CA_FILE]: both rows of one site, trusting CA_FILE over
# TLS; appends them to $rows.
rows=()
measure() {
  local suffix=$1 large small
  site_url=$2
  if [ $# -gt 2 ]; then
    curl_trust=(--cacert "$3") site_env=(env SSL_CERT_FILE="$3")
  else
    curl_trust=() site_env=(env -u SSL_CERT_FILE)
  fi
  echo "== $site_url${suffix:+ ($suffix)}"
  run large fetch_piped_sha256sum fetch_piped_openssl
  limit=$(awk -v b="$bytes" -v r="$openssl_rate" 'BEGIN {printf "%.4f", b / r}')
  pace=$(awk -v c="$bare" -v l="$limit" 'BEGIN {print (c > l) ? c : l}')
  pacer=$(awk -v c="$bare" -v l="$limit" 'BEGIN {print (c > l) ? "bare curl" : "hashing on one core"}')
  echo "large: ours ${ours}s ($(rate "$bytes" "$ours") MB/s, verified)"
  echo "  bare curl ${bare}s ($(rate "$bytes" "$bare") MB/s), one-core hashing limit ${limit}s ($(mb_per_s "$openssl_rate") MB/s): $pacer sets the pace"
  echo "  curl | tee | sha256sum ${refs[0]}s, ratio $(ratio "$ours" "${refs[0]}"); curl | tee | openssl dgst ${refs[1]}s, ratio $(ratio "$ours" "${refs[1]}")"
  large=$(ratio "$ours" "$pace")

  run small fetch_then_check
  echo "small: ours ${ours}s, bare curl ${bare}s (ratio $(ratio "$ours" "$bare")), curl then $parts parallel sha256sum -c ${refs[0]}s"
  small=$(ratio "$ours" "${refs[0]}")
  rows+=("download-large$suffix: ratio $large (goal 1.1)" "download$suffix: ratio $small (goal 1.0)")
}

measure "" "$base_url"
measure -tls "$tls_url" "$ca_file"
measure -h2 "$h2_url" "$ca_file"

echo "load average: $(load_average)"
printf '%s\n' "${rows[@]}"
