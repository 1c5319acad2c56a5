#!/usr/bin/env python3
"""The room server's memory for connections still in their TLS handshake, over waves.

Starts SERVER with a throw-away certificate (openssl), then runs WAVES waves: each opens
CONNECTIONS TCP connections that either send nothing (`silent`) or send the first half of a
real ClientHello (`partial`), reads the server's resident memory (VmRSS of /proc/PID/status)
once all are held, closes them all and reads it again once the server has seen them go (its
metrics' open connections back to none). Prints per wave and as medians: the memory per held
connection (KiB, the held resident memory less the server's before the first wave) and the
resident memory held and after each wave (MiB).

Usage: tls_handshake_memory.py SERVER [--connections N] [--waves W] [--kind silent|partial]
                               [--max-tls-handshakes N]
"""
import argparse
import re
import resource
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def client_hello():
    """The bytes of a real TLS ClientHello, as a client would send them first."""
    context = ssl.create_default_context()
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_hostname="localhost")
    try:
        tls.do_handshake()
    except ssl.SSLWantReadError:
        pass
    return outgoing.read()


def open_connections(metrics_port):
    body = urllib.request.urlopen(f"http://127.0.0.1:{metrics_port}/metrics").read().decode()
    return float(re.search(r"^foursets_connections (\S+)$", body, re.M).group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("server")
    parser.add_argument("--connections", type=int, default=1000)
    parser.add_argument("--waves", type=int, default=5)
    parser.add_argument("--kind", choices=["silent", "partial"], default="partial")
    parser.add_argument("--max-tls-handshakes", type=int, default=4096)
    args = parser.parse_args()
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    certs = tempfile.mkdtemp(prefix="tls-bench-")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
         "-nodes", "-days", "1", "-subj", "/CN=localhost", "-keyout", f"{certs}/key.pem",
         "-out", f"{certs}/cert.pem"], check=True, capture_output=True)
    server = subprocess.Popen(
        [args.server, "--port", "0", "--threads", "4", "--hello-timeout", "600",
         "--max-connections-per-address", "100000", "--max-tls-handshakes",
         str(args.max_tls_handshakes), "--tls-cert", f"{certs}/cert.pem", "--tls-key",
         f"{certs}/key.pem", "--metrics-port", "0"],
        stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline().strip().rsplit(":", 1)[1])
        metrics_line = server.stdout.readline()
        metrics_port = int(re.search(r":(\d+)", metrics_line).group(1))
        hello = client_hello()
        first = hello[: len(hello) // 2]
        start = rss_kib(server.pid)
        rows = []
        for wave in range(args.waves):
            held = []
            for _ in range(args.connections):
                s = socket.create_connection(("127.0.0.1", port))
                if args.kind == "partial":
                    s.sendall(first)
                held.append(s)
            # Every connection accepted and its bytes read: the count is in, and the resident
            # memory has stopped growing.
            while open_connections(metrics_port) < args.connections:
                time.sleep(0.05)
            time.sleep(0.5)
            peak = rss_kib(server.pid)
            for s in held:
                s.close()
            while open_connections(metrics_port) > 0:
                time.sleep(0.05)
            time.sleep(0.5)
            after = rss_kib(server.pid)
            per = (peak - start) / args.connections
            rows.append((per, peak / 1024, after / 1024))
            print(f"wave {wave + 1}: {per:.1f} KiB a held connection; RSS held "
                  f"{peak / 1024:.1f} MiB, after {after / 1024:.1f} MiB", flush=True)
        med = [statistics.median(r[i] for r in rows) for i in range(3)]
        print(f"median ({args.kind}, {args.connections} connections, {args.waves} waves; RSS "
              f"at start {start / 1024:.1f} MiB): {med[0]:.1f} KiB a held connection; RSS held "
              f"{med[1]:.1f} MiB, after {med[2]:.1f} MiB")
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
