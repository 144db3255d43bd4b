#!/usr/bin/env python3
"""The real velmora-lookupd under attack, on loopback: clients that hold connections (drip
headers, stay idle, open too many), slow uploads, floods of random unknown hashes, kill -9
under such a flood, a descriptor limit, request smuggling, HEAD, a missing or replaced
database, and its posture (listen address, /metrics access, file modes, log lines). Through
every attack a canary client from an address of its own does a real lookup every 200 ms and
must get the right answer within 2 s. Usage: test_attacks.py BINARY"""
import os
import random
import re
import resource
import selectors
import shutil
import signal
import socket
import sqlite3
import stat
import subprocess
import sys
import tempfile
import threading
import time
import zlib

import harness
import scanner_peer as peer

BAD_SHA1 = "00006b30806f915911349d82beeb1aeb9025adb4"  # Win64/LunarLoader.A


class Canary(threading.Thread):
    """A real lookup every 200 ms; each attack checks the answers given while it ran."""

    def __init__(self, address):
        super().__init__(daemon=True)
        self.address = address
        self.samples = []  # (start, seconds, ok, detail)
        self.stop = threading.Event()
        self.doc = peer.document([peer.file_section(1, "0" * 32, BAD_SHA1)])

    def run(self):
        while not self.stop.is_set():
            started = time.time()
            try:
                status, body = peer.lookup(self.address, self.doc, timeout=10)
                ok, detail = status == 200 and b"found=Win64/LunarLoader.A" in body, status
            except OSError as e:
                ok, detail = False, repr(e)
            elapsed = time.time() - started
            self.samples.append((started, elapsed, ok, detail))
            self.stop.wait(max(0.0, 0.2 - elapsed))

    def check(self, r, name, since):
        window = [s for s in self.samples if s[0] >= since]
        bad = [s for s in window if not s[2] or s[1] >= 2.0]
        r.check("canary served within 2 s during: " + name, len(window) >= 2 and not bad,
                (len(window), bad[:3]))


