#!/usr/bin/env python3
"""The console's figures, on loopback, against the real velmora-lookupd on SQLite:

  console_unknown_page_ms   the first page (50) of the unknown files, most seen first, at
                            ROWS unknown files: p99 over 200 calls (goal at most 50)
  console_overview_ms       the overview at ROWS unknown files and 30 days of hourly counts
                            (40 detection names an hour): p99 over 200 calls (goal at most 100)

  ..._postgres              the same on PostgreSQL 15 (started here as for the tests)

Usage: bench_console.py BUILD_DIR [ROWS]   (ROWS default 1 million)
Each call is one request on a kept-alive connection, as the page makes them."""
import http.client
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "service", "tests"))
import servers  # noqa: E402

CALLS = 200
HOURS = 30 * 24
NAMES_PER_HOUR = 40


def p99(samples):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))]


def fill(db, rows):
    """ROWS unknown files with random keys and counts, and 30 days of hourly counts ending now."""
    now_hour = int(time.time()) // 3600
    con = sqlite3.connect(db)
    con.execute("PRAGMA journal_mode = WAL")
    with con:
        con.execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
            " INSERT INTO unknown_files (file_key, sha1, md5, size, company, product, version,"
            " signer, first_seen, last_seen, times_seen)"
            " SELECT k, k, lower(hex(randomblob(16))), abs(random()) % 10000000,"
            " 'Vendor ' || (i % 5000) || ' Corporation', 'Product ' || (i % 20000),"
            " (i % 9) || '.' || (i % 17) || '.' || (i % 101) || '.0',"
            " CASE WHEN i % 3 = 0 THEN 'Vendor ' || (i % 5000) || ' Corporation' ELSE '' END,"
            " f, f + abs(random()) % 2592000, 1 + abs(random()) % 100000"
            " FROM (SELECT i, lower(hex(randomblob(20))) AS k,"
            "       ? - abs(random()) % 2592000 AS f FROM n)",
            (rows, now_hour * 3600))
        con.executemany(
            "INSERT INTO activity_hours (hour, lookups, findings, unknown_files) VALUES (?, ?, ?, ?)",
            [(h, 5000 + h % 977, 40 + h % 31, 90000 + h % 1013)
             for h in range(now_hour - HOURS + 1, now_hour + 1)])
        con.executemany(
            "INSERT INTO detection_hours (hour, name, findings) VALUES (?, ?, ?)",
            [(h, "Trojan.Win32.Family%d" % ((h + n * 7) % 400), 1 + (h * n) % 50)
             for h in range(now_hour - HOURS + 1, now_hour + 1) for n in range(NAMES_PER_HOUR)])
    con.close()


def fill_postgres(pg, rows):
    """The same table contents on PostgreSQL, made by the server itself."""
    now = int(time.time()) // 3600 * 3600
    sql = """
INSERT INTO unknown_files (file_key, sha1, md5, size, company, product, version, signer,
                           first_seen, last_seen, times_seen)
SELECT k, k, md5(random()::text), (random() * 10000000)::bigint,
       'Vendor ' || (i %% 5000) || ' Corporation', 'Product ' || (i %% 20000),
       (i %% 9) || '.' || (i %% 17) || '.' || (i %% 101) || '.0',
       CASE WHEN i %% 3 = 0 THEN 'Vendor ' || (i %% 5000) || ' Corporation' ELSE '' END,
       f, f + (random() * 2592000)::bigint, 1 + (random() * 100000)::bigint
FROM (SELECT i, md5(random()::text) || substr(md5(random()::text), 1, 8) AS k,
             %(now)d - (random() * 2592000)::bigint AS f
      FROM generate_series(1, %(rows)d) AS i) AS g;
INSERT INTO activity_hours (hour, lookups, findings, unknown_files)
SELECT h, 5000 + h %% 977, 40 + h %% 31, 90000 + h %% 1013
FROM generate_series(%(first)d, %(last)d) AS h;
INSERT INTO detection_hours (hour, name, findings)
SELECT h, 'Trojan.Win32.Family' || ((h + n * 7) %% 400), 1 + (h * n) %% 50
FROM generate_series(%(first)d, %(last)d) AS h, generate_series(0, %(names)d - 1) AS n;
""" % {"now": now, "rows": rows, "first": now // 3600 - HOURS + 1, "last": now // 3600,
       "names": NAMES_PER_HOUR}
    subprocess.run(pg.as_user.command(
        [servers.PG_BIN + "/psql", "-h", pg.host, "-p", str(pg.port), "-U", "lookupd", "-d", "lookup",
         "-q", "-v", "ON_ERROR_STOP=1", "-c", sql, "-c", "VACUUM ANALYZE"]),
        check=True, capture_output=True)


