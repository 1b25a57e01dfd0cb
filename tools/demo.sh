#!/usr/bin/env bash
# The demo behind `./run demo`: serves the example release over HTTPS on loopback with the dev
# server and launches the example app in the desktop player, then launches it again.
#
#   ./run demo                                   a clean launch
#   ./run demo --fault refuse:5@/prd/platform/version/getVersion
#                                                the version service refuses five times: watch
#                                                the retry ladder (the player presses retry)
#   ./run demo --fault refuse:12@/prd/platform/version/getVersion
#                                                every version check of the first process is
#                                                refused: the ladder ends in a restart (exit 137)
#                                                and the next process launches the game
# Arguments are passed to launcher-devserver. Output goes to build/default/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build/default
OUT=$BUILD/demo
mkdir -p "$OUT"
rm -rf "$OUT/release" "$OUT/port" "$OUT/journal.txt"

mkdir -p "$OUT/release/content"
cat > "$OUT/release/version.json" <<'JSON'
{"retcode":0,"platform":3,"serverVersion":"1.0.5","resVersion":12,"isAuditing":0,"isPre":0,
 "manifest":"demo-manifest","asmCore":"","asmMain":"","asmMetas":"","url":"https://game.example",
 "wss":"wss://game.example/ws"}
JSON

"$BUILD/bin/launcher-devserver" --release "$OUT/release" --ca-out "$OUT/ca.pem" --port-file "$OUT/port" "$@" \
  > "$OUT/devserver.log" 2>&1 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$OUT/port" ] && break; sleep 0.05; done
[ -s "$OUT/port" ] || { cat "$OUT/devserver.log"; echo "the dev server did not start" >&2; exit 1; }
BASE="https://127.0.0.1:$(cat "$OUT/port")"
cat > "$OUT/override.json" <<JSON
{"deployment": {"platformHost": "$BASE", "cdnServer": "$BASE", "logHost": "$BASE"},
 "web": {"caBundle": "$(pwd)/$OUT/ca.pem"}}
JSON

# The player runs with the app's Java side, so the sample SDK answers the game. A restart ends the
# process with 137, as Android kills it; Android then starts the launch activity in a new process,
# and so does this loop (a few times at most).
run_player() {
  local status
  for _ in 1 2 3; do
    status=0
    "$BUILD/bin/launcher" --app "$BUILD/app" --sandbox "$OUT/sandbox" --editor --headless \
      --settings-override "$OUT/override.json" --exit-on-launch --frames 20000 \
      --press-retry-after 2 --screenshot "$OUT/$1.png" --screenshot-frame 10 \
      --java-class-path "$BUILD/java/launcher-java.jar" --java-option "-Dstandin.journal=$OUT/journal.txt" \
      "${@:2}" || status=$?
    [ "$status" -eq 137 ] || return "$status"
    echo "== the app restarted itself (exit 137); starting its launch activity again, as Android would"
  done
  return "$status"
}

echo "== launch (editor path) against the dev server at $BASE"
run_player launch-screen
echo "== dev server saw:"
cat "$OUT/devserver.log"
echo "== the Android stand-ins and the sample SDK were asked:"
cat "$OUT/journal.txt" 2>/dev/null || echo "(nothing)"
echo "== screenshot of the launch screen: $OUT/launch-screen.png"
