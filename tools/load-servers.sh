# Sourced by the load scripts (tools/load.sh, tools/rollout-load.sh): a work folder and the servers
# a run starts, both removed and stopped when the script ends, a free loopback port, a bounded wait
# until a server accepts connections, and a certificate for 127.0.0.1 in the work folder.
# Expects `tool` to hold the script's name for its messages.
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Waits (bounded) until a server accepts connections on the port.
wait_serving() {
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "$tool: nothing answers on port $1" >&2
  exit 1
}

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
