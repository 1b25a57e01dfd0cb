#!/usr/bin/env bash
# The figures behind `./run bench`: whole processes side by side, every figure from interleaved
# pairs (ours, baseline, ours, baseline ...) in one run on the same inputs, printed as the median
# with its quartiles and the median of the pairs' ratios. It makes its own releases, with
# Game.Core padded to 1, 16 and 64 MB of real shared-object bytes (a section the dynamic linker
# does not map, so the module still loads and runs), serves them with nginx in the deployment
# configuration (deploy/nginx) and, for a second set of cold rows, with launcher-devserver, and
# prints one table: figure, ours, baseline, ratio, goal. Every row is one function below; a row
# that cannot be measured here prints why instead of a figure. Nothing stands between the player
# and the server in a timed launch: the one relay (tools/bench/proxy.py) counts the bytes of an
# untimed launch.
#
#   BENCH_PAIRS   interleaved pairs per figure (default and least 21)
#   BENCH_SIZES   the padded sizes in MB of the launch rows (default "1 16 64")
#   BENCH_TINY=1  the shape only, for the bench's own test: 2 pairs, 1 MB packages; its figures
#                 mean nothing and the table says so
#   BENCH_BUILD   the build folder (default build/default)
# Work files go to BUILD/bench-run/ (BENCH_OUT).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BENCH_BUILD:-build/default}
BIN=$BUILD/bin
OUT=${BENCH_OUT:-$BUILD/bench-run}
BENCH_ORDER=${BENCH_ORDER:-}
if [ "${BENCH_TINY:-0}" = 1 ]; then
  PAIRS=2 SIZES=1 FILE_SIZES=1 COLD_SIZES="0 1"
else
  PAIRS=${BENCH_PAIRS:-21} SIZES=${BENCH_SIZES:-"1 16 64"} FILE_SIZES="1 16 128" COLD_SIZES="0 $SIZES"
  [ "$PAIRS" -ge 21 ] || { echo "bench.sh: BENCH_PAIRS must be 21 or more" >&2; exit 2; }
fi
TABLE=$OUT/table.txt
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
: > "$TABLE"

