#!/usr/bin/env python3
"""The lookup service's figures, on loopback, bounded in count:

  lookupd_requests_per_s    uploads of a 200-section document, 64 clients, SQLite
  lookupd_vs_http_floor     that over the same server answering a fixed body unread
  lookupd_vs_http_floor_console_open
                            the same while one console client refreshes every second
                            (the overview and the first page of unknown files; goal at
                            least 0.5)
  lookupd_p99_ms            the 99th percentile latency at that load
  lookupd_canary_p99_ms_under_slowloris
                            one client's uploads every 20 ms while 2,000 others (30 from each
                            of 67 addresses) drip their headers a byte a second and reconnect
                            when cut off: the 99th percentile latency (goal at most 50)
  lookupd_lookup_us_at_10m  one hash lookup among 10 million known hashes (synthetic)
  lookupd_lookup_us_at_10k  the same among 10 thousand
  lookupd_lookup_10m_vs_10k their ratio (goal at most 2)

Usage: bench_lookupd.py BUILD_DIR [ROWS]   (ROWS: the large table's size, default 10 million)
Each client makes one connection per upload, as the scanner does."""
import http.client
import os
import random
import re
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "service", "tests"))
import scanner_peer as peer  # noqa: E402

REQUESTS = 20000
CLIENTS = 64


def request_bytes():
    """A 200-section document: two known-bad files, twenty allow-listed, the rest unknown."""
    rnd = random.Random(7)
    sections = []
    for n in range(1, 201):
        if n in (17, 150):
            md5, sha1 = "0" * 32, "00006b30806f915911349d82beeb1aeb9025adb4"
        elif n % 10 == 0:
            md5, sha1 = "d41d8cd98f00b204e9800998ecf8427e", "f" * 40
        else:
            md5, sha1 = "%032x" % rnd.getrandbits(128), "%040x" % rnd.getrandbits(160)
        sections.append(peer.file_section(
            n, md5, sha1, path="c:\\program files\\vendor %d\\module%d.dll" % (n, n),
            company="Vendor %d Corporation" % n, product="Product %d" % n,
            version="%d.%d.%d.%d" % (n, n % 7, n % 13, n * 3), size=100000 + n * 517,
            signer="Vendor %d Corporation" % n if n % 3 == 0 else None))
    return b"".join(peer.upload_writes("127.0.0.1", zlib.compress(peer.document(sections))))


def console_client(port, token, stop, refreshes):
    """What an open console page asks every second: the overview and the unknown files."""
    connection = http.client.HTTPConnection("127.0.0.94", port, timeout=30)
    headers = {"Authorization": "Bearer " + token}
    while True:
        for path in ("/api/v1/overview", "/api/v1/unknown?sort=times_seen&order=desc"):
            connection.request("GET", path, headers=headers)
            response = connection.getresponse()
            response.read()
            if response.status != 200:
                raise RuntimeError("console: %s %d" % (path, response.status))
        refreshes[0] += 1
        if stop.wait(1.0):
            break
    connection.close()


def load(build, binary, db, request_file, fixed, work, console_token=None, requests=REQUESTS):
    # The log goes to a file (a pipe nobody drains would stall the server), the port is read
    # from its first line.
    log_path = os.path.join(work, "serve.log")
    log = open(log_path, "w")
    args = [binary, "serve", "--database", db, "--listen", "127.0.0.91:0", "--threads", "6",
            "--fixed-answer", "true" if fixed else "false"]
    if console_token:
        args += ["--admin-listen", "127.0.0.94:0"]
    process = subprocess.Popen(args, stderr=log, stdout=log)
    port = admin_port = None
    deadline = time.time() + 20
    while time.time() < deadline and process.poll() is None:
        text = open(log_path).read()
        match = re.search(r"event=listening address=\S+ port=(\d+)", text)
        if match:
            port = match.group(1)
        match = re.search(r"event=listening listener=admin address=\S+ port=(\d+)", text)
        if match:
            admin_port = int(match.group(1))
        if port and (admin_port or not console_token):
            break
        time.sleep(0.05)
    if port is None or (console_token and admin_port is None):
        process.kill()
        raise RuntimeError("serve did not start: " + open(log_path).read())
    stop, refreshes, console = threading.Event(), [0], None
    if console_token:
        console = threading.Thread(target=console_client,
                                   args=(admin_port, console_token, stop, refreshes))
        console.start()
    try:
        done = subprocess.run([os.path.join(build, "service", "bench", "lookupd_load"),
                               "127.0.0.91", port, request_file, str(CLIENTS), str(requests)],
                              capture_output=True, text=True, timeout=600)
    finally:
        stop.set()
        if console:
            console.join()
        process.terminate()
        process.wait()
        log.close()
    if console_token:
        print("lookupd bench: the console refreshed %d times during the load" % refreshes[0],
              file=sys.stderr)
    values = dict(line.split(" = ") for line in done.stdout.strip().splitlines())
    if done.returncode != 0:
        raise RuntimeError("load: " + done.stdout + done.stderr)
    return float(values["requests_per_s"]), float(values["p99_ms"])


def start_serve(binary, db, host, work, settings=()):
    """velmora-lookupd serve on HOST, port 0; returns (process, port, log)."""
    log_path = os.path.join(work, "serve-%s.log" % host)
    log = open(log_path, "w")
    process = subprocess.Popen([binary, "serve", "--database", db, "--listen", host + ":0"] +
                               list(settings), stderr=log, stdout=log)
    port = None
    deadline = time.time() + 20
    while port is None and time.time() < deadline and process.poll() is None:
        match = re.search(r"event=listening .* port=(\d+)", open(log_path).read())
        if match:
            port = match.group(1)
        time.sleep(0.05)
    if port is None:
        process.kill()
        raise RuntimeError("serve did not start: " + open(log_path).read())
    return process, port, log


