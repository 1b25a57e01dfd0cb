#!/usr/bin/env bash
# The figures behind `./run bench`: whole processes side by side in one run, each figure the
# median of several runs, each baseline measured in the same run on the same inputs. It makes its
# own releases, with Game.Core padded to 1, 16 and 64 MB of real shared-object bytes (a section
# the dynamic linker does not map, so the module still loads and runs), and prints one table:
# figure, ours, baseline, ratio. Every row is one function below; a row that cannot be measured
# here prints why instead of a figure.
#
#   BENCH_RUNS    samples per figure (default 11)
#   BENCH_SIZES   the padded sizes in MB (default "1 16 64")
# Work files go to build/default/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build/default
BIN=$BUILD/bin
OUT=$BUILD/bench
RUNS=${BENCH_RUNS:-11}
SIZES=${BENCH_SIZES:-"1 16 64"}
TABLE=$OUT/table.txt
mkdir -p "$OUT"
: > "$TABLE"

export PEAK_MEMORY=$BIN/peak_memory
measure() { python3 tools/bench/measure.py "$RUNS" --quiet "$@"; }
seconds() { echo "$1" | cut -d' ' -f1; }
peak_kib() { echo "$1" | cut -d' ' -f2; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
quotient() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }'; }
# One line of the table: figure, ours, baseline, ratio.
row() { printf '%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" >> "$TABLE"; }
unmeasured() { row "$1" "-" "-" "not measured: $2"; }

# ---- inputs -------------------------------------------------------------------------------------

APP_VERSION=$(python3 -c "import json; print(json.load(open('examples/app/resources/settings.json'))['app']['version'])")

# Real shared-object bytes, as many as asked for, from the system's libraries.
padding() {
  (
    set +o pipefail  # head ends the pipe early on purpose
    find /usr/lib/x86_64-linux-gnu /usr/lib -maxdepth 1 -name '*.so*' -type f -size +100k 2>/dev/null |
      sort | xargs cat 2>/dev/null | head -c "$1"
  )
}

# release SIZE: $OUT/release-SIZE with release/ (served) and app/ (its modules by name for the
# editor path), Game.Core padded to SIZE MB (0: the example as built).
release() {
  local size=$1 dir=$OUT/release-$1
  [ -f "$dir/ready" ] && return 0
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
    --manifest example-manifest --url https://game.example --wss wss://game.example/ws \
    -o "$dir/release" > /dev/null 2>&1
  cp -r "$BUILD/app" "$dir/app"
  cp "$dir/Game.Core.so" "$dir/app/modules/Game.Core.so"
  # launch_bench's raw dlopen takes the stripped modules from here.
  cp "$BUILD/images/Game.Main.so" "$dir/Game.Main.so"
  touch "$dir/ready"
}

# serve SIZE: the dev server on the release, behind a counting relay; sets BASE, SERVER_PID,
# PROXY_PID, OVERRIDE and COUNTS. stop_serving ends both.
serve() {
  local dir=$OUT/release-$1
  rm -f "$OUT/port" "$OUT/proxy-port"
  "$BIN/launcher-devserver" --release "$dir/release" --ca-out "$OUT/ca.pem" --port-file "$OUT/port" \
    > "$OUT/devserver.log" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 200); do [ -s "$OUT/port" ] && break; sleep 0.05; done
  [ -s "$OUT/port" ] || { echo "the dev server did not start" >&2; cat "$OUT/devserver.log" >&2; exit 1; }
  COUNTS=$OUT/counts
  python3 tools/bench/proxy.py "$(cat "$OUT/port")" "$OUT/proxy-port" "$COUNTS" &
  PROXY_PID=$!
  for _ in $(seq 200); do [ -s "$OUT/proxy-port" ] && break; sleep 0.05; done
  [ -s "$OUT/proxy-port" ] || { echo "the relay did not start" >&2; exit 1; }
  BASE="https://127.0.0.1:$(cat "$OUT/proxy-port")"
  OVERRIDE=$OUT/override.json
  cat > "$OVERRIDE" <<JSON
{"deployment": {"platformHost": "$BASE", "cdnServer": "$BASE", "logHost": "$BASE"},
 "web": {"caBundle": "$(pwd)/$OUT/ca.pem"}}
JSON
}
SERVER_PID=""
PROXY_PID=""
stop_serving() {
  for pid in $PROXY_PID $SERVER_PID; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  SERVER_PID=""
  PROXY_PID=""
}
trap stop_serving EXIT

# The player as the device path runs it (no Java VM), and as the editor runs it.
PLAYER_FLAGS=(--headless --exit-on-launch --linger-frames 0 --frames 20000)
device_player() { echo "$BIN/launcher --app $OUT/release-$1/app --sandbox $2 --platform android --settings-override $OVERRIDE ${PLAYER_FLAGS[*]}"; }
editor_player() { echo "$BIN/launcher --app $OUT/release-$1/app --sandbox $2 --editor --settings-override $OVERRIDE ${PLAYER_FLAGS[*]}"; }

