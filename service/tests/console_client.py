"""Calls to the console's API for the service's tests."""
import http.client
import json


def call(address, path, token=None, body=None, headers=None, method=None):
    """Returns (status, headers, parsed JSON or raw text)."""
    sent = dict(headers or {})
    if token is not None:
        sent["Authorization"] = "Bearer " + token
    data = None
    if body is not None:
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        sent.setdefault("Content-Type", "application/json")
    connection = http.client.HTTPConnection(*address, timeout=10)
    try:
        connection.request(method or ("POST" if body is not None else "GET"), path, data, sent)
        response = connection.getresponse()
        raw = response.read()
        answer_headers = {k.lower(): v for k, v in response.getheaders()}
    finally:
        connection.close()
    try:
        parsed = json.loads(raw)
    except ValueError:
        parsed = raw.decode("utf-8", "replace")
    return response.status, answer_headers, parsed


def set_verdict(address, token, file_hash, verdict, name=None):
    body = {"verdict": verdict}
    if name is not None:
        body["name"] = name
    return call(address, "/api/v1/files/%s/verdict" % file_hash, token, body)
