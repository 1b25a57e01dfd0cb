#!/bin/sh
# A whole rollout through launcher-pack as a release engineer types it, on a real deploy folder:
# release to staging, promote, 5%, 50%, halt, rollback; each step's channel file and the refusals
# (exit 1, saying why, the file unchanged) and usage errors (exit 2) on the way.
# Usage: RolloutCommandsTest.sh <bin folder> <work folder> <example release>
set -eu
bin="$1"
work="$2"
release="$3"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
pack="$bin/launcher-pack"
images="$(dirname "$release")/images"
metadata="$(dirname "$release")/app/data/metadata.bytes"
export LAUNCHER_DEPLOY="$work/deploy"

# shellcheck source=tests/tools/Expect.sh
. "$here/Expect.sh"

# json FILE EXPRESSION: a value of a JSON file (python3 is on every machine that builds this).
json() { python3 -c "import json,sys; d=json.load(open(sys.argv[1])); print($2)" "$1"; }

channel="deploy/channels/production.json"
modules="--module Game.Core=$images/Game.Core.so:$images/Game.Core.debug --module Game.Main=$images/Game.Main.so:$images/Game.Main.debug"

# shellcheck disable=SC2086
expect 0 "$pack" release $modules --metadata "$metadata" --deploy deploy --channel staging --server-version 1.0.1 --json
[ "$(json out.txt "d['release']")" = 1 ] || fail "first release id: $(cat out.txt)"
[ -f deploy/releases/1/version.json ] && [ -f deploy/releases/1/release.json ] || fail "no entry for release 1"
ls deploy/content/assemblies/asm_Game.Core_*.bytes > /dev/null || fail "no packages in the deploy's content"
expect 0 "$pack" promote 1 --channel production
# shellcheck disable=SC2086
expect 0 "$pack" release $modules --metadata "$metadata" --deploy deploy --channel staging --server-version 1.0.2 \
    --app-versions 1.0..
[ "$(json deploy/releases/2/release.json "d['appVersions']['min']")" = 1.0 ] || fail "app versions not kept"

expect 0 "$pack" history deploy --json
[ "$(json out.txt "[r['id'] for r in d['releases']]")" = "['1', '2']" ] || fail "history: $(cat out.txt)"
[ "$(json out.txt "d['releases'][0]['usedBy']")" = "production (stable)" ] || fail "history usedBy: $(cat out.txt)"

expect 0 "$pack" rollout production --candidate 2 --percent 5
grep -q "rollout of release 2 to 5% of devices" out.txt || fail "rollout said: $(cat out.txt)"
salt="$(json $channel "d['rollout']['salt']")"
expect 0 "$pack" rollout production --percent 50 --json
[ "$(json $channel "d['rollout']['percent']")" = 50 ] || fail "percent not raised"
[ "$(json $channel "d['rollout']['salt']")" = "$salt" ] || fail "raising the percentage changed the salt"
answer="$(json $channel "d['answers'][0]['answer']")"
echo "$answer" | grep -q '"rollout":{"percent":50' || fail "the served answer lacks the rollout: $answer"

# Refused moves exit 1 and leave the channel as it was; a malformed percentage is a usage error.
cp $channel before.json
expect 1 "$pack" promote 1 --channel production
grep -q "has a rollout of release 2" err.txt || fail "promote during a rollout: $(cat err.txt)"
cmp -s $channel before.json || fail "a refused move changed the channel file"
expect 2 "$pack" rollout production --percent 150
expect 2 "$pack" rollout production --percent 5%
expect 2 "$pack" halt "../routes"
expect 2 "$pack" shed production
expect 1 "$pack" promote 9 --channel production
grep -q "no release 9" err.txt || fail "unknown release: $(cat err.txt)"

expect 0 "$pack" halt production --why "crash rate up"
grep -q "halted .*: crash rate up" out.txt || fail "halt said: $(cat out.txt)"
[ "$(json $channel "'rollout' in json.loads(d['answers'][0]['answer'])")" = False ] || fail "halt left the candidate"
expect 0 "$pack" rollback production --json
[ "$(json out.txt "'rollout' in d")" = False ] || fail "rollback kept the rollout"
[ "$(json out.txt "d['stable']")" = 1 ] || fail "rollback: $(cat out.txt)"

expect 0 "$pack" shed production --retry-after 60
[ "$(json $channel "d['shed']['retryAfter']")" = 60 ] || fail "shed not written"
expect 0 "$pack" shed production --off
[ "$(json $channel "'shed' in d")" = False ] || fail "shed not ended"

expect 0 "$pack" route 2=staging pre=testers
[ "$(json deploy/routes.json "d['routes']")" = "{'2': 'staging', 'pre': 'testers'}" ] || fail "routes: $(cat deploy/routes.json)"
expect 2 "$pack" route 256=staging
expect 0 "$pack" channels deploy
grep -q "route 2 -> staging" out.txt || fail "channels: $(cat out.txt)"
grep -q "channel staging: stable release 2 (before it: 1)" out.txt || fail "channels: $(cat out.txt)"

for command in history channels promote rollout halt resume complete rollback pause shed route; do
    expect 0 "$pack" "$command" --help
    grep -q "^  2  usage error" out.txt || fail "$command --help does not list exit code 2"
done
# A deploy folder keeps every package: pruning is for a release folder.
# shellcheck disable=SC2086
expect 1 "$pack" release $modules --metadata "$metadata" --deploy deploy --prune
# A signed channel: the release signs its entry and the channel's answer; a move without --sign is
# refused (its answers would be refused on every device), one with it signs above every counter.
expect 0 "$pack" keygen -o release.key
sign="--sign release.key --expires 1h --app com.example.game"
# shellcheck disable=SC2086
expect 0 "$pack" release $modules --metadata "$metadata" --deploy signed --channel production $sign --counter 5
[ "$(json signed/channels/production.json "d['counter']")" = 6 ] || fail "the channel is not signed above 5"
# shellcheck disable=SC2086
expect 0 "$pack" release $modules --metadata "$metadata" --deploy signed $sign --counter 7
expect 1 "$pack" rollout production --deploy signed --candidate 7 --percent 10
grep -q "serves signed answers" err.txt || fail "unsigned move on a signed channel: $(cat err.txt)"
# shellcheck disable=SC2086
expect 0 "$pack" rollout production --deploy signed --candidate 7 --percent 10 $sign
[ "$(json signed/channels/production.json "d['counter']")" = 8 ] || fail "the rollout is not signed above 7"
json signed/channels/production.json "json.loads(d['answers'][0]['answer'])['releaseStatement']" | grep -q '"counter":8' ||
    fail "the served statement does not carry counter 8"
echo "rollout commands passed"
