#!/usr/bin/env bash
# The demo behind `./run demo`: serves the example release (packed by the build into
# build/default/release) over HTTPS on loopback with the dev server, and launches the example app
# in the desktop player as an Android device would: version check, metadata supplement, both
# code packages fetched, verified, cached, unpacked and loaded, the game's entry called. Then it
# launches again on the same sandbox: every package is a cache hit.
#
#   ./run demo                                   a cold and a warm launch
#   ./run demo --fault refuse:5@/prd/platform/version/getVersion
#                                                the version service refuses five times: watch
#                                                the retry ladder (the player presses retry)
#   ./run demo --fault refuse:12@/prd/platform/version/getVersion
#                                                every version check of the first process is
#                                                refused: the ladder ends in a restart (exit 137)
#                                                and the next process launches the game
#   ./run demo --signed                          a signed release: a fresh demo key, the release
#                                                packed again with a signed statement, the app
#                                                pinning the key; the launch checks the statement
#   ./run demo --help                            this text
# Further arguments are passed to launcher-devserver. Output goes to build/default/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

# The build targets the demo runs: the player, the dev server, the packed example release (with
# the app folder it is packed for) and the app's Java side. ./run demo builds these alone.
TARGETS=(launcher launcher-devserver launcher-pack example.release launcher.java)

case "${1:-}" in
  -h|--help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  --targets)
    echo "${TARGETS[@]}"
    exit 0
    ;;
esac
BUILD=build/default
OUT=$BUILD/demo
mkdir -p "$OUT"
rm -rf "$OUT/port" "$OUT/journal.txt" "$OUT/sandbox" "$OUT/reports.log" "$OUT/health.sqlite"*

RELEASE="$BUILD/release"
SIGNING=""
if [ "${1:-}" = "--signed" ]; then
  shift
  # A demo key only: made anew for each run, kept beside the demo's output (mode 0600).
  rm -rf "$OUT/signing.key" "$OUT/signed-release"
  PUBLIC_KEY=$("$BUILD/bin/launcher-pack" keygen -o "$OUT/signing.key")
  APP_ID=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["app"]["identifier"])' \
    "$BUILD/app/resources/settings.json")
  APP_VERSION=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["app"]["version"])' \
    "$BUILD/app/resources/settings.json")
  "$BUILD/bin/launcher-pack" release \
    --module "Game.Core=$BUILD/images/Game.Core.so:$BUILD/images/Game.Core.debug" \
    --module "Game.Main=$BUILD/images/Game.Main.so:$BUILD/images/Game.Main.debug" \
    --metadata "$BUILD/app/data/metadata.bytes" --server-version "$APP_VERSION" --manifest example-manifest \
    --url https://game.example --wss wss://game.example/ws \
    --sign "$OUT/signing.key" --counter 1 --expires 1d --app "$APP_ID" --app-platform android \
    -o "$OUT/signed-release"
  RELEASE="$OUT/signed-release"
  SIGNING=", \"releaseSigning\": {\"publicKeys\": [\"$PUBLIC_KEY\"]}"
  echo "== signed release in $RELEASE; the app pins $PUBLIC_KEY"
fi

"$BUILD/bin/launcher-devserver" --release "$RELEASE" --ca-out "$OUT/ca.pem" --port-file "$OUT/port" \
  --reports-log "$OUT/reports.log" "$@" \
  > "$OUT/devserver.log" 2>&1 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$OUT/port" ] && break; sleep 0.05; done
[ -s "$OUT/port" ] || { cat "$OUT/devserver.log"; echo "the dev server did not start" >&2; exit 1; }
BASE="https://127.0.0.1:$(cat "$OUT/port")"
# The demo turns the outcome reports on (the app's own settings keep them off): each launch reports
# how it went, and launcher-pack health summarises them below.
cat > "$OUT/override.json" <<JSON
{"deployment": {"platformHost": "$BASE", "cdnServer": "$BASE", "logHost": "$BASE"},
 "web": {"caBundle": "$(pwd)/$OUT/ca.pem"}, "outcomeReports": {"enabled": true}$SIGNING}
JSON

# The player runs with the app's Java side, so the sample SDK answers the game. A restart ends the
# process with 137, as Android kills it; Android then starts the launch activity in a new process,
# and so does this loop (a few times at most).
run_player() {
  local status
  for _ in 1 2 3; do
    status=0
    "$BUILD/bin/launcher" --app "$BUILD/app" --sandbox "$OUT/sandbox" --platform android --headless \
      --settings-override "$OUT/override.json" --exit-on-launch --frames 20000 \
      --press-retry-after 2 --screenshot "$OUT/$1.png" --screenshot-frame 10 \
      --java-class-path "$BUILD/java/launcher-java.jar" --java-option "-Dstandin.journal=$OUT/journal.txt" \
      "${@:2}" || status=$?
    [ "$status" -eq 137 ] || return "$status"
    echo "== the app restarted itself (exit 137); starting its launch activity again, as Android would"
  done
  return "$status"
}

echo "== first launch on a new device, against the dev server at $BASE"
run_player launch-screen
echo "== second launch on the same device: the packages come from the cache"
run_player launch-screen-warm
echo "== dev server saw:"
cat "$OUT/devserver.log"
echo "== the Android stand-ins and the sample SDK were asked:"
cat "$OUT/journal.txt" 2>/dev/null || echo "(nothing)"
echo "== release health from the outcome reports (launcher-pack health):"
"$BUILD/bin/launcher-pack" health ingest "$OUT/reports.log" --db "$OUT/health.sqlite"
"$BUILD/bin/launcher-pack" health --db "$OUT/health.sqlite" --html "$OUT/health.html"
"$BUILD/bin/launcher-pack" health --db "$OUT/health.sqlite"
echo "== the health page: $OUT/health.html"
echo "== the sandbox folder holds:"
ls -l "$OUT/sandbox"
echo "== screenshot of the launch screen: $OUT/launch-screen.png"
