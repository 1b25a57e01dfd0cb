#!/bin/sh
# The host SDK as a game team uses it: install the host into a prefix, build the example game's
# modules out of tree against it with find_package(Launcher), pack a release from them with the
# installed packer, serve it with the installed dev server and launch it in the installed player:
# the game's entry runs from the modules built outside the tree.
# Usage: SdkBuildTest.sh <build folder> <source folder> <work folder> <app version>
set -eu
build="$1"
source="$2"
work="$3"
version="$4"
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
test -f "$prefix/lib/cmake/Launcher/LauncherConfig.cmake"
test -f "$prefix/include/view/LauncherView.h"

cmake -S "$source/examples/game" -B "$work/game" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$work/configure.log"
cmake --build "$work/game" --parallel 2 > "$work/build.log"
# Built against the installed headers, not the tree's.
! grep -r -q -F -- "-I$source" "$work/game" --include=flags.make
grep -r -q -F -- "$prefix/include" "$work/game" --include=flags.make

"$prefix/bin/launcher-pack" release \
    --module "Game.Core=$work/game/images/Game.Core.so:$work/game/images/Game.Core.debug" \
    --module "Game.Main=$work/game/images/Game.Main.so:$work/game/images/Game.Main.debug" \
    --metadata "$build/app/data/metadata.bytes" --server-version "$version" \
    --url https://game.example --wss wss://game.example/ws -o "$work/release" > "$work/pack.log"

"$prefix/bin/launcher-devserver" --release "$work/release" --ca-out "$work/ca.pem" --port-file "$work/port" \
    > "$work/devserver.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
test -s "$work/port"
base="https://127.0.0.1:$(cat "$work/port")"
cat > "$work/override.json" <<JSON
{"deployment": {"platformHost": "$base", "cdnServer": "$base", "logHost": "$base"},
 "web": {"caBundle": "$work/ca.pem"}}
JSON

status=0
timeout 120 "$prefix/bin/launcher" --app "$build/app" --sandbox "$work/sandbox" --platform android --headless \
    --settings-override "$work/override.json" --exit-on-launch --frames 20000 > "$work/player.log" 2>&1 \
    || status=$?
if [ "$status" -ne 0 ] || ! grep -q "^info \[Game.Main\] StartGame: " "$work/player.log"; then
    cat "$work/player.log"
    exit 1
fi
for module in Game.Core Game.Main; do
    grep -q "asm_${module}_" "$work/devserver.log"
done
# The install holds the host's debug information: hundreds of megabytes, kept only after a failure.
rm -rf "$prefix" "$work/game"
echo "out-of-tree game built against the installed host, packed and launched"