class Drippers(threading.Thread):
    """CLIENTS connections that send their headers a byte a second, each reconnecting when
    the service cuts it off; bounded by `seconds`."""

    def __init__(self, address, clients, seconds):
        super().__init__(daemon=True)
        self.address, self.clients, self.seconds = address, clients, seconds
        self.ready = threading.Event()
        self.reconnects = 0

    def open(self, n):
        sock = socket.socket()
        sock.bind(("127.0.%d.%d" % (1 + n // 30 // 250, 1 + (n // 30) % 250), 0))
        sock.connect(self.address)
        sock.setblocking(False)
        sock.send(b"POST /vornet/lookup/ HTTP/1.1\r\n")
        return sock

    def run(self):
        socks = [self.open(n) for n in range(self.clients)]
        self.ready.set()
        end = time.time() + self.seconds
        while time.time() < end:
            for n, sock in enumerate(socks):
                try:
                    if sock.recv(4096, socket.MSG_PEEK) is not None:
                        raise ConnectionError  # answered or closed: it was cut off
                except BlockingIOError:
                    try:
                        sock.send(b"X")
                        continue
                    except OSError:
                        pass
                except OSError:
                    pass
                sock.close()
                try:
                    socks[n] = self.open(n)
                    self.reconnects += 1
                except OSError:
                    socks[n] = socket.socket()
            time.sleep(1)
        for sock in socks:
            sock.close()


def canary_under_slowloris(build, binary, db, request_file, work):
    # 2,000 sockets at once: the soft limit up to the hard one (root may raise both).
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = max(hard, 8192) if os.geteuid() == 0 else hard
    resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, wanted))
    process, port, log = start_serve(binary, db, "127.0.0.92", work, ["--threads", "6"])
    try:
        drippers = Drippers(("127.0.0.92", int(port)), 2000, 16)
        drippers.start()
        drippers.ready.wait(30)
        time.sleep(1)
        done = subprocess.run([os.path.join(build, "service", "bench", "lookupd_load"),
                               "127.0.0.92", port, request_file, "1", "600", "20"],
                              capture_output=True, text=True, timeout=120)
        drippers.join()
    finally:
        process.terminate()
        process.wait()
        log.close()
    values = dict(line.split(" = ") for line in done.stdout.strip().splitlines())
    if done.returncode != 0:
        raise RuntimeError("canary: " + done.stdout + done.stderr)
    print("slowloris bench: %d dripper reconnects, canary p50 %s ms" % (
        drippers.reconnects, values["p50_ms"]), file=sys.stderr)
    return float(values["p99_ms"])


def lookup_us(build, rows, work):
    done = subprocess.run([os.path.join(build, "service", "bench", "lookupd_lookup_bench"),
                           str(rows), os.path.join(work, "lookup-%d.sqlite" % rows)],
                          capture_output=True, text=True, timeout=900, check=True)
    values = dict(line.split(" = ") for line in done.stdout.strip().splitlines())
    print("lookup bench: %s rows built in %s s, the hash filter of a serving instance in %s s"
          " (%d KiB)" % (values["rows"], values["build_s"], values["filter_build_s"],
                         int(values["filter_bytes"]) // 1024), file=sys.stderr)
    return float(values["lookup_us"])


def main():
    build = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000_000
    binary = os.path.join(build, "service", "velmora-lookupd")
    work = tempfile.mkdtemp(prefix="lookupd-bench-")
    try:
        db = os.path.join(work, "lookup.sqlite")
        data = os.path.join(ROOT, "service", "data")
        subprocess.run([binary, "import", "--database", db, os.path.join(data, "known_bad.csv"),
                        os.path.join(data, "allowed.csv")], check=True, capture_output=True)
        request_file = os.path.join(work, "request.bin")
        with open(request_file, "wb") as f:
            f.write(request_bytes())
        rate, p99 = load(build, binary, db, request_file, False, work)
        floor, _ = load(build, binary, db, request_file, True, work)
        token = subprocess.run([binary, "token", "add", "--database", db, "bench"], check=True,
                               capture_output=True, text=True).stdout.strip()
        # Long enough for several refreshes.
        with_console, _ = load(build, binary, db, request_file, False, work, token, 4 * REQUESTS)
        canary_p99 = canary_under_slowloris(build, binary, db, request_file, work)
        small = lookup_us(build, 10_000, work)
        large = lookup_us(build, rows, work)
        suffix = "10m" if rows == 10_000_000 else "%d" % rows
        print("figure lookupd_requests_per_s = %.0f" % rate)
        print("figure lookupd_vs_http_floor = %.2f" % (rate / floor))
        print("figure lookupd_vs_http_floor_console_open = %.2f" % (with_console / floor))
        print("figure lookupd_http_floor_requests_per_s = %.0f" % floor)
        print("figure lookupd_p99_ms = %.1f" % p99)
        print("figure lookupd_canary_p99_ms_under_slowloris = %.1f" % canary_p99)
        print("figure lookupd_lookup_us_at_10k = %.2f" % small)
        print("figure lookupd_lookup_us_at_%s = %.2f" % (suffix, large))
        print("figure lookupd_lookup_%s_vs_10k = %.2f" % (suffix, large / small))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
