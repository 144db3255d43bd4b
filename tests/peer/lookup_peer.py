#!/usr/bin/env python3
"""A scriptable stand-in for the lookup service, for tests only (standard library alone).

    lookup_peer.py --address 127.0.0.N --port P --script SCRIPT.json --record DIR

It listens on one loopback address and answers the version check (GET /vornet/version/) and
the lookup upload (POST /vornet/lookup/). Every request is recorded as received in DIR
(request-<n>-<kind>.bin; for an upload also request-<n>-lookup.txt, the inflated document),
and each answer is replayed as the script says. The script is a JSON object:

    {"version": [ANSWER, ...], "lookup": [ANSWER, ...],
     "max_connections": N, "lifetime": SECONDS}

The answers of a kind are used in turn, the last one again for every later request; with
max_connections the peer stops listening after that many connections (a service that goes
away); the peer always ends after `lifetime` seconds (default 120) and 1000 connections. An
ANSWER is an object with these optional members:

    status          status line, default "HTTP/1.1 200 OK"
    headers         list of further header lines
    content_length  "auto" (default, the true length), "none", or a number (a lie)
    body            body text (Latin-1)
    findings        [[section, name], ...]: "[section]" and "found=name" lines appended
    findings_by_path [[text, name], ...]: a finding for every file section of the upload
                    whose path holds the text (without regard to case), whatever its number
    found_lines     {"count": C, "section": S, "name": N, "distinct": false}: C finding lines
    chunk_sizes     list of sizes, cycled; default: all at once
    delay           seconds between chunks
    drip            seconds between single bytes (overrides chunk_sizes)
    close_after     send only this many bytes, then close (an answer cut off)
    stall_after     send this many bytes, then keep silent for `stall` seconds, then close
    stall           seconds of silence, default 30
"""
import argparse
import json
import os
import socket
import sys
import time
import zlib

PART_END = b"\r\n--123123123123--\r\n"
MAX_REQUEST = 64 << 20


def sections_by_path(document, text):
    """The numbers of the document's file sections whose path= line holds the text."""
    if not document:
        return []
    numbers = []
    number = None
    for line in document.decode("utf-16-le", "replace").split("\r\n"):
        if line.startswith("[") and line.endswith("]") and line[1:-1].isdigit():
            number = int(line[1:-1])
        elif line.startswith("path=") and number is not None and text.lower() in line.lower():
            numbers.append(number)
    return numbers


def build_answer(plan, document=None):
    body = plan.get("body", "").encode("latin-1")
    findings = list(plan.get("findings", []))
    for text, name in plan.get("findings_by_path", []):
        findings += [[number, name] for number in sections_by_path(document, text)]
    for section, name in findings:
        body += b"[%d]\r\nfound=%s\r\n" % (section, name.encode("latin-1"))
    lines = plan.get("found_lines")
    if lines:
        body += b"[%d]\r\n" % lines.get("section", 1)
        name = lines.get("name", "Trojan.Many").encode("latin-1")
        if lines.get("distinct"):
            body += b"".join(b"found=%s.%d\r\n" % (name, i) for i in range(lines["count"]))
        else:
            body += (b"found=" + name + b"\r\n") * lines["count"]
    head = plan.get("status", "HTTP/1.1 200 OK").encode("latin-1") + b"\r\n"
    for header in plan.get("headers", []):
        head += header.encode("latin-1") + b"\r\n"
    length = plan.get("content_length", "auto")
    if length == "auto":
        head += b"Content-Length: %d\r\n" % len(body)
    elif length != "none":
        head += b"Content-Length: %d\r\n" % int(length)
    return head + b"\r\n" + body


def read_request(conn, deadline):
    """The request as received: headers, and for a POST the announced body."""
    data = b""
    while b"\r\n\r\n" not in data:
        if time.time() > deadline or len(data) > MAX_REQUEST:
            return data
        part = conn.recv(65536)
        if not part:
            return data
        data += part
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or 0)
    length = min(length, MAX_REQUEST)
    while len(rest) < length and time.time() < deadline:
        part = conn.recv(65536)
        if not part:
            break
        rest += part
    return head + b"\r\n\r\n" + rest


def inflated_document(request):
    """The zlib part of an upload, inflated; None when the body is not as expected."""
    body = request.partition(b"\r\n\r\n")[2]
    start = body.find(b"\r\n\r\n")
    if not body.startswith(b"--123123123123\r\n") or start < 0 or not body.endswith(PART_END):
        return None
    try:
        return zlib.decompress(body[start + 4:-len(PART_END)])
    except zlib.error:
        return None


def send_answer(conn, plan, log, document=None):
    answer = build_answer(plan, document)
    limit = len(answer)
    if "close_after" in plan:
        limit = min(limit, int(plan["close_after"]))
    stall_after = plan.get("stall_after")
    if stall_after is not None:
        limit = min(limit, int(stall_after))
    if plan.get("drip"):
        sizes = [1]
    else:
        sizes = plan.get("chunk_sizes") or [limit or 1]
    delay = plan.get("drip") or plan.get("delay", 0)
    sent = 0
    index = 0
    try:
        while sent < limit:
            size = min(int(sizes[index % len(sizes)]), limit - sent)
            index += 1
            conn.sendall(answer[sent:sent + size])
            sent += size
            if delay and sent < limit:
                time.sleep(delay)
        if stall_after is not None:
            time.sleep(float(plan.get("stall", 30)))
    except OSError as error:
        log(f"send failed after {sent} bytes: {error}")
    log(f"answered {sent} of {len(answer)} bytes")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--record", required=True)
    args = parser.parse_args()
    if not args.address.startswith("127."):
        sys.exit("lookup_peer: loopback addresses only")
    with open(args.script) as f:
        script = json.load(f)
    os.makedirs(args.record, exist_ok=True)
    log_file = open(os.path.join(args.record, "peer.log"), "a")

    def log(text):
        log_file.write(f"{time.strftime('%H:%M:%S')} {text}\n")
        log_file.flush()

    end = time.time() + float(script.get("lifetime", 120))
    max_connections = min(int(script.get("max_connections", 1000)), 1000)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.address, args.port))
    listener.listen(8)
    log(f"listening on {args.address}:{args.port}")
    served = {"version": 0, "lookup": 0}
    count = 0
    while count < max_connections and time.time() < end:
        listener.settimeout(max(0.1, end - time.time()))
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            break
        count += 1
        with conn:
            conn.settimeout(max(0.1, end - time.time()))
            try:
                request = read_request(conn, end)
            except OSError as error:
                log(f"connection {count}: {error}")
                continue
            kind = "lookup" if request.startswith(b"POST /vornet/lookup/ ") else "version"
            with open(os.path.join(args.record, f"request-{count}-{kind}.bin"), "wb") as f:
                f.write(request)
            document = None
            if kind == "lookup":
                document = inflated_document(request)
                if document is not None:
                    with open(os.path.join(args.record, f"request-{count}-lookup.txt"), "wb") as f:
                        f.write(document)
            answers = script.get(kind) or [{}]
            plan = answers[min(served[kind], len(answers) - 1)]
            served[kind] += 1
            log(f"connection {count}: {kind} request of {len(request)} bytes")
            send_answer(conn, plan, log, document)
    listener.close()
    log("stopped")


if __name__ == "__main__":
    main()
