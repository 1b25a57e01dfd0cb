#!/bin/sh
# launcher-pack end to end: pack a code package from real files with both encoders, inspect its
# layout and each image's share of the package, unpack it and compare with the layout built here
# byte by byte; refuse a cut package; take inputs named through symbolic links, as a user may name
# them.
# Usage: LauncherPackTest.sh <launcher-pack> <work folder>
set -eu
tool="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

le32() {
    for shift in 0 8 16 24; do
        printf "\\$(printf '%03o' $(( ($1 >> shift) & 255 )))"
    done
}

cp "$tool" module.so
head -c 70000 "$tool" | tail -c 30000 > symbols.dbg
{ le32 "$(wc -c < module.so)"; cat module.so; le32 "$(wc -c < symbols.dbg)"; cat symbols.dbg; } > expected.raw

for encoder in "" "--hc"; do
    "$tool" code module.so symbols.dbg -o package.bytes --block-size 64k $encoder
    "$tool" inspect package.bytes --layout code > inspect.txt
    grep -q "module image: $(wc -c < module.so) bytes" inspect.txt
    grep -q "symbol image: 30000 bytes" inspect.txt
    # The images' shares of the package add up to its chunks: all but the size prefix and the
    # bytes that carry the two image length fields.
    awk -v size="$(wc -c < package.bytes)" '
        /^(module|symbol) image: / { shares += $5 }
        END { if (shares > size - 4 || shares < size - 4 - 16) { print "shares " shares " of " size; exit 1 } }
    ' inspect.txt
    "$tool" unpack package.bytes -o unpacked.raw
    cmp unpacked.raw expected.raw
done

ln -s module.so linked-module.so
ln -s symbols.dbg linked-symbols.dbg
"$tool" code linked-module.so linked-symbols.dbg -o linked.bytes --block-size 64k
ln -s linked.bytes linked-package.bytes
"$tool" unpack linked-package.bytes -o linked.raw
cmp linked.raw expected.raw

head -c 1000 package.bytes > cut.bytes
if "$tool" unpack cut.bytes -o cut.raw 2> error.txt; then exit 1; fi
grep -q "Unexpected end of stream" error.txt
test ! -e cut.raw
echo "launcher-pack round trip passed"
