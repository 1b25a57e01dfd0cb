#!/usr/bin/env bash
# A bounded load run on loopback: wrk against the version endpoint and a code package, served
# in the same run by nginx with the deployment configuration (deploy/nginx) and by the dev
# server (launcher-devserver), both from the built example release over HTTPS on 127.0.0.1.
# Prints requests per second and p99 latency for each, and the ratio of nginx to the dev server.
# nginx runs one worker per core, as deployed; the dev server its default thread pool, which
# also spans the cores. The two wrk threads can themselves bound the content figures: each
# answer is a whole code package, decrypted by wrk.
#
# tools/load.sh [SECONDS] [CONNECTIONS]   (default 5 s per run, 64 connections, 2 wrk threads)
# Needs a built default preset (./run build) and wrk; `./run load` does both.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-5}"
connections="${2:-64}"
threads=2
[[ "$seconds" =~ ^[1-9][0-9]?$ ]] || { echo "load.sh: SECONDS must be 1 to 99" >&2; exit 2; }
[[ "$connections" =~ ^[1-9][0-9]{0,3}$ ]] || { echo "load.sh: CONNECTIONS must be 1 to 9999" >&2; exit 2; }
build=build/default
release="$build/release"
[ -f "$release/version.json" ] || { echo "load.sh: no $release: run ./run build first" >&2; exit 2; }

tool=load.sh
# shellcheck source=tools/load-servers.sh
source tools/load-servers.sh
nginxPort="$(free_port)"
user=()
[ "$(id -u)" -eq 0 ] && user=(--user root)
deploy/nginx/configure --release "$release" --cert "$work/cert.pem" --key "$work/key.pem" \
  --prefix "$work/nginx" --listen "127.0.0.1:$nginxPort" --workers auto "${user[@]}" >/dev/null
/usr/sbin/nginx -p "$work/nginx/" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" -g 'daemon off;' &
pids+=($!)
"$build/bin/launcher-devserver" --release "$release" --port-file "$work/devserver.port" >/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/devserver.port" ] && break; sleep 0.1; done
devPort="$(cat "$work/devserver.port")"
wait_serving "$nginxPort"
wait_serving "$devPort"

cat >"$work/version.lua" <<'EOF'
wrk.method = "POST"
wrk.body = "buildType=2&gameVersion=1.0.5&isPre=0"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
EOF
package="/assemblies/asm_Game.Core_$(sed -n 's/.*"asmCore" *: *"\([0-9a-f]*\)".*/\1/p' "$release/version.json").bytes"

# Prints "RPS P99_MS NON2XX ERRORS" for one wrk run.
measure() {
  local url="$1" script="$2" out
  out="$(wrk -t"$threads" -c"$connections" -d"${seconds}s" --timeout 10s --latency ${script:+-s "$script"} "$url")"
  awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /Requests\/sec:/ { rps = $2 }
    /^ +99%/ { p99 = ms($2) }
    /Non-2xx or 3xx responses:/ { bad = $5 }
    /Socket errors:/ { errors = $4 + $6 + $8 + $10 }
    END { printf "%.0f %.2f %d %d\n", rps, p99, bad, errors }' <<<"$out"
}

echo "wrk -t$threads -c$connections -d${seconds}s on 127.0.0.1, $(nproc) cores, $(date -u +%Y-%m-%d)"
printf '%-10s %-11s %12s %10s %8s %8s\n' target server requests/s p99_ms non2xx errors
for target in version content; do
  if [ "$target" = version ]; then path=/prd/platform/version/getVersion script="$work/version.lua"
  else path="$package" script=""; fi
  read -r nRps nP99 nBad nErr < <(measure "https://127.0.0.1:$nginxPort$path" "$script")
  read -r dRps dP99 dBad dErr < <(measure "https://127.0.0.1:$devPort$path" "$script")
  printf '%-10s %-11s %12s %10s %8s %8s\n' "$target" nginx "$nRps" "$nP99" "$nBad" "$nErr"
  printf '%-10s %-11s %12s %10s %8s %8s\n' "$target" devserver "$dRps" "$dP99" "$dBad" "$dErr"
  awk -v t="$target" -v nr="$nRps" -v dr="$dRps" -v np="$nP99" -v dp="$dP99" 'BEGIN {
    printf "%-10s nginx/devserver: %.1fx the requests per second, %.2fx the p99 latency\n", t,
           (dr > 0 ? nr / dr : 0), (dp > 0 ? np / dp : 0) }'
done