def source(n):
    """An attacker's own loopback address (the canary speaks from 127.0.0.1)."""
    return "127.0.%d.%d" % (1 + n // 250, 1 + n % 250)


def connect(address, src, timeout=10):
    return socket.create_connection(address, timeout=timeout, source_address=(src, 0))


def answers_of(sockets, seconds, closed=None):
    """Reads every socket until it closes or `seconds` pass; returns {socket: bytes}. The
    sockets that the service closed are added to `closed`."""
    got = {s: b"" for s in sockets}
    closed = set() if closed is None else closed
    sel = selectors.DefaultSelector()
    for s in sockets:
        s.setblocking(False)
        sel.register(s, selectors.EVENT_READ)
    deadline = time.time() + seconds
    open_count = len(sockets)
    while open_count and time.time() < deadline:
        for key, _ in sel.select(timeout=0.2):
            try:
                chunk = key.fileobj.recv(65536)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                chunk = b""
            if chunk:
                got[key.fileobj] += chunk
            else:
                sel.unregister(key.fileobj)
                closed.add(key.fileobj)
                open_count -= 1
    sel.close()
    return got


def drip(sockets, seconds, data=b"X-Drip: slowly\r\n"):
    """Sends one byte a second on every socket for up to `seconds`; returns what each was
    answered and how many seconds after the start the answer came."""
    answers, answered_at = {}, {}
    start = time.time()
    for s in sockets:
        s.setblocking(False)
    for i in range(int(seconds)):
        for s in sockets:
            if s in answered_at:
                continue
            try:
                chunk = s.recv(65536)
                answers[s] = chunk
                answered_at[s] = time.time() - start
                continue
            except BlockingIOError:
                pass
            except OSError:
                answered_at[s] = time.time() - start
                continue
            try:
                s.send(data[i % len(data):i % len(data) + 1])
            except OSError:
                pass
        if len(answered_at) == len(sockets):
            break
        time.sleep(1)
    return answers, answered_at


def status_of(answer):
    try:
        return int(answer.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return None


def body_of(answer):
    return answer.partition(b"\r\n\r\n")[2]


def post_head(length):
    return (b"POST /vornet/lookup/ HTTP/1.1\r\nHost: x\r\n"
            b"Content-Type: multipart/form-data; boundary=123123123123\r\n"
            b"Content-Length: %d\r\n\r\n" % length)


def random_upload(rnd, files, marker=None):
    sections = [peer.file_section(n, "%032x" % rnd.getrandbits(128), "%040x" % rnd.getrandbits(160),
                                  company="C" * 300, product="P" * 300, version="1.0",
                                  signer="S" * 300)
                for n in range(1, files + 1)]
    if marker:
        sections.append(peer.file_section(files + 1, "e" * 32, marker))
    return peer.document(sections)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def slowloris_and_idle(r, canary, service):
    """Header drippers and idle keep-alive clients from many addresses; too many from one."""
    since = time.time()
    drippers = []
    for n in range(1200):  # 30 from each of 40 addresses: more than the 1,024 connections
        s = connect(service.address, source(n % 40))
        s.sendall(b"GET /vornet/version/ HTTP/1.1\r\nHost: x\r\n")
        drippers.append(s)
    idle = []
    for n in range(200):  # kept alive after one request, 20 from each of 10 addresses
        s = connect(service.address, source(200 + n % 10))
        s.sendall(b"GET /vornet/version/ HTTP/1.1\r\nHost: x\r\n\r\n")
        idle.append(s)
    crowd = [connect(service.address, source(220)) for _ in range(80)]
    started = time.time()
    answered, answered_at = drip(drippers, 9)
    timed_out = [a for a in answered.values()
                 if status_of(a) == 400 and b"header time-out" in body_of(a)]
    made_room = [a for a in answered.values() if a == b""]
    r.check("header drippers are cut off at the header deadline with a reason, or make room",
            len(timed_out) > 500 and len(timed_out) + len(made_room) == len(drippers) and
            len(answered_at) == len(drippers) and max(answered_at.values()) < 7.5,
            (len(timed_out), len(made_room), len(answered_at), max(answered_at.values() or [0])))
    idle_answers = answers_of(idle, 0.5)
    r.check("idle kept-alive clients are closed after the header deadline",
            all(a.count(b"HTTP/1.1 200") == 1 for a in idle_answers.values()),
            [a[:80] for a in list(idle_answers.values())[:2]])
    crowd_answers = answers_of(crowd, 2)
    refused = [a for a in crowd_answers.values() if status_of(a) == 503 and b"your address" in a]
    r.check("connections over the per-address limit get 503 with the reason",
            len(refused) >= 16, (len(refused), list(crowd_answers.values())[-1][:200]))
    for s in drippers + idle + crowd:
        s.close()
    canary.check(r, "1,200 header drippers, 200 idle clients, 80 from one address", since)
    print("slowloris phase took %.1f s" % (time.time() - started))


def connection_limit(r, binary, db, work):
    """A full service makes room from idle kept-alive connections, then from the clients that
    have waited longest for their headers; full of requests being read, it answers 503."""
    small = harness.Service(binary, db, host="127.0.0.82", workdir=work,
                            settings=[("max-connections", 40), ("header-timeout-ms", 20000)])
    try:
        idle = []
        for n in range(30):
            s = connect(small.address, source(50 + n % 3))
            s.sendall(b"GET /vornet/version/ HTTP/1.1\r\nHost: x\r\n\r\n")
            peer.read_answer(s)
            idle.append(s)
        early = []
        for n in range(20):
            s = connect(small.address, source(60 + n % 3))
            s.sendall(b"GET /vornet/version/ HTTP/1.1\r\n")
            early.append(s)
        time.sleep(0.3)
        gone = set()
        answers_of(idle, 1, gone)
        idle_closed = len(gone)
        r.check("near the limit, idle kept-alive connections make room for new ones",
                idle_closed >= 10, idle_closed)
        for s in idle:
            s.close()
        time.sleep(0.2)
        late = []
        for n in range(30):
            s = connect(small.address, source(70 + n % 3))
            s.sendall(b"GET /vornet/version/ HTTP/1.1\r\n")
            late.append(s)
        time.sleep(0.3)
        answers_of(early + late, 1, gone)
        early_closed = len(gone & set(early))
        late_closed = len(gone & set(late))
        r.check("at the limit, the clients that waited longest for their headers make room",
                early_closed >= 8 and late_closed == 0, (early_closed, late_closed))
        uploads = []
        for n in range(40):
            s = connect(small.address, source(80 + n % 3))
            s.sendall(post_head(1 << 20) + b"x" * 65536)
            uploads.append(s)
        time.sleep(0.3)
        s = connect(small.address, source(90))
        over = harness.read_to_close(s)
        s.close()
        r.check("full of requests being read, a new client gets 503 and a reason, not a reset",
                status_of(over) == 503 and b"all the connections" in over, over[:200])
        for s in early + late + uploads:
            s.close()
    finally:
        small.stop()


def slow_uploads(r, canary, service):
    """Uploads that announce 32 MiB and trickle it; one address that takes its whole share."""
    since = time.time()
    slow = []
    for n in range(16):
        s = connect(service.address, source(90 + n))
        s.sendall(post_head(32 << 20))
        slow.append(s)
    answered, answered_at = drip(slow, 9, b"x" * 1024)
    too_slow = [a for a in answered.values() if status_of(a) == 400 and b"too slow" in a]
    r.check("uploads under the minimum rate are cut off after the grace time",
            len(too_slow) == 16 and 4.5 < min(answered_at.values()) <= max(answered_at.values()) < 7.5,
            (len(too_slow), sorted(answered_at.values())))
    # One address holds two 7 MiB bodies of the 16 MiB share; its third is told to wait while
    # another address's upload is read.
    holders = []
    for _ in range(2):
        s = connect(service.address, source(120))
        s.sendall(post_head(8 << 20) + b"x" * (7 << 20))
        holders.append(s)
    time.sleep(0.3)

    def upload(src):
        s = connect(service.address, src)
        try:
            s.sendall(post_head(3 << 20) + b"x" * (3 << 20))
        except OSError:
            pass
        answer = harness.read_to_close(s)
        s.close()
        return answer

    third = upload(source(120))
    other = upload(source(121))
    r.check("one address's uploads beyond its share of the bodies budget get 503",
            status_of(third) == 503 and b"busy" in third, third[:200])
    r.check("while another address's upload is read", status_of(other) == 400, other[:200])
    for s in holders:
        s.close()
    canary.check(r, "16 slow 32 MiB uploads and a budget share taken", since)


def flood(r, canary, binary, work):
    """Random unknown hashes: pending counts within their budget, the table within its rows."""
    db = os.path.join(work, "flood.sqlite")
    harness.run_cli(binary, "import", "--database", db,
                    os.path.join(harness.DATA, "allowed.csv"))
    harness.run_cli(binary, "add", "--database", db, BAD_SHA1, "Win64/LunarLoader.A")
    budget = 16 << 20  # the default
    flooded = harness.Service(binary, db, host="127.0.0.83", workdir=work,
                              settings=[("max-unknown-files", 50000)])
    local = Canary(flooded.address)
    local.start()
    since = time.time()
    stop = threading.Event()
    sent = [0]
    # Each upload brings 2,000 files of its own, with long texts.
    def fresh_client(n):
        rnd = random.Random(1000 + n)
        while not stop.is_set():
            try:
                peer.lookup(flooded.address, random_upload(rnd, 2000), timeout=10)
                sent[0] += 1
            except OSError:
                pass

    threads = [threading.Thread(target=fresh_client, args=(n,)) for n in range(6)]
    for t in threads:
        t.start()
    peak_pending = 0
    deadline = time.time() + 8
    while time.time() < deadline:
        peak_pending = max(peak_pending, flooded.metric("lookupd_unknown_pending_bytes"))
        time.sleep(0.1)
    stop.set()
    for t in threads:
        t.join()
    time.sleep(1.5)  # the last flushes, and the trim after them
    local.stop.set()
    local.join()
    rows = flooded.metric("lookupd_unknown_rows")
    stats = harness.parse_pairs(harness.run_cli(binary, "stats", "--database", db).stdout)
    longest = flooded.metric("lookupd_unknown_flush_seconds_max")
    print("flood: %d uploads of 2,000 random files, peak pending %.0f KiB, rss peak %d MiB,"
          " shed %.0f, evicted %.0f, rows %s, longest flush %.3f s" % (
              sent[0], peak_pending / 1024, flooded.rss_peak_kib() // 1024,
              flooded.metric("lookupd_unknown_dropped_total"),
              flooded.metric("lookupd_unknown_evicted_total"), stats["unknown_files"], longest))
    r.check("the pending unknown-file counts stay within their budget",
            0 < peak_pending <= budget, peak_pending)
    r.check("new files beyond the budget are shed and counted",
            flooded.metric("lookupd_unknown_dropped_total") > 0)
    r.check("the unknown-files table keeps its row limit, the oldest evicted and counted",
            int(stats["unknown_files"]) <= 50000 and rows <= 50000 and
            flooded.metric("lookupd_unknown_evicted_total") > 0, (stats, rows))
    r.check("the service's memory stays bounded under the flood",
            flooded.rss_peak_kib() < 300 * 1024, flooded.rss_peak_kib())
    local.check(r, "a flood of random unknown hashes", since)
    flooded.stop()


def kill_under_flood(r, binary, work):
    """kill -9 while a flood of new files keeps the flusher busy, short of shedding (a full
    budget's write time is checked under the heavier flood): what was answered more than the
    bound before the kill is on disk."""
    bound = 2.0
    db = os.path.join(work, "kill.sqlite")
    harness.run_cli(binary, "import", "--database", db,
                    os.path.join(harness.DATA, "allowed.csv"))
    service = harness.Service(binary, db, host="127.0.0.84", workdir=work)
    stop = threading.Event()
    witnessed = []  # (answered at, marker)
    lock = threading.Lock()

    def flooder(n):
        rnd = random.Random(2000 + n)
        while not stop.is_set():
            try:
                peer.lookup(service.address, random_upload(rnd, 600), timeout=10)
            except OSError:
                pass
            time.sleep(0.04)  # some 10,000 new files a second: half the budget's rate

    def witness():
        rnd = random.Random(3)
        while not stop.is_set():
            marker = "%040x" % rnd.getrandbits(160)
            try:
                status, _ = peer.lookup(service.address,
                                        peer.document([peer.file_section(1, "e" * 32, marker)]),
                                        timeout=10)
                if status == 200:
                    with lock:
                        witnessed.append((time.time(), marker))
            except OSError:
                pass
            time.sleep(0.05)

    threads = [threading.Thread(target=flooder, args=(n,)) for n in range(1)]
    threads.append(threading.Thread(target=witness))
    for t in threads:
        t.start()
    time.sleep(6)
    shed_before = service.metric("lookupd_unknown_dropped_total")
    killed_at = time.time()
    service.process.send_signal(signal.SIGKILL)
    service.process.wait()
    stop.set()
    for t in threads:
        t.join()
    service.log.close()
    with sqlite3.connect(db) as con:
        stored = {row[0] for row in con.execute("SELECT file_key FROM unknown_files")}
    lost = [killed_at - at for at, marker in witnessed if marker not in stored]
    oldest_lost = max(lost or [0])
    print("kill -9 under a flood: %d witnesses, %d lost, the oldest answered %.2f s before the"
          " kill; shed before it: %.0f" % (len(witnessed), len(lost), oldest_lost, shed_before))
    r.check("kill -9 under a flood loses no sighting answered more than %.0f s before it" % bound,
            len(witnessed) > 50 and oldest_lost < bound and shed_before == 0,
            (len(witnessed), oldest_lost, shed_before))


def descriptor_limit(r, binary, db, work):
    """A low open-files limit: max_connections fits under it; out of descriptors the accept
    loop waits instead of spinning, and serves again when connections close."""
    service = harness.Service(binary, db, host="127.0.0.85", workdir=work,
                              settings=[("max-connections", 1024)],
                              prefix=["prlimit", "--nofile=300:300"])
    try:
        log = open(service.log_path).read()
        match = re.search(r"event=listening .* max_connections=(\d+) open_files_limit=(\d+)", log)
        r.check("max_connections is kept under the open-files limit, and both are logged",
                match is not None and int(match.group(1)) <= 300 - 64 and
                int(match.group(2)) == 300 and "event=max_connections_lowered" in log, log[-400:])
        # The limit lowered under the running service: accept runs out of descriptors.
        subprocess.run(["prlimit", "--pid", str(service.process.pid), "--nofile=120:120"],
                       check=True)
        held = [connect(service.address, source(130 + n % 4)) for n in range(200)]
        time.sleep(0.5)
        before = cpu_seconds(service.process.pid)
        time.sleep(2)
        used = cpu_seconds(service.process.pid) - before
        r.check("out of descriptors the accept loop does not spin", used < 0.5, used)
        for s in held:
            s.close()
        time.sleep(0.5)
        started = time.time()
        status, body = peer.lookup(service.address,
                                   peer.document([peer.file_section(1, "0" * 32, BAD_SHA1)]))
        r.check("served again once connections closed",
                status == 200 and b"LunarLoader" in body and time.time() - started < 2,
                (status, time.time() - started))
    finally:
        service.stop()


def http_framing(r, service):
    """Transfer-Encoding without chunked last, HEAD, and the log lines."""
    with socket.create_connection(service.address, timeout=10) as s:
        s.sendall(b"POST /vornet/lookup/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n"
                  b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")
        answer = harness.read_to_close(s)
    r.check("a Transfer-Encoding that does not end in chunked gets 400 and the connection ends",
            status_of(answer) == 400 and answer.count(b"HTTP/1.1") == 1, answer[:300])
    with socket.create_connection(service.address, timeout=10) as s:
        s.sendall(b"HEAD /vornet/lookup/ HTTP/1.1\r\nHost: x\r\n\r\n"
                  b"GET /vornet/version/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        answer = harness.read_to_close(s)
    first, _, rest = answer.partition(b"\r\n\r\n")
    r.check("HEAD gets 405 without a body; the next answer on the connection is whole",
            first.startswith(b"HTTP/1.1 405") and rest.startswith(b"HTTP/1.1 200 OK\r\n"),
            answer[:400])
    with socket.create_connection(service.address, timeout=10) as s:
        s.sendall(b"GET /vornet/version/ HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
                  b"Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
        answer = harness.read_to_close(s)
    r.check("Content-Length with Transfer-Encoding is refused", status_of(answer) == 400,
            answer[:200])


def missing_database(r, binary, db, work):
    missing = os.path.join(work, "nothing-here.sqlite")
    done = subprocess.run([binary, "serve", "--database", missing, "--listen", "127.0.0.86:0"],
                          capture_output=True, text=True, timeout=20)
    r.check("serve refuses a missing database with exit code 3 and says how to make one",
            done.returncode == 3 and "import" in done.stderr and not os.path.exists(missing),
            (done.returncode, done.stderr))
    for command in (["stats"], ["add", BAD_SHA1, "Trojan.X"], ["stamp", "120315-083000"]):
        done = subprocess.run([binary, command[0], "--database", missing] + command[1:],
                              capture_output=True, text=True, timeout=20)
        r.check("%s refuses a missing database" % command[0],
                done.returncode == 3 and not os.path.exists(missing), done.stderr)
    empty = os.path.join(work, "empty.sqlite")
    open(empty, "w").close()
    done = subprocess.run([binary, "serve", "--database", empty, "--listen", "127.0.0.86:0"],
                          capture_output=True, text=True, timeout=20)
    r.check("serve refuses an empty file", done.returncode != 0 and "import" in done.stderr,
            done.stderr)

    own = os.path.join(work, "moved.sqlite")
    shutil.copy(db, own)
    service = harness.Service(binary, own, host="127.0.0.86", workdir=work,
                              settings=[("flush-interval-ms", 100)])
    try:
        r.check("healthz while the file is in place", service.get("/healthz")[0] == 200)
        os.rename(own, own + ".aside")
        status, text = service.get("/healthz")
        r.check("healthz fails when the database file is gone", status == 503 and
                "removed or replaced" in text, (status, text))
        shutil.copy(own + ".aside", own)
        status, _ = service.get("/healthz")
        r.check("healthz fails when another file is at the path", status == 503, status)
        os.replace(own + ".aside", own)
        r.check("healthz is back with the file", service.get("/healthz")[0] == 200)
    finally:
        service.stop()


def posture(r, binary, work):
    db = os.path.join(work, "posture.sqlite")
    harness.run_cli(binary, "import", "--database", db, os.path.join(harness.DATA, "allowed.csv"))
    r.check("import creates the database 0600", stat.S_IMODE(os.stat(db).st_mode) == 0o600,
            oct(os.stat(db).st_mode))
    grouped = os.path.join(work, "grouped.sqlite")
    harness.run_cli(binary, "import", "--database", grouped, "--database-group", "daemon",
                    os.path.join(harness.DATA, "allowed.csv"))
    info = os.stat(grouped)
    r.check("with database_group: 0640 and the group",
            stat.S_IMODE(info.st_mode) == 0o640 and info.st_gid == 1, (oct(info.st_mode), info.st_gid))
    spaces = harness.run_cli(binary, "add", "--database", db, BAD_SHA1, "   ", check=False)
    r.check("a name of only spaces is refused", spaces.returncode != 0, spaces.stdout)

    # A port alone listens on loopback; /metrics and /healthz as configured.
    log_path = os.path.join(work, "bare-port.log")
    with open(log_path, "w") as log:
        process = subprocess.Popen([binary, "serve", "--database", db, "--listen", "0",
                                    "--status-clients", "127.0.0.1"], stdout=log, stderr=log)
    try:
        port = None
        for _ in range(200):
            match = re.search(r"event=listening address=(\S+) port=(\d+)", open(log_path).read())
            if match:
                port = int(match.group(2))
                break
            time.sleep(0.05)
        r.check("--listen with a port alone stays on loopback",
                match is not None and match.group(1) == "127.0.0.1", open(log_path).read())
        served = {}
        for src in ("127.0.0.1", "127.0.0.9"):
            for path in ("/metrics", "/healthz", "/vornet/version/"):
                with connect(("127.0.0.1", port), src) as s:
                    s.sendall(b"GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
                              % path.encode())
                    served[(src, path)] = status_of(harness.read_to_close(s))
        r.check("/metrics and /healthz only to the configured clients, lookups to all",
                served == {("127.0.0.1", "/metrics"): 200, ("127.0.0.1", "/healthz"): 200,
                           ("127.0.0.1", "/vornet/version/"): 200,
                           ("127.0.0.9", "/metrics"): 403, ("127.0.0.9", "/healthz"): 403,
                           ("127.0.0.9", "/vornet/version/"): 200}, served)
        r.check("request log lines carry the client address",
                "route=version status=200 client=127.0.0.9" in open(log_path).read())
        modes = {name: stat.S_IMODE(os.stat(db + name).st_mode) for name in ("", "-wal", "-shm")
                 if os.path.exists(db + name)}
        r.check("the database and its -wal and -shm files are 0600",
                len(modes) == 3 and set(modes.values()) == {0o600}, modes)
    finally:
        harness.stop_process(process, signal.SIGTERM, 20)


def main():
    binary = os.path.abspath(sys.argv[1])
    # Some 1,500 sockets at once: the soft limit up to the hard one (root may raise both).
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = max(hard, 8192) if os.geteuid() == 0 else hard
    resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, wanted))
    work = tempfile.mkdtemp(prefix="lookupd-attacks-")
    db = os.path.join(work, "lookup.sqlite")
    r = harness.Results()
    service = canary = None
    try:
        harness.run_cli(binary, "import", "--database", db,
                        os.path.join(harness.DATA, "known_bad.csv"),
                        os.path.join(harness.DATA, "allowed.csv"))
        service = harness.Service(binary, db, host="127.0.0.81", workdir=work,
                                  settings=[("max-inflight-body-bytes", 64 << 20),
                                            ("max-client-inflight-body-bytes", 16 << 20)])
        canary = Canary(service.address)
        canary.start()
        slowloris_and_idle(r, canary, service)
        slow_uploads(r, canary, service)
        since = time.time()
        http_framing(r, service)
        time.sleep(0.5)
        canary.check(r, "smuggling and HEAD", since)
        connection_limit(r, binary, db, work)
        flood(r, canary, binary, work)
        kill_under_flood(r, binary, work)
        descriptor_limit(r, binary, db, work)
        missing_database(r, binary, db, work)
        posture(r, binary, work)
    finally:
        if canary:
            canary.stop.set()
            canary.join()
        if service:
            r.check("serve stops cleanly on SIGTERM", service.stop() == 0)
        shutil.rmtree(work, ignore_errors=True)
    return r.finish()


if __name__ == "__main__":
    sys.exit(main())
