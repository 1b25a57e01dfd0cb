# Sourced by the tool tests: fail, and expect CODE COMMAND... which runs the command (bounded),
# its output in out.txt and err.txt of the current folder, and checks its exit code.
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

expect() {
    want="$1"
    shift
    set +e
    timeout 60 "$@" > out.txt 2> err.txt
    got=$?
    set -e
    [ "$got" = "$want" ] || { cat out.txt err.txt >&2; fail "$* exited $got, not $want"; }
}