export PEAK_MEMORY=$BIN/peak_memory
# pair ROW_NAME ARGS...: the interleaved pairs of tools/bench/pairs.py; sets FIGURES to its line.
pair() {
  local name=$1
  shift
  FIGURES=$(python3 tools/bench/pairs.py "$PAIRS" ${BENCH_ORDER:+--order "$BENCH_ORDER.$name"} "$@")
}
field() { echo "$FIGURES" | cut -d' ' -f"$1"; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
quotient() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'; }
# "median ms (p25-p75)" of the side whose median is field $1.
timed() { printf '%s ms (%s-%s)' "$(ms "$(field "$1")")" "$(ms "$(field $(($1 + 1)))")" "$(ms "$(field $(($1 + 2)))")"; }
ratio() { awk -v m="$(field 7)" -v l="$(field 8)" -v h="$(field 9)" 'BEGIN { printf "%.2f (%.2f-%.2f)", m, l, h }'; }
# One line of the table: figure, ours, baseline, ratio, goal.
row() { printf '%s|%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" "$5" >> "$TABLE"; }
timed_row() { row "$1" "$(timed 1)" "$(timed 4)" "$(ratio)" "$2"; }
unmeasured() { row "$1" "-" "-" "not measured: $2" "-"; }

# ---- inputs -------------------------------------------------------------------------------------

APP_VERSION=$(python3 -c "import json; print(json.load(open('examples/app/resources/settings.json'))['app']['version'])")
FORM="buildType=2&gameVersion=$APP_VERSION&isPre=0"

# Real shared-object bytes, as many as asked for, from the system's libraries.
padding() {
  (
    set +o pipefail  # head ends the pipe early on purpose
    find /usr/lib/x86_64-linux-gnu /usr/lib -maxdepth 1 -name '*.so*' -type f -size +100k 2>/dev/null |
      sort | xargs cat 2>/dev/null | head -c "$1"
  )
}

# release SIZE: $OUT/release-SIZE with release/ (served) and app/ (its modules by name for the
# editor path), Game.Core padded to SIZE MB (0: the example as built), packed as the example's
# release is (examples/release: the high-compression encoder).
PACKING="--hc"
release() {
  local size=$1 dir=$OUT/release-$1
  [ "$(cat "$dir/ready" 2>/dev/null)" = "$PACKING" ] && return 0
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ "$size" -eq 0 ]; then
    cp "$BUILD/images/Game.Core.so" "$dir/Game.Core.so"
  else
    local core=$BUILD/images/Game.Core.so
    padding $((size * 1048576 - $(stat -c %s "$core"))) > "$dir/padding"
    objcopy --add-section .bench.padding="$dir/padding" "$core" "$dir/Game.Core.so"
    rm "$dir/padding"
  fi
  "$BIN/launcher-pack" release \
    --module "Game.Core=$dir/Game.Core.so:$BUILD/images/Game.Core.debug" \
    --module "Game.Main=$BUILD/images/Game.Main.so:$BUILD/images/Game.Main.debug" \
    --metadata "$BUILD/app/data/metadata.bytes" --server-version "$APP_VERSION" \
    --manifest example-manifest --url https://game.example --wss wss://game.example/ws $PACKING \
    -o "$dir/release" > /dev/null 2>&1
  cp -r "$BUILD/app" "$dir/app"
  cp "$dir/Game.Core.so" "$dir/app/modules/Game.Core.so"
  # launch_bench's raw dlopen takes the stripped modules from here.
  cp "$BUILD/images/Game.Main.so" "$dir/Game.Main.so"
  echo "$PACKING" > "$dir/ready"
}

# One identity for every server of the run: a self-signed certificate for 127.0.0.1.
CA=$OUT/ca.pem
[ -s "$CA" ] || openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$OUT/key.pem" -out "$CA" 2>/dev/null

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_serving() {
  for _ in $(seq 100); do
    curl -s -o /dev/null --cacert "$CA" "https://127.0.0.1:$1/" && return 0
    sleep 0.1
  done
  echo "bench.sh: nothing answers on port $1" >&2
  cat "$OUT"/nginx/error.log "$OUT"/devserver.log 2>/dev/null | tail -20 >&2
  exit 1
}

# serve KIND SIZE: nginx (deploy/nginx, two workers) or the dev server ("devserver") on the
# release, on 127.0.0.1; sets PORT, BASE, SERVER_PID and OVERRIDE (the player's settings for it).
# stop_serving ends it.
SERVER_PID=""
serve() {
  local kind=$1 release=$OUT/release-$2/release
  PORT=$(free_port)
  if [ "$kind" = nginx ]; then
    rm -rf "$OUT/nginx"
    local user=()
    [ "$(id -u)" -eq 0 ] && user=(--user root)
    deploy/nginx/configure --release "$release" --cert "$CA" --key "$OUT/key.pem" --prefix "$OUT/nginx" \
      --listen "127.0.0.1:$PORT" --workers 2 "${user[@]}" > /dev/null
    /usr/sbin/nginx -p "$OUT/nginx/" -c "$OUT/nginx/nginx.conf" -e "$OUT/nginx/error.log" -g 'daemon off;' &
  else
    "$BIN/launcher-devserver" --release "$release" --cert "$CA" --key "$OUT/key.pem" --port "$PORT" \
      > "$OUT/devserver.log" 2>&1 &
  fi
  SERVER_PID=$!
  wait_serving "$PORT"
  BASE="https://127.0.0.1:$PORT"
  OVERRIDE=$OUT/override.json
  cat > "$OVERRIDE" <<JSON
{"deployment": {"platformHost": "$BASE", "cdnServer": "$BASE", "logHost": "$BASE"},
 "web": {"caBundle": "$CA"}}
JSON
}
stop_serving() {
  [ -n "$SERVER_PID" ] || return 0
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}
RELAY_PID=""
trap 'stop_serving; [ -z "$RELAY_PID" ] || kill "$RELAY_PID" 2>/dev/null || true' EXIT

# The player as the device path runs it (no Java VM), and as the editor runs it.
PLAYER_FLAGS="--headless --exit-on-launch --linger-frames 0 --frames 20000"
device_player() { echo "$BIN/launcher --app $OUT/release-$1/app --sandbox $2 --platform android --settings-override $OVERRIDE $PLAYER_FLAGS"; }
editor_player() { echo "$BIN/launcher --app $OUT/release-$1/app --sandbox $2 --editor --settings-override $OVERRIDE $PLAYER_FLAGS"; }

digest_of() {
  python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" \
    "$OUT/release-$2/release/version.json" "$([ "$1" = Game.Core ] && echo asmCore || echo asmMain)"
}
package_path() { echo "/assemblies/asm_$1_$(digest_of "$1" "$2").bytes"; }
package_file() { echo "$OUT/release-$2/release/content$(package_path "$1" "$2")"; }

# ---- rows ---------------------------------------------------------------------------------------

WARM_EDITOR_PEAK_64=""
WARM_DEVICE_PEAK_64=""
WARM_PEAK_UNMEASURED="the 64 MB warm row did not run"

row_warm_launch_vs_editor() {
  local size=$1 goal
  case $size in 1) goal="≤ 1.0" ;; 16) goal="≤ 1.2" ;; 64) goal="≤ 1.9" ;; *) goal="-" ;; esac
  release "$size"
  serve nginx "$size"
  local sandbox=$OUT/sandbox-warm
  rm -rf "$sandbox" "$sandbox-editor"
  $(device_player "$size" "$sandbox") > /dev/null 2>&1  # fills the cache
  pair warm-$size --a "$(device_player "$size" "$sandbox")" --b "$(editor_player "$size" "$sandbox-editor")"
  timed_row "warm launch vs the editor path, $size MB" "$goal"
  if [ "$size" -eq 64 ]; then
    # The same launches again, untimed, each in a memory cgroup of its own.
    local cgroup
    cgroup=$(sh tools/bench/memory_cgroup.sh)
    if [ -n "$cgroup" ]; then
      PEAK_MEMORY_CGROUP=$cgroup pair peak-$size --a "$(device_player "$size" "$sandbox")" \
        --b "$(editor_player "$size" "$sandbox-editor")"
      WARM_DEVICE_PEAK_64=$(field 10)
      WARM_EDITOR_PEAK_64=$(field 11)
    else
      WARM_PEAK_UNMEASURED="no memory cgroup may be made here, and the resident set misses the memory file's pages"
    fi
  fi
  stop_serving
}

