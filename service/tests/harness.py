"""Starting and stopping the real velmora-lookupd for the integration tests."""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")


def read_to_close(sock):
    """Everything the peer sends until it closes; a time-out or reset ends it early."""
    received = b""
    try:
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            received += chunk
    except (socket.timeout, ConnectionResetError):
        pass
    return received


def stop_process(process, stop_signal, timeout):
    """Asks a server to stop with its signal; kills it when it has not ended in time."""
    if process.poll() is None:
        process.send_signal(stop_signal)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.returncode


class Results:
    """Named checks; the run ends with 'N passed, N failed'."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, condition, detail=""):
        if condition:
            self.passed += 1
            print("ok   %s" % name)
        else:
            self.failed += 1
            print("FAIL %s %s" % (name, detail))
        sys.stdout.flush()

    def finish(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        return 1 if self.failed else 0


def run_cli(binary, *args, check=True):
    done = subprocess.run([binary, *args], capture_output=True, text=True, timeout=120)
    if check and done.returncode != 0:
        raise RuntimeError("%s %s: %s" % (binary, " ".join(args), done.stderr))
    return done


def filter_caught_up(binary, database, services, seconds=20):
    """Waits until every service's filter of listed hashes is at the lists version of the
    database (a lookup that finds it behind starts its rebuild)."""
    version = parse_pairs(run_cli(binary, "stats", "--database", database).stdout)["lists_version"]
    deadline = time.time() + seconds
    while time.time() < deadline:
        if all(s.metric("lookupd_hash_filter_lists_version") == float(version) for s in services):
            return True
        time.sleep(0.05)
    return False


def parse_pairs(text):
    return dict(line.split(" ", 1) for line in text.strip().splitlines() if " " in line)


class Service:
    """One serve instance on 127.0.0.x with port 0: the port is read from its log."""

    def __init__(self, binary, database, host="127.0.0.1", settings=(), workdir=None, prefix=()):
        self.workdir = workdir or tempfile.mkdtemp(prefix="lookupd-")
        self.log_path = os.path.join(self.workdir, "serve-%d.log" % id(self))
        self.log = open(self.log_path, "w")
        args = list(prefix) + [binary, "serve", "--database", database, "--listen", host + ":0"]
        for key, value in settings:
            args += ["--" + key, str(value)]
        self.process = subprocess.Popen(args, stdout=self.log, stderr=self.log)
        self.host = host
        self.port = None
        deadline = time.time() + 20
        while time.time() < deadline and self.port is None:
            if self.process.poll() is not None:
                raise RuntimeError("serve exited: " + open(self.log_path).read())
            match = re.search(r"event=listening address=\S+ port=(\d+)", open(self.log_path).read())
            if match:
                self.port = int(match.group(1))
            time.sleep(0.05)
        if self.port is None:
            self.stop()
            raise RuntimeError("serve did not start: " + open(self.log_path).read())

    @property
    def address(self):
        return (self.host, self.port)

    def admin_port(self, seconds=20):
        """The console listener's port (serve with --admin-listen HOST:0), from the log."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            match = re.search(r"event=listening listener=admin address=\S+ port=(\d+)",
                              open(self.log_path).read())
            if match:
                return int(match.group(1))
            time.sleep(0.05)
        raise RuntimeError("no admin listener: " + open(self.log_path).read())

    def get(self, path):
        with socket.create_connection(self.address, timeout=10) as sock:
            sock.sendall(b"GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % path.encode())
            data = read_to_close(sock)
        head, _, body = data.partition(b"\r\n\r\n")
        return int(head.split()[1]), body.decode("latin-1")

    def metric(self, name):
        _, text = self.get("/metrics")
        for line in text.splitlines():
            if line.startswith(name + " "):
                return float(line.split()[-1])
        return 0.0

    def rss_peak_kib(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        code = stop_process(self.process, signal.SIGTERM, 20)
        self.log.close()
        return code