package_file() {
  local module=$1 size=$2
  local digest
  digest=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" \
    "$OUT/release-$size/release/version.json" "$([ "$module" = Game.Core ] && echo asmCore || echo asmMain)")
  echo "$OUT/release-$size/release/content/assemblies/asm_${module}_${digest}.bytes"
}

# ---- rows ---------------------------------------------------------------------------------------

WARM_EDITOR_RSS_64=""
WARM_DEVICE_RSS_64=""

row_warm_launch_vs_editor() {
  local size=$1
  release "$size"
  serve "$size"
  local sandbox=$OUT/sandbox-warm
  rm -rf "$sandbox" "$sandbox-editor"
  $(device_player "$size" "$sandbox") > /dev/null 2>&1  # fills the cache
  local ours base
  ours=$(measure -- $(device_player "$size" "$sandbox"))
  base=$(measure -- $(editor_player "$size" "$sandbox-editor"))
  stop_serving
  row "warm launch vs the editor path, $size MB" "$(ms "$(seconds "$ours")")" "$(ms "$(seconds "$base")")" \
    "$(quotient "$(seconds "$ours")" "$(seconds "$base")")"
  if [ "$size" -eq 64 ]; then
    WARM_DEVICE_RSS_64=$(peak_kib "$ours")
    WARM_EDITOR_RSS_64=$(peak_kib "$base")
  fi
}

row_warm_package_steps_vs_lean() {
  local size=$1
  release "$size"
  local line
  line=$(LAUNCH_BENCH_RELEASE="$OUT/release-$size/release" LAUNCH_BENCH_IMAGES="$OUT/release-$size" \
    "$BIN/launch_bench" 2>/dev/null | grep '^ratio warm package steps' || true)
  if [ -z "$line" ]; then
    unmeasured "warm package steps vs the lean path, $size MB" "launch_bench printed no ratio"
    return
  fi
  # "ratio warm package steps: <ours> us / <lean> us = <ratio>"
  read -r ours base ratio <<< "$(echo "$line" | awk -F'[:/=]' '{ gsub(/ us/, ""); print $2, $3, $4 }')"
  row "warm package steps vs the lean path, $size MB" "$(ms "$(awk -v u="$ours" 'BEGIN{print u/1e6}')")" \
    "$(ms "$(awk -v u="$base" 'BEGIN{print u/1e6}')")" "$ratio"
}

row_cold_launch_vs_curl_and_lz4() {
  local size=$1
  release "$size"
  # The baseline's unpacking: the same unpacked packages as LZ4 frames, for lz4 -d.
  local frames=$OUT/frames-$size
  rm -rf "$frames"
  mkdir -p "$frames"
  for module in Game.Core Game.Main; do
    "$BIN/launcher-pack" unpack "$(package_file "$module" "$size")" -o "$frames/$module.raw" > /dev/null
    lz4 -q -f "$frames/$module.raw" "$frames/$module.lz4"
    rm "$frames/$module.raw"
  done
  serve "$size"
  local sandbox=$OUT/sandbox-cold
  local ours base core main
  ours=$(measure --prepare "rm -rf $sandbox" -- $(device_player "$size" "$sandbox"))
  core=$(basename "$(package_file Game.Core "$size")")
  main=$(basename "$(package_file Game.Main "$size")")
  cat > "$frames/baseline.sh" <<SH
set -e
curl -s --cacert $OUT/ca.pem -o /dev/null -d 'platform=android&version=$APP_VERSION' $BASE/prd/platform/version/getVersion
curl -s --cacert $OUT/ca.pem -o $frames/core.bytes $BASE/assemblies/$core
curl -s --cacert $OUT/ca.pem -o $frames/main.bytes $BASE/assemblies/$main
lz4 -d -q -f $frames/Game.Core.lz4 $frames/Game.Core.out
lz4 -d -q -f $frames/Game.Main.lz4 $frames/Game.Main.out
SH
  base=$(measure -- sh "$frames/baseline.sh")
  stop_serving
  row "cold launch vs curl + lz4 -d, $size MB" "$(ms "$(seconds "$ours")")" "$(ms "$(seconds "$base")")" \
    "$(quotient "$(seconds "$ours")" "$(seconds "$base")")"
}

