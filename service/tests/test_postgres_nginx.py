#!/usr/bin/env python3
"""Several instances on one PostgreSQL 15 database behind nginx: every lookup answered, no
finding lost, unknown-file counts exact across instances, an analyst's change seen by all,
and the console of one instance changing what the other answers.
Usage: test_postgres_nginx.py BINARY"""
import os
import random
import shutil
import sys
import tempfile
import threading
import time
import zlib

import console_client as console
import harness
import scanner_peer as peer
import servers

BAD = [("00006b30806f915911349d82beeb1aeb9025adb4", "Win64/LunarLoader.A"),
       ("00143c457c8885fd935fc5d5a6ba07a4", "Riskware.VulnerableDriver.EIO")]
ALLOWED_MD5 = "d41d8cd98f00b204e9800998ecf8427e"
CLIENTS = 8
UPLOADS_PER_CLIENT = 25


def main():
    binary = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="lookupd-pg-")
    r = harness.Results()
    pg = proxy = None
    instances = []
    try:
        pg = servers.Postgres(work)
        db = pg.conninfo
        harness.run_cli(binary, "import", "--database", db,
                        os.path.join(harness.DATA, "known_bad.csv"),
                        os.path.join(harness.DATA, "allowed.csv"))
        harness.run_cli(binary, "add", "--database", db, ALLOWED_MD5, "Trojan.AlsoListedBad")
        harness.run_cli(binary, "stamp", "--database", db, "240101-120000")
        stats = harness.parse_pairs(harness.run_cli(binary, "stats", "--database", db).stdout)
        r.check("import into PostgreSQL", int(stats["bad_hashes"]) > 10000, stats)

        # Two instances migrate the same database at once: the advisory lock serialises them.
        for host, admin_host in (("127.0.0.71", "127.0.0.73"), ("127.0.0.72", "127.0.0.74")):
            instances.append(harness.Service(binary, db, host=host, workdir=work,
                                             settings=[("threads", 3), ("flush-interval-ms", 200),
                                                       ("admin-listen", admin_host + ":0")]))
        admins = [(a, i.admin_port()) for a, i in zip(("127.0.0.73", "127.0.0.74"), instances)]
        proxy = servers.Nginx(work, [i.address for i in instances], host="127.0.0.70")

        answer = peer.version_single_recv(proxy.address)
        r.check("version through nginx", answer.endswith(b"\r\n\r\n240101-120000"), answer)

        # Every client uploads documents of random known-bad, allowed and unknown files; the
        # expected answer and unknown counts are known in advance.
        unknown = ["%040x" % random.getrandbits(160) for _ in range(40)]
        expected_counts = {h: 0 for h in unknown}
        errors, lock = [], threading.Lock()
        answered = [0]

        def client(seed):
            rnd = random.Random(seed)
            counts = {}
            for _ in range(UPLOADS_PER_CLIENT):
                sections, want = [], []
                for n in range(1, rnd.randint(5, 40)):
                    kind = rnd.random()
                    if kind < 0.2:
                        h, name = rnd.choice(BAD)
                        md5, sha1 = (h, "0" * 40) if len(h) == 32 else ("0" * 32, h)
                        want.append((n, name))
                    elif kind < 0.3:
                        md5, sha1 = ALLOWED_MD5, "f" * 40
                    else:
                        sha1 = rnd.choice(unknown)
                        md5 = "e" * 32
                        counts[sha1] = counts.get(sha1, 0) + 1
                    sections.append(peer.file_section(n, md5, sha1))
                try:
                    status, body = peer.lookup(proxy.address, peer.document(sections))
                    got = peer.findings(body)
                    if status != 200 or got != want:
                        with lock:
                            errors.append((status, got, want))
                    with lock:
                        answered[0] += 1
                except OSError as e:
                    with lock:
                        errors.append(repr(e))
            with lock:
                for h, c in counts.items():
                    expected_counts[h] += c

        threads = [threading.Thread(target=client, args=(seed,)) for seed in range(CLIENTS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        r.check("every lookup answered with exactly its findings",
                not errors and answered[0] == CLIENTS * UPLOADS_PER_CLIENT,
                (errors[:3], answered[0]))
        served = [i.metric('lookupd_requests_total{route="lookup",status="200"}') for i in instances]
        r.check("both instances served lookups", all(s > 0 for s in served), served)

        # An analyst's change through the tools is seen by every instance at its next lookup,
        # and still once every instance has rebuilt its filter of listed hashes.
        def seen_by_all():
            seen = []
            for instance in instances:
                _, body = peer.lookup(instance.address,
                                      peer.document([peer.file_section(1, "e" * 32, unknown[0])]))
                seen.append(peer.findings(body))
            return seen

        for action, args, want in (
                ("an added hash is found", ("add", unknown[0], "Trojan.NewlyListed"),
                 [(1, "Trojan.NewlyListed")]),
                ("a removed hash is not found", ("remove", unknown[0]), [])):
            harness.run_cli(binary, args[0], "--database", db, *args[1:])
            seen = seen_by_all()
            r.check(action + " by every instance at once", all(s == want for s in seen), seen)
            caught_up = harness.filter_caught_up(binary, db, instances)
            seen = seen_by_all()
            r.check(action + " by every instance through its rebuilt filter",
                    caught_up and all(s == want for s in seen), (caught_up, seen))
            if not want:
                expected_counts[unknown[0]] += 2 * len(instances)

        # The console: a verdict made through one instance is the other's next answer.
        token = harness.run_cli(binary, "token", "add", "--database", db, "alice").stdout.strip()
        other = harness.run_cli(binary, "token", "add", "--database", db, "bob").stdout.strip()
        for name, headers in (("no token", {}), ("a token in a cookie", {"Cookie": "token=" + token})):
            status, _, _ = console.call(admins[1], "/api/v1/session", headers=headers)
            r.check("console on PostgreSQL: 401 for " + name, status == 401, status)
        target = unknown[1]
        doc = peer.document([peer.file_section(1, "e" * 32, target)])
        for verdict, name, want in (("bad", "Trojan.FromConsole", [(1, "Trojan.FromConsole")]),
                                    ("allowed", None, []),
                                    ("none", None, [])):
            status, _, body = console.set_verdict(admins[0], token, target, verdict, name)
            _, answer = peer.lookup(instances[1].address, doc)
            r.check("a %s verdict through one instance is the other's next answer" % verdict,
                    status == 200 and peer.findings(answer) == want, (status, body, answer))
            expected_counts[target] += 1 if verdict == "none" else 0  # allowed: not counted
        status, _, audit = console.call(admins[1], "/api/v1/audit", other)
        r.check("the other instance shows the audit log",
                status == 200 and [e["new_verdict"] for e in audit["entries"]] ==
                ["none", "allowed", "bad:Trojan.FromConsole"], audit)
        harness.run_cli(binary, "token", "remove", "--database", db, "bob")
        refused = [console.call(a, "/api/v1/session", other)[0] for a in admins]
        r.check("a removed token stops at once on every instance", refused == [401, 401], refused)

        # The counts per hour are summed over both instances.
        answered_total = sum(
            i.metric('lookupd_requests_total{route="lookup",status="200"}') for i in instances)
        deadline = time.time() + 10
        while time.time() < deadline:
            _, _, overview = console.call(admins[0], "/api/v1/overview", token)
            if overview["totals"]["lookups"] == answered_total:
                break
            time.sleep(0.2)
        r.check("overview sums the lookups of both instances",
                overview["totals"]["lookups"] == answered_total
                and overview["database"]["engine"] == "postgresql",
                (overview["totals"], answered_total))
        status, _, page = console.call(admins[1], "/api/v1/unknown?sort=times_seen&per_page=5", token)
        seen = [f["times_seen"] for f in page.get("files", [])]
        r.check("unknown files sorted on PostgreSQL",
                status == 200 and len(seen) == 5 and seen == sorted(seen, reverse=True), page)

        status, body = peer.lookup(proxy.address, b"", compressed=zlib.compress(b"junk!"))
        r.check("bad input through nginx gets its reason", status == 400 and b"UTF-16" in body,
                (status, body))

        # A database outage: every request is answered 503, the log gets one line per kind
        # of failure and a summary of the rest (PostgreSQL's messages span several lines),
        # and the instances recover without a restart.
        pg.stop()
        doc = peer.document([peer.file_section(1, "0" * 32, BAD[0][0])])
        outage_statuses = set()
        outage_end = time.time() + 12
        while time.time() < outage_end:
            for instance in instances:
                try:
                    outage_statuses.add(peer.lookup(instance.address, doc, timeout=10)[0])
                    outage_statuses.add(instance.get("/vornet/version/")[0])
                except OSError as e:
                    outage_statuses.add(repr(e))
            time.sleep(0.01)
        r.check("during the outage every request gets 503", outage_statuses == {503},
                outage_statuses)
        pg.start()
        recovered = False
        deadline = time.time() + 20
        while time.time() < deadline and not recovered:
            recovered = all(peer.lookup(i.address, doc)[0] == 200 for i in instances)
            time.sleep(0.2)
        r.check("lookups recover without a restart", recovered)
        for instance in instances:
            lines = open(instance.log_path).read().splitlines()
            errors = [line for line in lines if "level=error" in line]
            strays = [line for line in lines if not line.startswith("time=")]
            summaries = [line for line in errors if "more in the last 10 s" in line]
            r.check("the outage logged a few lines, the rest summarised, no stray lines",
                    0 < len(errors) <= 8 and summaries and not strays,
                    (len(errors), errors[:4], strays[:3]))

        for instance in instances:
            r.check("instance stops cleanly and flushes", instance.stop() == 0)
        wrong = {}
        for h, count in expected_counts.items():
            row = harness.parse_pairs(harness.run_cli(binary, "unknown", "--database", db, h).stdout)
            if int(row["times_seen"]) != count:
                wrong[h] = (row["times_seen"], count)
        r.check("unknown-file counts exact across instances", not wrong and sum(expected_counts.values()) > 0,
                wrong)
    finally:
        for instance in instances:
            instance.stop()
        if proxy:
            proxy.stop()
        if pg:
            pg.stop()
        shutil.rmtree(work, ignore_errors=True)
    return r.finish()


if __name__ == "__main__":
    sys.exit(main())
