#!/usr/bin/env python3
"""The real velmora-lookupd on SQLite, spoken to as the scanner speaks: the version check's
single receive, lookups with known-bad, allow-listed and unknown files, the database tools,
and hostile clients that must be refused in bounded time and memory while others are
served. Usage: test_service.py BINARY"""
import os
import re
import shutil
import socket
import sys
import tempfile
import threading
import time
import zlib

import harness
import scanner_peer as peer

BAD_SHA1 = "00006b30806f915911349d82beeb1aeb9025adb4"    # Win64/LunarLoader.A
BAD_MD5 = "00143c457c8885fd935fc5d5a6ba07a4"             # Riskware.VulnerableDriver.EIO
EMPTY_MD5 = "d41d8cd98f00b204e9800998ecf8427e"           # allow-listed (empty file)
EMPTY_SHA1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709"
UNKNOWN_SHA1 = "1234567890abcdef1234567890abcdef12345678"
UNKNOWN_MD5 = "1234567890abcdef1234567890abcdef"


def raw_exchange(address, data, timeout=10, close_write=False):
    """Sends bytes, returns everything the server sends until it closes (or times out)."""
    with socket.create_connection(address, timeout=timeout) as sock:
        sock.sendall(data)
        if close_write:
            sock.shutdown(socket.SHUT_WR)
        return harness.read_to_close(sock)


def send_body_then_read(address, data, chunk=65536):
    """Sends in pieces as long as the server takes them, then reads its answer: a server that
    refuses mid-body answers and stops reading."""
    with socket.create_connection(address, timeout=10) as sock:
        try:
            for at in range(0, len(data), chunk):
                sock.sendall(data[at:at + chunk])
        except (BrokenPipeError, ConnectionResetError):
            pass
        return harness.read_to_close(sock)


def multipart(compressed, closing=True):
    body = b"".join(peer.upload_writes("x", compressed)[5:])
    return body if closing else body[:-20]


def post(body, content_length=None):
    length = len(body) if content_length is None else content_length
    return (b"POST /vornet/lookup/ HTTP/1.1\r\nHost: x\r\n"
            b"Content-Type: multipart/form-data; boundary=123123123123\r\n"
            b"Content-Length: %d\r\n\r\n" % length) + body


