#!/usr/bin/env bash
# What a staged rollout costs the version endpoint on nginx: wrk against three nginx instances
# with the deployment configuration (deploy/nginx), started in the same run from the same built
# example modules, measured in interleaved rounds (A, B, C, A, B, C ...):
#   release    the built example release folder (version.json), as deployed before channels
#   channel    a deploy folder whose production channel has one stable release
#   rollout    the same deploy folder's channel with a candidate at 50% (the answer carries it)
# Prints each run's requests per second, then the medians and the ratios rollout/channel and
# channel/release.
#
# tools/rollout-load.sh [SECONDS] [ROUNDS]   (default 5 s per run, 3 rounds; 64 connections, 2 threads)
# Needs a built default preset (./run build), nginx with its JavaScript module, and wrk.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-5}"
rounds="${2:-3}"
[[ "$seconds" =~ ^[1-9][0-9]?$ ]] || { echo "rollout-load.sh: SECONDS must be 1 to 99" >&2; exit 2; }
[[ "$rounds" =~ ^[1-9]$ ]] || { echo "rollout-load.sh: ROUNDS must be 1 to 9" >&2; exit 2; }
build=build/default
release="$build/release"
images="$build/images"
[ -f "$release/version.json" ] || { echo "rollout-load.sh: no $release: run ./run build first" >&2; exit 2; }

tool=rollout-load.sh
# shellcheck source=tools/load-servers.sh
source tools/load-servers.sh
pack="$build/bin/launcher-pack"
modules=(--module "Game.Core=$images/Game.Core.so:$images/Game.Core.debug"
         --module "Game.Main=$images/Game.Main.so:$images/Game.Main.debug"
         --metadata "$build/app/data/metadata.bytes")
for name in channel rollout; do
  "$pack" release "${modules[@]}" --deploy "$work/$name" --channel production --server-version 1.0.5 >/dev/null
done
"$pack" release "${modules[@]}" --deploy "$work/rollout" --server-version 1.0.6 >/dev/null
"$pack" rollout production --deploy "$work/rollout" --candidate 2 --percent 50 >/dev/null

user=()
[ "$(id -u)" -eq 0 ] && user=(--user root)
declare -A port
for name in release channel rollout; do
  port[$name]="$(free_port)"
  if [ "$name" = release ]; then served=(--release "$release"); else served=(--deploy "$work/$name"); fi
  deploy/nginx/configure "${served[@]}" --cert "$work/cert.pem" --key "$work/key.pem" \
    --prefix "$work/nginx-$name" --listen "127.0.0.1:${port[$name]}" --workers auto "${user[@]}" >/dev/null
  /usr/sbin/nginx -p "$work/nginx-$name/" -c "$work/nginx-$name/nginx.conf" -e "$work/nginx-$name/error.log" \
    -g 'daemon off;' &
  pids+=($!)
done
for name in release channel rollout; do wait_serving "${port[$name]}"; done

cat >"$work/version.lua" <<'LUA'
wrk.method = "POST"
wrk.body = "buildType=2&gameVersion=1.0.5&isPre=0"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA

# Prints "RPS NON2XX" for one wrk run.
measure() {
  wrk -t2 -c64 -d"${seconds}s" --timeout 10s -s "$work/version.lua" \
    "https://127.0.0.1:$1/prd/platform/version/getVersion" |
    awk '/Requests\/sec:/ { rps = $2 } /Non-2xx or 3xx responses:/ { bad = $5 }
         END { printf "%.0f %d\n", rps, bad }'
}

echo "wrk -t2 -c64 -d${seconds}s, $rounds interleaved rounds, 127.0.0.1, $(nproc) cores, $(date -u +%Y-%m-%d)"
declare -A runs
for round in $(seq "$rounds"); do
  for name in release channel rollout; do
    read -r rps bad < <(measure "${port[$name]}")
    [ "$bad" = 0 ] || { echo "rollout-load.sh: $name answered $bad requests with an error status" >&2; exit 1; }
    printf 'round %d %-8s %10s requests/s\n' "$round" "$name" "$rps"
    runs[$name]+="$rps "
  done
done
median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
r="$(median "${runs[release]}")" c="$(median "${runs[channel]}")" o="$(median "${runs[rollout]}")"
awk -v r="$r" -v c="$c" -v o="$o" 'BEGIN {
  printf "median requests/s: release %.0f, channel %.0f, rollout %.0f\n", r, c, o
  printf "rollout / channel: %.3f (the rollout costs %.1f%%); channel / release: %.3f\n", o / c, 100 * (1 - o / c), c / r }'