def measure(binary, db, work, suffix):
    token = subprocess.run([binary, "token", "add", "--database", db, "bench"], check=True,
                           capture_output=True, text=True).stdout.strip()
    log_path = os.path.join(work, "serve%s.log" % suffix)
    log = open(log_path, "w")
    process = subprocess.Popen([binary, "serve", "--database", db, "--listen", "127.0.0.92:0",
                                "--admin-listen", "127.0.0.93:0"], stdout=log, stderr=log)
    try:
        port = None
        deadline = time.time() + 60
        while port is None and time.time() < deadline and process.poll() is None:
            match = re.search(r"listener=admin address=\S+ port=(\d+)", open(log_path).read())
            port = int(match.group(1)) if match else None
            time.sleep(0.05)
        if port is None:
            raise RuntimeError("serve did not start: " + open(log_path).read())
        connection = http.client.HTTPConnection("127.0.0.93", port, timeout=30)
        headers = {"Authorization": "Bearer " + token}

        def timed(path):
            samples = []
            for call in range(CALLS + 5):
                begin = time.perf_counter()
                connection.request("GET", path, headers=headers)
                response = connection.getresponse()
                body = response.read()
                elapsed = (time.perf_counter() - begin) * 1000
                if response.status != 200:
                    raise RuntimeError("%s: %d %s" % (path, response.status, body[:200]))
                if call >= 5:  # the first calls warm the caches and prepare statements
                    samples.append(elapsed)
            return p99(samples), sorted(samples)[len(samples) // 2]

        figures = {}
        for name, path in (("console_unknown_page_ms", "/api/v1/unknown?sort=times_seen&order=desc"),
                           ("console_unknown_page_last_seen_ms",
                            "/api/v1/unknown?sort=last_seen&order=desc"),
                           ("console_overview_ms", "/api/v1/overview")):
            figures[name + suffix], median = timed(path)
            print("console bench: %s%s median %.2f ms" % (name, suffix, median), file=sys.stderr)
        connection.close()
        return figures
    finally:
        process.terminate()
        process.wait()
        log.close()


def main():
    build = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    binary = os.path.join(build, "service", "velmora-lookupd")
    work = tempfile.mkdtemp(prefix="console-bench-")
    pg = None
    try:
        db = os.path.join(work, "lookup.sqlite")
        # The service makes no database but by an import: the shipped lists make the schema.
        lists = [os.path.join(ROOT, "service", "data", name) for name in ("known_bad.csv",
                                                                          "allowed.csv")]
        subprocess.run([binary, "import", "--database", db] + lists, check=True,
                       capture_output=True)
        started = time.time()
        fill(db, rows)
        print("console bench: %d unknown files and %d hours made in %.1f s"
              % (rows, HOURS, time.time() - started), file=sys.stderr)
        figures = measure(binary, db, work, "")

        pg = servers.Postgres(work)
        subprocess.run([binary, "import", "--database", pg.conninfo] + lists, check=True,
                       capture_output=True)
        started = time.time()
        fill_postgres(pg, rows)
        print("console bench: the same on PostgreSQL in %.1f s" % (time.time() - started),
              file=sys.stderr)
        figures.update(measure(binary, pg.conninfo, work, "_postgres"))
        for name, value in figures.items():
            print("figure %s = %.2f" % (name, value))
    finally:
        if pg:
            pg.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
