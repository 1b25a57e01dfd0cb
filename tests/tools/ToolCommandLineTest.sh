#!/bin/sh
# Every tool answers --version, lists its exit codes in --help and exits 2 on a usage error;
# launcher-pack's verify, inspect and release speak JSON with --json and say what is wrong with
# their input. Usage: ToolCommandLineTest.sh <bin folder> <work folder> <example release>
set -eu
bin="$1"
work="$2"
release="$3"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# shellcheck source=tests/tools/Expect.sh
. "$here/Expect.sh"

metadata="$(dirname "$release")/app/data/metadata.bytes"

# tool | an argument list that is a usage error
while read -r tool misuse; do
    expect 0 "$bin/$tool" --version
    grep -qx "$tool [0-9][0-9.]*" out.txt || fail "$tool --version printed: $(cat out.txt)"
    expect 0 "$bin/$tool" --help
    grep -q "^Exit codes:" out.txt || fail "$tool --help lists no exit codes"
    grep -q "^  2  usage error" out.txt || fail "$tool --help does not list exit code 2"
    # shellcheck disable=SC2086
    expect 2 "$bin/$tool" $misuse
    [ -s err.txt ] || fail "$tool $misuse said nothing on stderr"
    [ ! -e unused ] || fail "$tool $misuse wrote its output"
done <<TOOLS
launcher --no-such-option
launcher-pack --no-such-option
launcher-pack inspect
launcher-pack verify
launcher-pack release --module Game.Core=a:b
launcher-pack release --module Game.Core --metadata $metadata -o unused
launcher-pack release --module Game.Core=a:b --metadata $metadata -o unused
launcher-devserver --port 70000
launcher-devserver
launcher-devserver --release . --fault nonsense
launcher-devserver --release . --header no-colon
launcher-metadata --no-such-option
TOOLS

# Every exit a tool really gives is listed in its --help: tool | the codes beyond 0 and 2.
while read -r tool codes; do
    expect 0 "$bin/$tool" --help
    for code in $codes; do
        grep -q "^  $code  " out.txt || fail "$tool --help does not list exit code $code"
    done
done <<EXITS
launcher 1 3 137
launcher-pack 1
launcher-devserver 1 3 4
launcher-metadata 1
EXITS

# A frame count is a whole number from 0: -1 must not wrap around to "run until killed".
app="$(dirname "$release")/app"
for option in --frames --linger-frames --screenshot-frame; do
    expect 2 "$bin/launcher" --app "$app" --headless "$option" -1
    grep -q -- "$option" err.txt || fail "launcher $option -1 said: $(cat err.txt)"
done

pack="$bin/launcher-pack"
expect 0 "$pack" verify "$release" --json
grep -q '"sound": true' out.txt || fail "verify --json: $(cat out.txt)"
expect 0 "$pack" verify "$release"
grep -q ": sound$" out.txt || fail "verify: $(cat out.txt)"

expect 1 "$pack" inspect "$release/version.json"
grep -q "version.json is not a package: " err.txt || fail "inspect of version.json: $(cat err.txt)"

package=$(ls "$release"/content/assemblies/asm_Game.Core_*.bytes)
expect 0 "$pack" inspect "$package" --layout code --json
grep -q '"md5": "' out.txt || fail "inspect --json: $(cat out.txt)"
grep -q '"kind": "code"' out.txt || fail "inspect --json --layout code: $(cat out.txt)"

# A release whose packages carry each other's module is refused, and nothing is written.
images="$(dirname "$release")/images"
expect 1 "$pack" release --module "Game.Core=$images/Game.Main.so:$images/Game.Main.debug" \
    --module "Game.Main=$images/Game.Core.so:$images/Game.Core.debug" \
    --metadata "$metadata" -o swapped --json
grep -q "holds the module Game.Main, released as Game.Core" err.txt || fail "swapped release: $(cat err.txt)"
[ ! -e swapped ] || fail "the swapped release was written"

expect 0 "$pack" release --module "Game.Core=$images/Game.Core.so:$images/Game.Core.debug" \
    --module "Game.Main=$images/Game.Main.so:$images/Game.Main.debug" \
    --metadata "$metadata" -o sound --json
grep -q '"asmMetas": "' out.txt || fail "release --json: $(cat out.txt)"
expect 0 "$pack" verify sound

# A release with new packages patches from the folder's earlier ones; inspect names both ends.
old_core=$(ls sound/content/assemblies/asm_Game.Core_*.bytes)
expect 0 "$pack" release --module "Game.Core=$images/Game.Core.so:$images/Game.Core.debug" \
    --module "Game.Main=$images/Game.Main.so:$images/Game.Main.debug" \
    --metadata "$metadata" -o sound --block-size 64k --json
grep -q '"from": "' out.txt || fail "release --json lists no patch: $(cat out.txt)"
new_core=$(ls sound/content/assemblies/asm_Game.Core_*.bytes | grep -v "$old_core")
patch=$(ls sound/content/assemblies/asm_Game.Core_*.patch)
expect 0 "$pack" inspect "$patch"
grep -q "^reference $(md5sum < "$old_core" | cut -c1-32)$" out.txt || fail "inspect of a patch: $(cat out.txt)"
grep -q "^target    $(md5sum < "$new_core" | cut -c1-32), $(wc -c < "$new_core") bytes$" out.txt ||
    fail "inspect of a patch: $(cat out.txt)"
expect 0 "$pack" inspect "$patch" --json
grep -q '"kind": "patch"' out.txt || fail "inspect --json of a patch: $(cat out.txt)"
echo "tool command lines passed"
