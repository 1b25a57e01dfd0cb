#!/bin/sh
# launcher-pack health as cron and scripts run it: ingest a sink's log written here line by line
# as the sink writes it, resume, summarise as text, JSON and a page, and refuse what is not a
# usage. Usage: HealthCommandTest.sh <launcher-pack> <work folder>
set -eu
. "$(cd "$(dirname "$0")" && pwd)/../tools/Expect.sh"
pack="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
cd "$work"


a=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
b=bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb
# report LAUNCH OUTCOME CAUSE ENTRY_MS: one outcome line as nginx's sink writes it.
report() {
    printf '{"time":"2026-01-02T03:04:05+00:00","remote":"127.0.0.1","status":204,"path":"/logstores/client/outcome","query":"v=1&launch=%s&outcome=%s&cause=%s&channel=production&tag=m100&core=%s&main=%s&bucket=17&buildType=2&gameVersion=1.0.5&rung=0&bytes=2048&versionMs=35&downloadMs=120&loadMs=80&entryMs=%s"}\n' \
        "$1" "$2" "$3" "$a" "$b" "$4"
}

report 0000000000000001 entry "" 300 > reports.log
report 0000000000000002 entry "" 500 >> reports.log
printf '{"time":"2026-01-02T03:04:06+00:00","remote":"127.0.0.1","status":204,"query":"APIVersion=0.6.0&message=x"}\n' >> reports.log
expect 0 "$pack" health ingest reports.log --db health.sqlite
grep -q "reports.log: 3 lines from byte 0 to .*: 2 new outcome reports, 0 repeated, 1 other reports, 0 unreadable" out.txt \
    || fail "ingest printed: $(cat out.txt)"

report 0000000000000003 fallback md5_mismatch -1 >> reports.log
report 0000000000000002 entry "" 500 >> reports.log
echo 'not json' >> reports.log
expect 1 "$pack" health ingest reports.log --db health.sqlite --json
jq -e '.[0] | .lines == 3 and .added == 1 and .repeated == 1 and .unreadable == 1' out.txt > /dev/null \
    || fail "ingest --json printed: $(cat out.txt)"
grep -q "reports.log at byte [0-9]*: not a JSON object" err.txt || fail "the bad line is not named: $(cat err.txt)"
expect 0 "$pack" health ingest reports.log --db health.sqlite
grep -q ": 0 lines" out.txt || fail "the next run read again: $(cat out.txt)"

expect 0 "$pack" health --db health.sqlite
grep -q "launches 3  reached the entry 66.67%" out.txt || fail "summary: $(cat out.txt)"
grep -q "causes: md5_mismatch 1" out.txt || fail "summary causes: $(cat out.txt)"
grep -q "start to entry   p50 300 ms  p90 500 ms  p99 500 ms  (2 launches)" out.txt || fail "summary times: $(cat out.txt)"

expect 0 "$pack" health --db health.sqlite --json
jq -e '.[0] | .channel == "production" and .launches == 3 and .fallbacks == 1 and .times.entryMs.p50 == 300
       and .causes.md5_mismatch == 1 and .entryShareLow < .entryShare' out.txt > /dev/null \
    || fail "summary --json: $(cat out.txt)"

expect 0 "$pack" health --db health.sqlite --html page.html
grep -q "<svg class=\"share\"" page.html || fail "the page has no share chart"
[ ! -s out.txt ] || fail "--html alone printed: $(cat out.txt)"

expect 2 "$pack" health
expect 2 "$pack" health --db health.sqlite --clickhouse http://127.0.0.1:1/
expect 2 "$pack" health ingest missing.log --db health.sqlite
expect 1 "$pack" health --clickhouse http://127.0.0.1:1/
grep -q "ClickHouse did not answer" err.txt || fail "an unreachable ClickHouse: $(cat err.txt)"
# The stores are a module the packer loads only for a store's subcommand: without it beside the
# other libraries the packer still starts, and a store's subcommand says what it could not load.
lib="$(cd "$(dirname "$pack")/../lib" && pwd)"
mkdir -p alone/bin alone/lib
ln -f "$pack" alone/bin/launcher-pack 2> /dev/null || cp "$pack" alone/bin/launcher-pack
for object in "$lib"/*.so; do
    case "$object" in *launcher-pack.stores*) ;; *) ln -s "$object" alone/lib/ ;; esac
done
expect 0 alone/bin/launcher-pack --version
expect 1 alone/bin/launcher-pack health --db health.sqlite
grep -q "cannot load the health stores: liblauncher-pack.stores.so" err.txt || fail "without the module: $(cat err.txt)"
echo "health command line: all checks passed"