row_warm_package_steps_vs_lean() {
  local size=$1 line
  release "$size"
  line=$(LAUNCH_BENCH_RELEASE="$OUT/release-$size/release" LAUNCH_BENCH_IMAGES="$OUT/release-$size" \
    LAUNCH_BENCH_PAIRS="$PAIRS" "$BIN/launch_bench" 2>/dev/null | grep '^pairs ' || true)
  if [ -z "$line" ]; then
    unmeasured "warm package steps vs the lean path, $size MB" "launch_bench printed no pairs"
    return
  fi
  # "pairs A_MEDIAN A_P25 A_P75 B_MEDIAN B_P25 B_P75 RATIO RATIO_P25 RATIO_P75", in seconds
  FIGURES=${line#pairs }
  timed_row "warm package steps vs the lean path, $size MB" "≤ 1.05"
}

# cold_row KIND SIZE: a cold launch against cold_baseline, both against the same server.
cold_row() {
  local kind=$1 size=$2 goal
  case $size in 0 | 1) goal="≤ 1.5" ;; *) goal="≤ 1.2" ;; esac
  [ "$kind" = nginx ] || goal="-"
  release "$size"
  serve "$kind" "$size"
  local sandbox=$OUT/sandbox-cold baseline
  baseline="$BIN/cold_baseline $CA $BASE/prd/platform/version/getVersion $FORM"
  for module in Game.Core Game.Main; do
    baseline+=" $BASE$(package_path "$module" "$size") $(digest_of "$module" "$size")"
  done
  pair cold-$kind-$size --prepare-a "rm -rf $sandbox" --a "$(device_player "$size" "$sandbox")" --b "$baseline"
  stop_serving
  local server="nginx"
  [ "$kind" = nginx ] || server="the dev server"
  timed_row "cold launch vs one connection + MD5 + decode, $server, $size MB" "$goal"
}

row_unpack_vs_lz4() {
  local size=$1 work=$OUT/unpack-$1 goal
  case $size in 1) goal="≤ 1.3" ;; 16) goal="≤ 1.0" ;; 128) goal="≤ 0.8" ;; *) goal="-" ;; esac
  rm -rf "$work"
  mkdir -p "$work"
  padding $((size * 1048576)) > "$work/module.so"
  head -c 65536 "$BUILD/images/Game.Core.debug" > "$work/symbols.dbg"
  "$BIN/launcher-pack" code "$work/module.so" "$work/symbols.dbg" -o "$work/package.bytes" > /dev/null 2>&1
  "$BIN/launcher-pack" unpack "$work/package.bytes" -o "$work/unpacked.raw" > /dev/null
  lz4 -q -f "$work/unpacked.raw" "$work/unpacked.lz4"
  pair unpack-$size --a "$BIN/launcher-pack unpack $work/package.bytes -o $work/ours.raw" \
    --b "lz4 -d -q -f $work/unpacked.lz4 $work/theirs.raw"
  cmp -s "$work/ours.raw" "$work/theirs.raw" || { unmeasured "launcher-pack unpack vs lz4 -d, $size MB" "outputs differ"; return; }
  timed_row "launcher-pack unpack vs lz4 -d, $size MB" "$goal"
  row "  its peak RSS, $size MB" "$(mib "$(field 10)")" "$(mib "$(field 11)")" "$(quotient "$(field 10)" "$(field 11)")" "≤ 32 MiB"
  rm -rf "$work"
}

