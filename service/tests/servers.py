"""PostgreSQL 15 and nginx, started by a test on loopback in private folders, as an
unprivileged user when the test runs as root (CI does): neither server is a system service."""
import os
import pwd
import shutil
import signal
import socket
import subprocess
import time

import harness

PG_BIN = "/usr/lib/postgresql/15/bin"


def free_port(host):
    with socket.socket() as sock:
        sock.bind((host, 0))
        return sock.getsockname()[1]


def wait_port(host, port, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            socket.create_connection((host, port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.1)
    return False


class Unprivileged:
    """Runs commands as 'nobody' when we are root, as ourselves otherwise."""

    def __init__(self):
        self.root = os.geteuid() == 0
        self.user = pwd.getpwnam("nobody") if self.root else None

    def own(self, path):
        if self.root:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)

    def command(self, args):
        if self.root:
            return ["setpriv", "--reuid=%d" % self.user.pw_uid, "--regid=%d" % self.user.pw_gid,
                    "--clear-groups", "--"] + args
        return args


class Postgres:
    def __init__(self, workdir, host="127.0.0.1"):
        self.as_user = Unprivileged()
        os.chmod(workdir, 0o755)
        self.dir = os.path.join(workdir, "pg")
        os.mkdir(self.dir, 0o700)
        self.as_user.own(self.dir)
        self.host = host
        self.port = free_port(host)
        env = dict(os.environ, LC_ALL="C")
        subprocess.run(self.as_user.command(
            [PG_BIN + "/initdb", "-D", self.dir, "-A", "trust", "-U", "lookupd", "-E", "UTF8",
             "--no-instructions"]), check=True, capture_output=True, env=env)
        self.log = open(os.path.join(workdir, "postgres.log"), "w")
        self.env = env
        self.start()
        for _ in range(50):
            done = subprocess.run(self.as_user.command(
                [PG_BIN + "/createdb", "-h", host, "-p", str(self.port), "-U", "lookupd", "lookup"]),
                capture_output=True, text=True)
            if done.returncode == 0:
                break
            time.sleep(0.2)
        else:
            raise RuntimeError("createdb: " + done.stderr)

    def start(self):
        """Starts the server on its folder and port (again, after stop)."""
        if self.log.closed:
            self.log = open(self.log.name, "a")
        self.process = subprocess.Popen(self.as_user.command(
            [PG_BIN + "/postgres", "-D", self.dir, "-p", str(self.port), "-k", self.dir,
             "-c", "listen_addresses=" + self.host, "-c", "fsync=off",
             "-c", "max_connections=100"]),
            stdout=self.log, stderr=self.log, env=self.env)
        if not wait_port(self.host, self.port):
            raise RuntimeError("postgres did not start: " + open(self.log.name).read())

    @property
    def conninfo(self):
        return "host=%s port=%d user=lookupd dbname=lookup" % (self.host, self.port)

    def stop(self):
        harness.stop_process(self.process, signal.SIGINT, 30)  # fast shutdown
        self.log.close()


class Nginx:
    """An nginx that balances over the given upstream addresses."""

    def __init__(self, workdir, upstreams, host="127.0.0.1"):
        self.as_user = Unprivileged()
        self.dir = os.path.join(workdir, "nginx")
        os.makedirs(os.path.join(self.dir, "logs"))
        self.host = host
        self.port = free_port(host)
        servers = "".join("    server %s:%d;\n" % u for u in upstreams)
        config = os.path.join(self.dir, "nginx.conf")
        with open(config, "w") as f:
            f.write("""daemon off;
worker_processes 2;
pid %(dir)s/nginx.pid;
error_log %(dir)s/logs/error.log warn;
events { worker_connections 512; }
http {
  access_log off;
  client_body_temp_path %(dir)s/body;
  proxy_temp_path %(dir)s/proxy;
  fastcgi_temp_path %(dir)s/fastcgi;
  uwsgi_temp_path %(dir)s/uwsgi;
  scgi_temp_path %(dir)s/scgi;
  upstream lookupd {
%(servers)s    keepalive 16;
    keepalive_timeout 4s;
  }
  server {
    listen %(host)s:%(port)d;
    client_max_body_size 32m;
    client_body_buffer_size 1m;
    location / {
      proxy_pass http://lookupd;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
}
""" % {"dir": self.dir, "servers": servers, "host": host, "port": self.port})
        for root, dirs, files in os.walk(self.dir):
            self.as_user.own(root)
            for name in files:
                self.as_user.own(os.path.join(root, name))
        self.log = open(os.path.join(self.dir, "logs", "stderr.log"), "w")
        self.process = subprocess.Popen(self.as_user.command(
            [shutil.which("nginx") or "/usr/sbin/nginx", "-p", self.dir, "-c", config,
             "-e", os.path.join(self.dir, "logs", "error.log")]),
            stdout=self.log, stderr=self.log)
        if not wait_port(host, self.port):
            raise RuntimeError("nginx did not start: " +
                               open(os.path.join(self.dir, "logs", "error.log")).read())

    @property
    def address(self):
        return (self.host, self.port)

    def stop(self):
        harness.stop_process(self.process, signal.SIGQUIT, 20)  # graceful
        self.log.close()