row_unpack_vs_lz4() {
  local size=$1 work=$OUT/unpack-$1
  rm -rf "$work"
  mkdir -p "$work"
  padding $((size * 1048576)) > "$work/module.so"
  head -c 65536 "$BUILD/images/Game.Core.debug" > "$work/symbols.dbg"
  "$BIN/launcher-pack" code "$work/module.so" "$work/symbols.dbg" -o "$work/package.bytes" > /dev/null 2>&1
  "$BIN/launcher-pack" unpack "$work/package.bytes" -o "$work/unpacked.raw" > /dev/null
  lz4 -q -f "$work/unpacked.raw" "$work/unpacked.lz4"
  local ours base
  ours=$(measure -- "$BIN/launcher-pack" unpack "$work/package.bytes" -o "$work/ours.raw")
  base=$(measure -- lz4 -d -q -f "$work/unpacked.lz4" "$work/theirs.raw")
  cmp -s "$work/ours.raw" "$work/theirs.raw" || { unmeasured "launcher-pack unpack vs lz4 -d, $size MB" "outputs differ"; return; }
  row "launcher-pack unpack vs lz4 -d, $size MB" "$(ms "$(seconds "$ours")")" "$(ms "$(seconds "$base")")" \
    "$(quotient "$(seconds "$ours")" "$(seconds "$base")")"
  row "  its peak RSS, $size MB (goal ≤ 32 MiB)" "$(mib "$(peak_kib "$ours")")" "$(mib "$(peak_kib "$base")")" \
    "$(quotient "$(peak_kib "$ours")" "$(peak_kib "$base")")"
  rm -rf "$work"
}

row_digest_vs_openssl() {
  local size=$1 file=$OUT/digest-$1.bin
  padding $((size * 1048576)) > "$file"
  [ "$("$BIN/file_digest" "$file")" = "$(openssl md5 -r "$file" | cut -d' ' -f1)" ] ||
    { unmeasured "read + MD5 of a file vs openssl md5, $size MB" "the digests differ"; return; }
  local ours base
  ours=$(measure -- "$BIN/file_digest" "$file")
  base=$(measure -- openssl md5 "$file")
  row "read + MD5 of a file vs openssl md5, $size MB" "$(ms "$(seconds "$ours")")" "$(ms "$(seconds "$base")")" \
    "$(quotient "$(seconds "$ours")" "$(seconds "$base")")"
  rm -f "$file"
}

row_process_start() {
  release 0
  local ours base
  # To the first frame: the player's start-up, its one headless frame, and nothing of a launch.
  ours=$(measure -- "$BIN/launcher" --app "$OUT/release-0/app" --sandbox "$OUT/sandbox-start" --editor \
    --headless --frames 1)
  base=$(measure -- "$BIN/startup_baseline")
  row "process start to first frame vs a minimal program" "$(ms "$(seconds "$ours")")" \
    "$(ms "$(seconds "$base")")" "$(quotient "$(seconds "$ours")" "$(seconds "$base")")"
}

row_peak_rss_above_editor() {
  if [ -z "$WARM_DEVICE_RSS_64" ]; then
    unmeasured "peak RSS above the editor path, warm 64 MB" "the 64 MB warm row did not run"
    return
  fi
  local unpacked_kib above goal
  unpacked_kib=$(( $(stat -c %s "$OUT/release-64/Game.Core.so") / 1024 ))
  above=$((WARM_DEVICE_RSS_64 - WARM_EDITOR_RSS_64))
  goal=$((unpacked_kib + 16384))
  row "peak RSS above the editor path, warm 64 MB (baseline: unpacked + 16 MiB)" "$(mib "$above")" \
    "$(mib "$goal")" "$(quotient "$above" "$goal")"
}

row_cold_launch_on_the_wire() {
  release 0
  serve 0
  local sandbox=$OUT/sandbox-wire
  rm -rf "$sandbox"
  $(device_player 0 "$sandbox") > /dev/null 2>&1
  # The relay counts a connection once it is closed; the player has ended, so all are.
  sleep 0.5
  local connections up down
  read -r connections up down < "$COUNTS"
  stop_serving
  row "TLS handshakes in a cold launch of the example (baseline: hosts)" "$connections" "1" \
    "$(quotient "$connections" 1)"
  row "bytes on the wire, cold launch of the example (baseline: the goal)" \
    "$(awk -v b=$((up + down)) 'BEGIN { printf "%.2f MB", b / 1e6 }')" "0.80 MB" \
    "$(quotient $((up + down)) 800000)"
}

# ---- the run ------------------------------------------------------------------------------------

for size in $SIZES; do row_warm_launch_vs_editor "$size"; done
row_warm_package_steps_vs_lean 64
for size in 0 $SIZES; do row_cold_launch_vs_curl_and_lz4 "$size"; done
for size in 1 16 128; do row_unpack_vs_lz4 "$size"; done
for size in 1 16 128; do row_digest_vs_openssl "$size"; done
row_process_start
row_peak_rss_above_editor
row_cold_launch_on_the_wire

echo
echo "medians of $RUNS runs, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores"
python3 - "$TABLE" <<'PY'
import sys
rows = [line.rstrip("\n").split("|") for line in open(sys.argv[1]) if line.strip()]
header = ["figure", "ours", "baseline", "ratio"]
widths = [max(len(r[i]) for r in rows + [header]) for i in range(4)]
def show(r):
    print("| " + " | ".join(r[i].ljust(widths[i]) for i in range(4)) + " |")
show(header)
print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
for r in rows:
    show(r)
PY
