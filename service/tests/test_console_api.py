#!/usr/bin/env python3
"""The console's listener and API on the real velmora-lookupd over SQLite: tokens (made,
listed, stored only as a salted digest, refused without, in a cookie or once removed), the
page's headers, the unknown files in sorted pages, search, verdicts that the next lookup
uses and the audit log records, and hourly counts that survive a restart.
Usage: test_console_api.py BINARY"""
import os
import re
import shutil
import sys
import tempfile
import time

import console_client as console
import harness
import scanner_peer as peer

BAD_SHA1 = "00006b30806f915911349d82beeb1aeb9025adb4"  # Win64/LunarLoader.A
HOSTILE_COMPANY = 'Evil "Corp"\t</script><script>alert(1)</script>\u00e9'  # the tab is stored as a space


def unknown_sha1(i):
    return "%040x" % (0xabc0000 + i)


def unknown_md5(i):
    return "%032x" % (0xdef0000 + i)


def main():
    binary = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="lookupd-console-")
    db = os.path.join(work, "lookup.sqlite")
    r = harness.Results()
    service = None
    try:
        harness.run_cli(binary, "import", "--database", db,
                        os.path.join(harness.DATA, "known_bad.csv"))

        # Tokens.
        made = harness.run_cli(binary, "token", "add", "--database", db, "alice")
        token = made.stdout.strip()
        r.check("token add prints one token of 64 hex digits",
                re.fullmatch(r"[0-9a-f]{64}", token) is not None, made.stdout)
        other = harness.run_cli(binary, "token", "add", "--database", db, "bob").stdout.strip()
        listed = harness.run_cli(binary, "token", "list", "--database", db).stdout
        r.check("token list names the tokens, never shows them",
                "alice" in listed and "bob" in listed and token not in listed, listed)
        for args, why in ((("add", "alice"), "a taken name"), (("add", "no spaces"), "a bad name"),
                          (("remove", "carol"), "an unknown name")):
            done = harness.run_cli(binary, "token", *args, "--database", db, check=False)
            r.check("token %s is refused: %s" % (args[0], why), done.returncode != 0, done.stderr)
        with open(db, "rb") as f:
            stored = f.read()
        r.check("the database holds no token, only a salted digest",
                token.encode() not in stored and token[16:].encode() not in stored)

        service = harness.Service(binary, db, host="127.0.0.85", workdir=work,
                                  settings=[("flush-interval-ms", 100),
                                            ("admin-listen", "127.0.0.86:0")])
        admin = ("127.0.0.86", service.admin_port())

        # The scanners' listener serves none of it.
        for path in ("/", "/app.js", "/api/v1/overview"):
            status, _ = service.get(path)
            r.check("the scanners' listener does not serve " + path, status == 404, status)

        # Refusals: every API call needs the token in the Authorization header.
        for name, path, headers in (
                ("no token", "/api/v1/overview", {}),
                ("a wrong token", "/api/v1/overview", {"Authorization": "Bearer " + "0" * 64}),
                ("a token's id with another secret",
                 "/api/v1/overview", {"Authorization": "Bearer " + token[:16] + "0" * 48}),
                ("a token in a cookie", "/api/v1/overview", {"Cookie": "token=" + token}),
                ("a token in a cookie named as the header",
                 "/api/v1/session", {"Cookie": "Authorization=Bearer " + token}),
                ("a token in the query", "/api/v1/session?token=" + token, {}),
                ("an unknown path without a token", "/api/v1/nothing", {})):
            status, headers_back, body = console.call(admin, path, headers=headers)
            r.check("401 for %s" % name,
                    status == 401 and headers_back.get("www-authenticate") == "Bearer"
                    and "unavailable" not in str(body), (status, body))
        status, _, body = console.call(admin, "/api/v1/session", token)
        r.check("the token is taken", status == 200 and body == {"token_name": "alice"}, body)

        # The page: embedded, with headers that forbid inline script and framing.
        status, headers, page = console.call(admin, "/")
        csp = headers.get("content-security-policy", "")
        r.check("the page is served with a strict policy",
                status == 200 and "script-src 'self'" in csp and "frame-ancestors 'none'" in csp
                and "unsafe-inline" not in csp and headers.get("x-content-type-options") == "nosniff",
                headers)
        scripts = re.findall(r"<script([^>]*)>(.*?)</script>", page, re.S)
        r.check("the page has no inline script or handler",
                scripts and all('src="' in attrs and not body.strip() for attrs, body in scripts)
                and re.search(r"\son[a-z]+=", page) is None, scripts)
        status, headers, script = console.call(admin, "/app.js")
        r.check("the page's script puts no text in as markup",
                status == 200 and headers["content-type"].startswith("text/javascript")
                and not re.search(r"innerHTML|outerHTML|insertAdjacentHTML|document\.write", script))
        status, _, chart = console.call(admin, "/chart.min.js")
        r.check("Chart.js is served from the embedded copy",
                status == 200 and "Chart.js v3" in chart[:200], chart[:100])
        status, headers, _ = console.call(admin, "/api/v1/overview", token)
        r.check("API answers carry the same headers and are not cached",
                "frame-ancestors 'none'" in headers.get("content-security-policy", "")
                and headers.get("x-content-type-options") == "nosniff"
                and headers.get("cache-control") == "no-store", headers)

        # Uploads: file i is seen i times; some uploads carry a known-bad file.
        uploads = 0
        for round_number in range(6):
            sections = [peer.file_section(i, unknown_md5(i), unknown_sha1(i),
                                          company=HOSTILE_COMPANY if i == 3 else "Vendor %d" % i,
                                          size=1000 + i)
                        for i in range(1, 7) if i > round_number]
            sections.append(peer.file_section(100, "0" * 32, BAD_SHA1))
            status, _ = peer.lookup(service.address, peer.document(sections))
            assert status == 200
            uploads += 1
            time.sleep(0.02)
        time.sleep(0.5)

        status, _, overview = console.call(admin, "/api/v1/overview", token)
        r.check("overview: a week of hours, the uploads' counts",
                status == 200 and len(overview["hours"]) == 168
                and overview["totals"] == {"lookups": uploads, "findings": uploads,
                                           "unknown_files": 21}
                and overview["unknown_files"] == 6, overview.get("totals"))
        r.check("overview: top detections, lists version, filter, database",
                overview["top_detections"] == [{"name": "Win64/LunarLoader.A", "findings": uploads}]
                and overview["hash_filter"]["built"] and overview["hash_filter"]["current"]
                and overview["database"]["engine"] == "sqlite"
                and overview["database"]["size_bytes"] > 0 and overview["lists_version"] > 0,
                {k: v for k, v in overview.items() if k != "hours"})

        # Unknown files in pages and orders.
        def page(query):
            status, _, body = console.call(admin, "/api/v1/unknown?" + query, token)
            return status, body

        status, first = page("sort=times_seen&order=desc&per_page=4")
        r.check("most seen first, one more page",
                status == 200 and [f["times_seen"] for f in first["files"]] == [6, 5, 4, 3]
                and first["has_more"], first)
        status, second = page("sort=times_seen&order=desc&per_page=4&page=2")
        r.check("the last page", [f["times_seen"] for f in second["files"]] == [2, 1]
                and not second["has_more"], second)
        _, ascending = page("sort=times_seen&order=asc")
        r.check("least seen first", [f["times_seen"] for f in ascending["files"]] == [1, 2, 3, 4, 5, 6])
        _, by_first = page("sort=first_seen&order=asc")
        _, by_last = page("sort=last_seen&order=asc")
        r.check("by first and last seen",
                [f["first_seen"] for f in by_first["files"]] == sorted(f["first_seen"] for f in by_first["files"])
                and by_last["files"][0]["sha1"] == unknown_sha1(1), (by_first, by_last))
        hostile = [f for f in first["files"] if f["sha1"] == unknown_sha1(3)]
        r.check("a hostile company comes back as exactly the text sent",
                hostile and hostile[0]["company"] == HOSTILE_COMPANY.replace("\t", " "), hostile)
        for query in ("sort=name", "order=up", "per_page=201", "page=0", "page=x"):
            status, body = page(query)
            r.check("bad page query refused: " + query, status == 400, (status, body))

        status, _, found = console.call(admin, "/api/v1/search?q=" + unknown_md5(4).upper(), token)
        r.check("search by MD5 finds the file",
                status == 200 and [f["sha1"] for f in found["files"]] == [unknown_sha1(4)], found)
        status, _, found = console.call(admin, "/api/v1/files/" + unknown_sha1(4), token)
        r.check("a file's record with the verdicts of both its hashes",
                status == 200 and found["files"][0]["times_seen"] == 4
                and set(found["verdicts"]) == {unknown_sha1(4), unknown_md5(4)}
                and found["verdict"] == {"verdict": "none"}, found)
        status, _, _ = console.call(admin, "/api/v1/files/nothex", token)
        r.check("not a hash: 400", status == 400)

        # Verdicts, as the next lookup sees them, each moving the lists version.
        target = unknown_sha1(6)
        document = peer.document([peer.file_section(1, unknown_md5(6), target)])

        def lists_version():
            stats = harness.run_cli(binary, "stats", "--database", db).stdout
            return int(harness.parse_pairs(stats)["lists_version"])

        for action, verdict, name, want in (
                ("known-bad", "bad", "Trojan.Win32.FromConsole", [(1, "Trojan.Win32.FromConsole")]),
                ("renamed", "bad", "Trojan.Win32.Renamed", [(1, "Trojan.Win32.Renamed")]),
                ("allowed", "allowed", None, []),
                ("known-bad again", "bad", "Trojan.Win32.Again", [(1, "Trojan.Win32.Again")]),
                ("removed", "none", None, [])):
            before = lists_version()
            status, _, body = console.set_verdict(admin, token if action != "allowed" else other,
                                                  target, verdict, name)
            _, answer = peer.lookup(service.address, document)
            r.check("verdict %s: the next lookup answers %s" % (action, want),
                    status == 200 and peer.findings(answer) == want and lists_version() == before + 1,
                    (status, body, answer))
        before = lists_version()
        status, _, body = console.set_verdict(admin, token, target, "none")
        r.check("a verdict that changes nothing moves nothing", status == 200
                and lists_version() == before, body)
        r.check("the allow-list verdict took the file off the bad list",
                harness.run_cli(binary, "remove", "--database", db, target, check=False).returncode != 0)

        for why, body, headers, want in (
                ("a name with a line break", {"verdict": "bad", "name": "Two\nLines"}, None, 400),
                ("an empty name", {"verdict": "bad", "name": ""}, None, 400),
                ("a name of 260 characters", {"verdict": "bad", "name": "x" * 260}, None, 400),
                ("an unknown verdict", {"verdict": "maybe"}, None, 400),
                ("not JSON", b"verdict=bad", {"Content-Type": "application/json"}, 400),
                ("a form post", b"verdict=bad", {"Content-Type": "application/x-www-form-urlencoded"}, 415),
                ("a body over the limit", b"x" * 20000, {"Content-Type": "application/json"}, 413)):
            status, _, answer = console.call(admin, "/api/v1/files/%s/verdict" % target, token,
                                             body, headers)
            r.check("verdict refused: " + why, status == want, (status, answer))
        status, _, _ = console.call(admin, "/api/v1/files/%s/verdict" % target, token, method="GET")
        r.check("GET on a verdict: 405", status == 405)
        status, _, body = console.set_verdict(admin, None, target, "bad", "Trojan.NoToken")
        r.check("a verdict without a token is refused and changes nothing",
                status == 401 and lists_version() == before, body)

        status, _, audit = console.call(admin, "/api/v1/audit", token)
        entries = audit["entries"]
        r.check("the audit log: every change, newest first, who, before and after",
                status == 200 and [(e["token_name"], e["old_verdict"], e["new_verdict"]) for e in entries] == [
                    ("alice", "bad:Trojan.Win32.Again", "none"),
                    ("alice", "allowed", "bad:Trojan.Win32.Again"),
                    ("bob", "bad:Trojan.Win32.Renamed", "allowed"),
                    ("alice", "bad:Trojan.Win32.FromConsole", "bad:Trojan.Win32.Renamed"),
                    ("alice", "none", "bad:Trojan.Win32.FromConsole")]
                and all(e["hash"] == target and e["time"] > 0 for e in entries), entries)

        # A removed token stops at once.
        harness.run_cli(binary, "token", "remove", "--database", db, "bob")
        status, _, _ = console.call(admin, "/api/v1/session", other)
        r.check("a removed token is refused at its next call", status == 401)

        # The counts per hour are in the database: a restart keeps them.
        time.sleep(0.3)
        _, _, before_restart = console.call(admin, "/api/v1/overview", token)
        r.check("service stops cleanly with the console open", service.stop() == 0)
        service = harness.Service(binary, db, host="127.0.0.85", workdir=work,
                                  settings=[("admin-listen", "127.0.0.86:0")])
        admin = ("127.0.0.86", service.admin_port())
        _, _, after_restart = console.call(admin, "/api/v1/overview", token)
        r.check("hourly counts survive a restart",
                after_restart["totals"] == before_restart["totals"]
                and after_restart["totals"]["lookups"] == uploads + 5, after_restart["totals"])
        service.stop()

        # Off by default; a port alone listens on loopback.
        service = harness.Service(binary, db, host="127.0.0.85", workdir=work)
        time.sleep(0.3)
        r.check("no admin listener unless asked", "listener=admin" not in open(service.log_path).read())
        service.stop()
        service = harness.Service(binary, db, host="127.0.0.85", workdir=work,
                                  settings=[("admin-listen", "0")])
        service.admin_port()
        r.check("--admin-listen PORT listens on 127.0.0.1",
                "listener=admin address=127.0.0.1 " in open(service.log_path).read())
    finally:
        if service:
            service.stop()
        shutil.rmtree(work, ignore_errors=True)
    return r.finish()


if __name__ == "__main__":
    sys.exit(main())
