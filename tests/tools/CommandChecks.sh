# Sourced by the command-line tests: a failure line and the run-and-check of one command.

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# expect CODE COMMAND...: runs the command, its output in out.txt and err.txt, and checks its exit code.
expect() {
    want="$1"
    shift
    set +e
    timeout 60 "$@" > out.txt 2> err.txt
    got=$?
    set -e
    [ "$got" = "$want" ] || { cat out.txt err.txt >&2; fail "$* exited $got, not $want"; }
}