def status_of(answer):
    try:
        return int(answer.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return None


def main():
    binary = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="lookupd-sqlite-")
    db = os.path.join(work, "lookup.sqlite")
    r = harness.Results()
    service = None
    try:
        harness.run_cli(binary, "import", "--database", db,
                        os.path.join(harness.DATA, "known_bad.csv"),
                        os.path.join(harness.DATA, "allowed.csv"))
        # The empty file is also put on the bad list: the allow-list must still win.
        harness.run_cli(binary, "add", "--database", db, EMPTY_SHA1, "Trojan.EmptyListedBad")
        again = harness.run_cli(binary, "import", "--database", db,
                                os.path.join(harness.DATA, "known_bad.csv"))
        r.check("import again adds nothing", "0 new" in again.stdout, again.stdout)
        stats = harness.parse_pairs(harness.run_cli(binary, "stats", "--database", db).stdout)
        r.check("stats count the shipped lists",
                int(stats["bad_hashes"]) > 10000 and int(stats["allowed_hashes"]) > 10000, stats)

        service = harness.Service(binary, db, host="127.0.0.61", workdir=work,
                                  settings=[("read-timeout-ms", 1500), ("flush-interval-ms", 100),
                                            ("max-document-bytes", 64 << 20),
                                            ("max-connections", 64), ("threads", 4),
                                            ("max-inflight-body-bytes", 16 << 20)])
        address = service.address

        # The version check: no build published yet, then a stamp set while serving.
        answer = peer.version_single_recv(address)
        r.check("version without a stamp gives a stamp that never prompts",
                answer.endswith(b"\r\n\r\n000000-000000"), answer)
        harness.run_cli(binary, "stamp", "--database", db, "120315-083000")
        bad_stamp = harness.run_cli(binary, "stamp", "--database", db, "120231-000000", check=False)
        r.check("an impossible stamp is refused", bad_stamp.returncode != 0)
        answer = peer.version_single_recv(address)
        head, _, body = answer.partition(b"\r\n\r\n")
        r.check("version answer arrives whole in one receive of at most 1,024 bytes",
                len(answer) <= 1024 and body == b"120315-083000", answer)
        r.check("version answer status line and Content-Length",
                head.startswith(b"HTTP/1.1 200 OK\r\n") and b"\r\nContent-Length: 13" in head, head)

        # Lookups.
        sections = [
            peer.file_section(1, UNKNOWN_MD5, UNKNOWN_SHA1, company="Firma\u00e9", signer="Signer"),
            peer.file_section(2, "0" * 32, BAD_SHA1.upper()),
            peer.file_section(3, BAD_MD5, "0" * 40),
            peer.file_section(4, EMPTY_MD5, EMPTY_SHA1),
            # A version string with a line break forges a digest after the real one.
            peer.file_section(5, UNKNOWN_MD5, UNKNOWN_SHA1, version="1.0\r\nsig8=" + BAD_SHA1),
        ]
        status, body = peer.lookup(address, peer.document(sections, [("adware.x", "C:\\x.exe")]))
        found = peer.findings(body)
        r.check("lookup answers 200", status == 200, (status, body))
        r.check("known-bad SHA-1 found with its name", (2, "Win64/LunarLoader.A") in found, found)
        r.check("vulnerable driver by MD5 gets the riskware name",
                (3, "Riskware.VulnerableDriver.EIO") in found, found)
        r.check("allow-listed file never found, even when also listed bad",
                all(n != 4 for n, _ in found), found)
        r.check("a forged digest does not replace the real one", all(n != 5 for n, _ in found), found)
        r.check("unknown files give nothing", len(found) == 2, found)

        # The analyst's tools take effect on the running service: at the next lookup, and
        # still once the service's filter of listed hashes has been rebuilt in the background.
        r.check("the filter of listed hashes is built before listening",
                re.search(r"event=hash_filter lists_version=\d+ hashes=\d{5,} bytes=\d+ build_ms=",
                          open(service.log_path).read().split("event=listening")[0]) is not None)
        for action, args, section, want in (
                ("an added hash is found", ("add", UNKNOWN_MD5, "Trojan.AddedByAnalyst"),
                 sections[0], [(1, "Trojan.AddedByAnalyst")]),
                ("a removed hash is not", ("remove", UNKNOWN_MD5), sections[0], []),
                ("a known-bad hash put on the allow-list is not", ("add", "--allow", BAD_SHA1.upper()),
                 sections[1], [])):
            harness.run_cli(binary, args[0], "--database", db, *args[1:])
            document = peer.document([section])
            _, body = peer.lookup(address, document)
            r.check(action + " at once", peer.findings(body) == want, body)
            caught_up = harness.filter_caught_up(binary, db, [service])
            _, body = peer.lookup(address, document)
            r.check(action + " through the rebuilt filter", caught_up and peer.findings(body) == want,
                    (caught_up, body))
        harness.run_cli(binary, "remove", "--database", db, "--allow", BAD_SHA1)
        bad_name = harness.run_cli(binary, "add", "--database", db, UNKNOWN_MD5, "Two\nLines",
                                   check=False)
        r.check("a name that could forge answer lines is refused", bad_name.returncode != 0)

        time.sleep(0.5)  # one flush interval
        unknown = harness.parse_pairs(
            harness.run_cli(binary, "unknown", "--database", db, UNKNOWN_SHA1).stdout)
        # Sections 1 and 5 of the first lookup, and the two after the removal (the two between
        # were findings).
        r.check("unknown file counted per hash", unknown.get("times_seen") == "4", unknown)
        r.check("unknown file keeps company and signer, no path",
                unknown.get("company") == "Firma\u00e9" and unknown.get("signer") == "Signer"
                and "system32" not in open(db, "rb").read().decode("latin-1"), unknown)

        # Hostile clients, each while a well-behaved client keeps being served.
        canary_times, canary_errors, stop = [], [], threading.Event()

        def canary():
            doc = peer.document([peer.file_section(1, "0" * 32, BAD_SHA1)])
            while not stop.is_set():
                started = time.time()
                try:
                    status, body = peer.lookup(address, doc, timeout=10)
                    if status != 200 or b"LunarLoader" not in body:
                        canary_errors.append((status, body))
                except OSError as e:
                    canary_errors.append(repr(e))
                canary_times.append(time.time() - started)
                time.sleep(0.05)

        canary_thread = threading.Thread(target=canary)
        canary_thread.start()
        unknown_before = harness.parse_pairs(
            harness.run_cli(binary, "stats", "--database", db).stdout)["unknown_sightings"]

        def timed(name, action, expect_status, limit_s):
            started = time.time()
            answer = action()
            elapsed = time.time() - started
            _, _, body = answer.partition(b"\r\n\r\n")
            one_line = expect_status is None or expect_status == 200 or (
                body.endswith(b"\r\n") and body.count(b"\n") == 1)
            r.check("%s: answered %s in bounded time" % (name, expect_status),
                    status_of(answer) == expect_status and elapsed < limit_s and one_line,
                    (answer[:300], elapsed))

        timed("huge Content-Length", lambda: raw_exchange(address, post(b"", 10 ** 12)), 413, 3)

        def drip():
            with socket.create_connection(address, timeout=10) as sock:
                sock.sendall(post(b"x" * 1000)[:-1000])
                try:
                    for _ in range(100):  # a byte every 100 ms, for up to 10 s
                        sock.sendall(b"x")
                        time.sleep(0.1)
                except (BrokenPipeError, ConnectionResetError):
                    pass
                return harness.read_to_close(sock)

        timed("endless drip", drip, 400, 9)
        timed("drip in the headers",
              lambda: raw_exchange(address, b"POST /vornet/lookup/ HTTP/1.1\r\nHost: x\r\n"), 400, 5)

        compressor = zlib.compressobj()
        zero = bytes(1 << 20)
        bomb = b"".join(compressor.compress(zero) for _ in range(1024)) + compressor.flush()
        timed("zip bomb (1 GiB in %d KiB)" % (len(bomb) >> 10),
              lambda: raw_exchange(address, post(multipart(bomb))), 413, 10)
        r.check("zip bomb costs no more memory than the limit",
                service.rss_peak_kib() < 300 * 1024, service.rss_peak_kib())

        timed("truncated multipart",
              lambda: raw_exchange(address, post(multipart(zlib.compress(peer.document([])), False))),
              400, 3)
        many = peer.document([peer.file_section(i, UNKNOWN_MD5, UNKNOWN_SHA1)
                              for i in range(1, 100001)])
        timed("10^5 sections", lambda: raw_exchange(address, post(multipart(zlib.compress(many)))),
              413, 10)
        odd = ("\u0000\ud800\udfff\ufffe").encode("utf-16-le", "surrogatepass")
        odd_doc = peer.document([peer.file_section(1, "0" * 32, BAD_SHA1, company="x")]).replace(
            "company=x".encode("utf-16-le"), "company=".encode("utf-16-le") + odd)
        timed("NULs and odd surrogates are answered",
              lambda: raw_exchange(address, post(multipart(zlib.compress(odd_doc))), close_write=True),
              200, 3)
        timed("odd byte count", lambda: raw_exchange(
            address, post(multipart(zlib.compress(peer.document([]) + b"x")))), 400, 3)
        timed("not a request document", lambda: raw_exchange(
            address, post(multipart(zlib.compress("hello".encode("utf-16-le"))))), 400, 3)
        timed("not HTTP", lambda: raw_exchange(address, b"\x16\x03\x01\x00\xff garbage\r\n\r\n"),
              400, 3)
        timed("cut off mid-body", lambda: raw_exchange(address, post(b"x" * 100, 1000),
                                                       close_write=True), None, 3)

        stop.set()
        canary_thread.join()
        r.check("the well-behaved client was served throughout",
                not canary_errors and len(canary_times) > 20 and max(canary_times) < 2.0,
                (canary_errors[:3], len(canary_times), max(canary_times or [0])))
        # More connections than allowed: the extra ones are closed, the others still served.
        idle = [socket.create_connection(address) for _ in range(70)]
        time.sleep(0.3)
        for sock in idle:
            sock.close()
        time.sleep(0.1)
        refused = service.metric("lookupd_connections_refused_total")
        r.check("connections over the limit are refused", refused >= 6, refused)

        # Bodies being read share one memory budget (16 MiB here), taken as their bytes
        # arrive: a second large upload while one holds most of it is told to come back; once
        # it is gone, uploads pass again.
        holder = socket.create_connection(address, timeout=10)
        holder.sendall(post(b"x" * (14 << 20), 15 << 20))
        time.sleep(0.2)
        busy = send_body_then_read(address, post(b"x" * (3 << 20)))
        holder.close()
        time.sleep(0.2)
        status, body = peer.lookup(address, peer.document([peer.file_section(1, "0" * 32, BAD_SHA1)]))
        r.check("uploads beyond the body budget get 503, later ones pass",
                status_of(busy) == 503 and b"busy" in busy and status == 200, (busy[:200], status))

        time.sleep(0.3)
        unknown_after = harness.parse_pairs(
            harness.run_cli(binary, "stats", "--database", db).stdout)["unknown_sightings"]
        r.check("refused uploads wrote nothing", unknown_after == unknown_before,
                (unknown_before, unknown_after))
        for reason in ("busy", "body_limit", "read_timeout", "inflate_limit", "truncated_multipart",
                       "too_many_sections", "not_utf16", "not_document", "bad_http"):
            _, text = service.get("/metrics")
            r.check("refusals counted: " + reason,
                    'lookupd_rejected_total{reason="%s"}' % reason in text)
        status, text = service.get("/healthz")
        r.check("healthz", status == 200 and text.strip() == "ok", (status, text))
        r.check("one log line per request with sections, findings and duration",
                "route=lookup status=200 client=127.0.0.1 sections=6 files=5 findings=2" in open(service.log_path).read())
    finally:
        if service:
            code = service.stop()
            r.check("serve stops cleanly on SIGTERM", code == 0, code)
        shutil.rmtree(work, ignore_errors=True)
    return r.finish()


if __name__ == "__main__":
    sys.exit(main())
