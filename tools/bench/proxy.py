#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 that counts what passes through it, for tools/bench.sh: connections
accepted (each HTTPS connection is one TLS handshake) and bytes in each direction.

    proxy.py TARGET_PORT PORT_FILE COUNTS_FILE

Writes the port it listens on to PORT_FILE, and after every closed connection rewrites
COUNTS_FILE with "connections bytes_to_server bytes_to_client". Runs until it is killed.
"""
import socket
import sys
import threading

target_port, port_file, counts_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
lock = threading.Lock()
counts = {"connections": 0, "up": 0, "down": 0}


def write_counts():
    with open(counts_file, "w") as out:
        out.write(f"{counts['connections']} {counts['up']} {counts['down']}\n")


def pump(source, sink, key):
    try:
        while data := source.recv(1 << 16):
            sink.sendall(data)
            with lock:
                counts[key] += len(data)
    except OSError:
        pass
    finally:
        for end in (sink, source):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def relay(client):
    server = socket.create_connection(("127.0.0.1", target_port), timeout=30)
    server.settimeout(None)
    up = threading.Thread(target=pump, args=(client, server, "up"), daemon=True)
    up.start()
    pump(server, client, "down")
    up.join(30)
    client.close()
    server.close()
    with lock:
        write_counts()


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(64)
with lock:
    write_counts()
with open(port_file, "w") as out:
    out.write(str(listener.getsockname()[1]))
while True:
    client, _ = listener.accept()
    with lock:
        counts["connections"] += 1
        write_counts()
    threading.Thread(target=relay, args=(client,), daemon=True).start()
