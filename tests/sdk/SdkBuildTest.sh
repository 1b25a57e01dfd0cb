#!/bin/sh
# The host SDK as a game team uses it, on a machine that never had the host's tree: install the
# host into a prefix, copy the prefix to another folder and remove the first, then build the
# example game from a copy of its sources with find_package(Launcher) and no build type (as the
# README shows it), let that build assemble its app folder and pack its release with the
# installed tools, serve the release with the installed dev server and launch it in the installed
# player. The prefix holds no path of this machine's tree and no debug information outside its
# debug files, and the modules come out as the tree builds them.
# Usage: SdkBuildTest.sh <build folder> <source folder> plain|other
#   plain: the tree builds its modules as a game team does, so their sizes must match; other: the
#   tree's modules carry the sanitizers or assertions.
set -eu
build="$(cd "$1" && pwd)"
source="$(cd "$2" && pwd)"
treeModules="$3"
# Outside the tree, so that any path into the tree found in the prefix or the game's build is a fault.
work="$(mktemp -d "${TMPDIR:-/tmp}/launcher-sdk.XXXXXX")"
server=""
finish() {
    status=$?
    [ -n "$server" ] && kill "$server" 2>/dev/null
    if [ "$status" -ne 0 ]; then
        echo "failed; the logs are in $work"
    else
        rm -rf "$work"
    fi
}
trap finish EXIT
fail() {
    echo "$*"
    exit 1
}

cmake --install "$build" --prefix "$work/install" > "$work/install.log"
cp -a "$work/install" "$work/sdk"
rm -rf "$work/install"
sdk="$work/sdk"
for file in lib/cmake/Launcher/LauncherConfig.cmake include/view/LauncherView.h bin/launcher-metadata \
            share/launcher/app/resources/settings.json share/launcher/app/data/metadata.bytes \
            share/launcher/java/launcher-java.jar share/doc/launcher/README.md lib/.debug/liblauncher-host.so.debug; do
    test -f "$sdk/$file" || fail "the prefix has no $file"
done

# The installed tool writes, from the installed (stripped) libraries, the very metadata package the
# template ships: stripping kept the build-ids that fingerprint the prebuilt modules.
"$sdk/bin/launcher-metadata" -o "$work/metadata.bytes" > /dev/null
cmp -s "$work/metadata.bytes" "$sdk/share/launcher/app/data/metadata.bytes" \
    || fail "the installed libraries do not match the template's metadata package"

# The stripped library finds its debug file through its debug link, in the copy.
readelf --debug-dump=info "$sdk/lib/liblauncher-host.so" 2>/dev/null | head -3 \
    | grep -q -F "loaded from $sdk/lib/.debug/liblauncher-host.so.debug" || fail "no debug file behind the debug link"

# Debug files name the sources on purpose; nothing else may name this machine's tree. A sanitizer or
# Debug tree is not what a game team gets: its libraries name their sources for the sanitizers'
# reports and the assertions' messages, so only a plain tree is held to this.
names_tree() {
    [ "$treeModules" = plain ] || return 0
    found="$(grep -r -l -F -e "$source" -e "$build" "$@" || true)"
    [ -z "$found" ]
}
names_tree --exclude-dir=.debug "$sdk" || fail "files of the prefix name the build machine's tree: $found"
# The package configuration finds the prefix from its own place and the JDK on the machine using it.
found="$(grep -l -E '(^|[ ";(])/(usr|opt|home|work|tmp)/' "$sdk"/lib/cmake/Launcher/*.cmake || true)"
[ -z "$found" ] || fail "the package configuration names absolute paths: $found"
for object in "$sdk"/lib/*.so "$sdk"/bin/*; do
    ! objdump -h "$object" | grep -q -F .debug_info || fail "$object carries debug information"
done

# The installed packer loads its health stores only for a subcommand that reads or fills one: it
# finds them in the copied prefix with nothing in the environment to point at them.
printf '%s\n' '{"time":"2026-01-02T03:04:05+00:00","remote":"127.0.0.1","status":204,"path":"/logstores/client/outcome","query":"v=1&launch=0000000000000001&outcome=entry&cause=&channel=production&tag=m100&core=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa&main=bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb&bucket=17&buildType=2&gameVersion=1.0.5&rung=0&bytes=2048&versionMs=35&downloadMs=120&loadMs=80&entryMs=300"}' \
    > "$work/reports.log"
(cd "$work" && env -i "$sdk/bin/launcher-pack" health ingest reports.log --db health.sqlite > health.log 2>&1 &&
    env -i "$sdk/bin/launcher-pack" health --db health.sqlite >> health.log 2>&1) \
    || { cat "$work/health.log"; fail "the installed packer cannot use its health store"; }
grep -q "launches 1 " "$work/health.log" || fail "the installed packer's health summary: $(cat "$work/health.log")"

cp -r "$source/examples/game" "$work/src"
cmake -S "$work/src" -B "$work/game" -DCMAKE_PREFIX_PATH="$sdk" > "$work/configure.log"
cmake --build "$work/game" --parallel 2 --target example.app example.release > "$work/build.log" \
    || { cat "$work/build.log"; fail "the game does not build against the copied prefix"; }
names_tree "$work/game" || fail "the game's build reads the host's tree: $found"
grep -q -F "launcher-pack release --module Game.Core=" "$work/build.log" || fail "the build does not print its packer call"

for module in Game.Core Game.Main; do
    ours="$(stat -c %s "$work/game/images/$module.so")"
    tree="$(stat -c %s "$build/images/$module.so")"
    [ "$treeModules" = other ] || [ "$ours" -eq "$tree" ] || fail "$module.so is $ours bytes out of tree, $tree in the tree"
    objdump -h "$work/game/images/$module.debug" | grep -q -F .debug_info || fail "$module.debug is empty"
done

"$sdk/bin/launcher-devserver" --release "$work/game/release" --ca-out "$work/ca.pem" --port-file "$work/port" \
    > "$work/devserver.log" 2>&1 &
server=$!
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
test -s "$work/port" || fail "the dev server did not start"
base="https://127.0.0.1:$(cat "$work/port")"
cat > "$work/override.json" <<JSON
{"deployment": {"platformHost": "$base", "cdnServer": "$base", "logHost": "$base"},
 "web": {"caBundle": "$work/ca.pem"}}
JSON

status=0
timeout 120 "$sdk/bin/launcher" --app "$work/game/app" --sandbox "$work/sandbox" --platform android --headless \
    --settings-override "$work/override.json" --exit-on-launch --frames 20000 > "$work/player.log" 2>&1 \
    || status=$?
if [ "$status" -ne 0 ] || ! grep -q "^info \[Game.Main\] StartGame: " "$work/player.log"; then
    cat "$work/player.log"
    fail "the installed player did not launch the game (exit $status)"
fi
for module in Game.Core Game.Main; do
    grep -q "asm_${module}_" "$work/devserver.log" || fail "$module was not fetched from the dev server"
done
echo "game built from a copied prefix alone, packed with its tools and launched in its player"