row_digest_vs_openssl() {
  local size=$1 file=$OUT/digest-$1.bin
  padding $((size * 1048576)) > "$file"
  [ "$("$BIN/file_digest" "$file")" = "$(openssl md5 -r "$file" | cut -d' ' -f1)" ] ||
    { unmeasured "read + MD5 of a file vs openssl md5, $size MB" "the digests differ"; return; }
  pair digest-$size --a "$BIN/file_digest $file" --b "openssl md5 $file"
  timed_row "read + MD5 of a file vs openssl md5, $size MB" "≤ 1.05"
  rm -f "$file"
}

row_process_start() {
  release 0
  # The first frame starts the version check: point it at a closed loopback port.
  local override=$OUT/override-start.json
  echo '{"deployment": {"platformHost": "https://127.0.0.1:9", "cdnServer": "https://127.0.0.1:9", "logHost": "https://127.0.0.1:9"}}' \
    > "$override"
  # To the first frame: the player's start-up on the device path, its one headless frame.
  pair start --a "$BIN/launcher --app $OUT/release-0/app --sandbox $OUT/sandbox-start --platform android --settings-override $override --headless --frames 1" \
    --b "$BIN/startup_baseline"
  timed_row "process start to first frame vs a minimal program" "≤ 1.25"
}

row_peak_memory_above_editor() {
  if [ -z "$WARM_DEVICE_PEAK_64" ]; then
    unmeasured "peak memory above the editor path, warm 64 MB" "$WARM_PEAK_UNMEASURED"
    return
  fi
  local unpacked_kib above allowed
  unpacked_kib=$(($(stat -c %s "$OUT/release-64/Game.Core.so") / 1024))
  above=$((WARM_DEVICE_PEAK_64 - WARM_EDITOR_PEAK_64))
  allowed=$((unpacked_kib + 16384))
  row "peak memory above the editor path, warm 64 MB (memory cgroup; baseline: unpacked + 16 MiB)" "$(mib "$above")" \
    "$(mib "$allowed")" "$(quotient "$above" "$allowed")" "≤ 1.00"
}

# Untimed: one cold launch of the example through a counting relay in front of nginx.
row_cold_launch_on_the_wire() {
  release 0
  serve nginx 0
  local counts=$OUT/counts sandbox=$OUT/sandbox-wire
  rm -f "$OUT/relay-port"
  python3 tools/bench/proxy.py "$PORT" "$OUT/relay-port" "$counts" &
  RELAY_PID=$!
  for _ in $(seq 200); do [ -s "$OUT/relay-port" ] && break; sleep 0.05; done
  BASE="https://127.0.0.1:$(cat "$OUT/relay-port")"
  cat > "$OVERRIDE" <<JSON
{"deployment": {"platformHost": "$BASE", "cdnServer": "$BASE", "logHost": "$BASE"},
 "web": {"caBundle": "$CA"}}
JSON
  rm -rf "$sandbox"
  $(device_player 0 "$sandbox") > /dev/null 2>&1
  # The relay counts a connection once it is closed; the player has ended, so all are.
  sleep 0.5
  local connections up down
  read -r connections up down < "$counts"
  kill "$RELAY_PID" 2>/dev/null || true
  wait "$RELAY_PID" 2>/dev/null || true
  RELAY_PID=""
  stop_serving
  row "TLS handshakes in a cold launch of the example (baseline: hosts)" "$connections" "1" \
    "$(quotient "$connections" 1)" "≤ 1.00"
  row "bytes on the wire, cold launch of the example" "$((up + down)) B" "-" "-" "≤ 800000 B"
}

# ---- the run ------------------------------------------------------------------------------------

for size in $SIZES; do row_warm_launch_vs_editor "$size"; done
row_warm_package_steps_vs_lean "${SIZES##* }"
for size in $COLD_SIZES; do cold_row nginx "$size"; done
for size in $COLD_SIZES; do cold_row devserver "$size"; done
for size in $FILE_SIZES; do row_unpack_vs_lz4 "$size"; done
for size in $FILE_SIZES; do row_digest_vs_openssl "$size"; done
row_process_start
row_peak_memory_above_editor
row_cold_launch_on_the_wire

echo
[ "${BENCH_TINY:-0}" = 1 ] && echo "TINY MODE: the table's shape only, its figures mean nothing"
echo "$PAIRS interleaved pairs per figure: median (quartiles); ratio: median of the pairs' ratios"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$TABLE" <<'PY'
import sys
rows = [line.rstrip("\n").split("|") for line in open(sys.argv[1]) if line.strip()]
header = ["figure", "ours", "baseline", "ratio", "goal"]
widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
def show(r):
    print("| " + " | ".join(r[i].ljust(widths[i]) for i in range(len(header))) + " |")
show(header)
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    show(r)
PY
