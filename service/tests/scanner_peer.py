"""What the scanner sends and reads, for the service's tests: the request document, the
multipart upload in the scanner's eight writes, and the version check's single receive."""
import socket
import zlib

BOUNDARY = b"123123123123"


def file_section(number, md5, sha1, company="Example Corporation", product="Example",
                 version="1.0.0.0", path="c:\\windows\\system32\\x.dll", size=4096, signer=None):
    keys = [("sig1", ""), ("sig2", md5), ("sig3", ""), ("sig8", sha1), ("path", path),
            ("size", str(size)), ("company", company), ("desc", "Example file"),
            ("product", product), ("copy", ""), ("version", version)]
    if signer is not None:
        keys += [("certpk", "00"), ("certstatus", "VALID"), ("certcompany", signer),
                 ("certstart", "0"), ("certend", "0"), ("certca", "Example CA"),
                 ("certserial", "01"), ("certsha1", "00")]
    return "\r\n[%d]" % number + "".join("\r\n%s=%s" % kv for kv in keys)


def document(sections, traces=()):
    """sections: texts from file_section, in order."""
    text = "[General]\r\n\r\ntime=3\r\n\r\nos=6.1\r\n\r\nlangid=en-us\r\n\r\nrefer=\r\n\r\n"
    text += "num=%d\r\n\r\ntraces=%d\r\n\r\n" % (len(sections), len(traces))
    for k, (name, path) in enumerate(traces, 1):
        text += "[t%d]\r\nname=%s\r\npath=%s\r\n\r\n" % (k, name, path)
    text += "".join(sections) + "\r\n"
    return text.encode("utf-16-le", "surrogatepass")


def upload_writes(host, compressed):
    part = (b"--" + BOUNDARY + b"\r\nContent-Disposition: form-data; name=\"SignaturesFile\";"
            b" filename=\"Signatures.zip\"\r\nContent-Type: application/zip\r\n\r\n")
    assert len(part) == 131
    closing = b"\r\n--" + BOUNDARY + b"--\r\n"
    return [b"POST /vornet/lookup/ HTTP/1.1\r\n", b"Host: " + host.encode() + b"\r\n",
            b"User-Agent: Pelloquin\r\n",
            b"Content-Type: multipart/form-data; boundary=" + BOUNDARY + b"\r\n",
            b"Content-Length: %d\r\n\r\n" % (151 + len(compressed)), part, compressed, closing]


def read_answer(sock):
    """Reads one answer framed by Content-Length; returns (status, headers, body)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            raise ConnectionError("closed before the headers ended: %r" % data)
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(body) < length:
        chunk = sock.recv(4096)
        if not chunk:
            break
        body += chunk
    return int(lines[0].split()[1]), headers, body, head


def lookup(address, doc_bytes, compressed=None, timeout=30):
    """Uploads as the scanner does; returns (status, body)."""
    host, port = address
    if compressed is None:
        compressed = zlib.compress(doc_bytes)
    with socket.create_connection(address, timeout=timeout) as sock:
        for piece in upload_writes(host, compressed):
            sock.sendall(piece)
        status, _, body, head = read_answer(sock)
        assert b"\r\nContent-Length: " in head, head
        return status, body


def version_single_recv(address):
    """The scanner's version check: one send, one receive of at most 1,024 bytes."""
    with socket.create_connection(address, timeout=10) as sock:
        sock.sendall(b"GET /vornet/version/ HTTP/1.1\r\nHost: %s\r\n\r\n" % address[0].encode())
        return sock.recv(1024)


def findings(body):
    """[(section, name)] as the scanner reads them."""
    result, section = [], 0
    for line in body.decode("latin-1").split("\r\n"):
        if line.startswith("[") and line.endswith("]") and line[1:-1].isdigit():
            section = int(line[1:-1])
        elif line.startswith("found="):
            result.append((section, line[6:]))
    return result
