#!/usr/bin/env python3
"""kartownik-cli publish against real servers on 127.0.0.1, started and
stopped here: FTP and FTPS (pyftpdlib, a scratch certificate authority and
certificate), SFTP (sshd with a scratch host key, client key and known_hosts).

    publish_test.py ftp|ftps|sftp KARTOWNIK_CLI

Exits 77 (skipped) when a server program is missing, unless CI is set.
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

MANIFEST = ".kartownik-manifest"
USER, PASSWORD = "jan", "tajne-hasło-ąę"
failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(name)
        print(f"FAIL {name} {detail}", file=sys.stderr)


def skip(reason):
    print(f"SKIP: {reason}", file=sys.stderr)
    sys.exit(1 if os.environ.get("CI") else 77)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    print(f"timed out waiting for {what}", file=sys.stderr)
    return False


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def tree(root):
    """The files under root, relative path -> bytes."""
    out = {}
    for folder, _, names in os.walk(root):
        for name in names:
            full = os.path.join(folder, name)
            with open(full, "rb") as f:
                out[os.path.relpath(full, root)] = f.read()
    return out


# ---- servers ---------------------------------------------------------------

SERVE_FTP = r"""
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
port, root, user, password, cert, throttle, strict = sys.argv[1:8]
auth = DummyAuthorizer()
auth.add_user(user, password, root, perm="elradfmwMT")
handler = FTPHandler
if cert:
    from pyftpdlib.handlers import TLS_FTPHandler
    from pyftpdlib.handlers import TLS_DTPHandler

    class EarlyTlsDtp(TLS_DTPHandler):
        # libcurl starts TLS on a passive data connection as soon as it is
        # made, before the transfer command; pyftpdlib would take those
        # bytes for a closed connection.
        def readable(self):
            if self._ssl_accepting and not self._initialized:
                return True
            return super().readable()

    handler = TLS_FTPHandler
    handler.dtp_handler = EarlyTlsDtp
    handler.certfile = cert
    handler.tls_control_required = True
    handler.tls_data_required = True
if strict == "1":
    import os

    class StrictRename(handler):
        # As some servers do: no rename onto an existing file.
        def ftp_RNTO(self, path):
            if os.path.exists(path):
                self._rnfr = None
                self.respond("553 File exists.")
                return
            return super().ftp_RNTO(path)

    handler = StrictRename
handler.authorizer = auth
handler.passive_ports = None
if int(throttle):
    dtp = ThrottledDTPHandler
    dtp.read_limit = int(throttle)
    handler.dtp_handler = dtp
FTPServer(("127.0.0.1", int(port)), handler).serve_forever(timeout=0.1)
"""


class FtpServer:
    def __init__(self, work, root, cert="", throttle=0, port=None, strict_rename=False):
        self.port = port or free_port()
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        self.log = open(os.path.join(work, "ftp.log"), "ab")
        self.proc = subprocess.Popen(
            [python, "-c", SERVE_FTP, str(self.port), root, USER, PASSWORD, cert, str(throttle),
             "1" if strict_rename else "0"],
            stdout=self.log, stderr=self.log)
        if not wait_for(lambda: listening(self.port) or self.proc.poll() is not None, 20, "ftp server"):
            raise SystemExit("the FTP server did not start")
        if self.proc.poll() is not None:
            raise SystemExit("the FTP server ended: see ftp.log")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)
        self.log.close()


class SshServer:
    def __init__(self, work, host_key, port=None):
        self.port = port or free_port()
        config = os.path.join(work, "sshd_config")
        with open(config, "w") as f:
            f.write(f"""ListenAddress 127.0.0.1
Port {self.port}
HostKey {host_key}
PidFile none
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AuthorizedKeysFile {work}/authorized_keys
PermitRootLogin prohibit-password
Subsystem sftp internal-sftp
LogLevel ERROR
""")
        if os.geteuid() == 0:
            os.makedirs("/run/sshd", exist_ok=True)  # sshd's privilege separation folder
        self.log = open(os.path.join(work, "sshd.log"), "ab")
        self.proc = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", config],
                                     stdout=self.log, stderr=self.log)
        if not wait_for(lambda: listening(self.port) or self.proc.poll() is not None, 20, "sshd"):
            raise SystemExit("sshd did not start")
        if self.proc.poll() is not None:
            raise SystemExit("sshd ended: see sshd.log")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        self.log.close()


# ---- the site --------------------------------------------------------------

TEMPLATE = """Opis: strona testowa
<html><head><title><<<1>>></title><link rel="stylesheet" href="styl.css"></head>
<body><img src="zdjęcia/łąka.gif" alt=""><<<2>>></body></html>
"""


def make_site(site):
    os.makedirs(os.path.join(site, "zdjęcia"))
    files = {
        "szablon.twz": TEMPLATE,
        "index.tda": "<<<1>>>Start<<<\n<<<2>>><a href=\"źdźbło.html\">dalej</a><<<\n",
        "źdźbło.tda": "<<<1>>>Źdźbło<<<\n<<<2>>><p>zielone</p><<<\n",
        "kontakt.tda": "<<<1>>>Kontakt<<<\n<<<2>>><p>napisz</p><<<\n",
        "styl.css": "body { background: url(zdjęcia/tło.png) }\n",
        "zdjęcia/łąka.gif": "GIF89a łąka",
        "zdjęcia/tło.png": "PNG tło",
        "zdjęcia/szkic.psd": "nie dla serwera",
        "lista.tls": "szablon.twz\nindex.tda\n",
        "robots.txt": "User-agent: *\n",
        ".kartownik-publikuj": "robots.txt\n- *.psd\n",
    }
    for name, text in files.items():
        with open(os.path.join(site, name), "w", encoding="utf-8") as f:
            f.write(text)


EXPECTED = {"index.html", "źdźbło.html", "kontakt.html", "styl.css", "zdjęcia/łąka.gif",
            "zdjęcia/tło.png", "robots.txt", MANIFEST}


class Publisher:
    def __init__(self, cli, work, site, url, extra=()):
        self.cli, self.site, self.url, self.extra = cli, site, url, list(extra)
        self.env = dict(os.environ, HOME=os.path.join(work, "home"),
                        KARTOWNIK_ETC=os.path.join(work, "etc"), SOURCE_DATE_EPOCH="1015329600",
                        LC_ALL="C.UTF-8")
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.pop("SSH_AUTH_SOCK", None)
        self.data = ["index.tda", "źdźbło.tda", "kontakt.tda"]

    def run(self, *options, data=None, timeout=120):
        argv = [self.cli, "publish", "--quiet", "--no-sync", "--template", "szablon.twz",
                *self.extra, *options, self.url, *(data or self.data)]
        p = subprocess.run(argv, cwd=self.site, env=self.env, capture_output=True, timeout=timeout,
                           stdin=subprocess.DEVNULL, start_new_session=True)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def start(self, *options):
        argv = [self.cli, "publish", "--no-sync", "--template", "szablon.twz", *self.extra,
                *options, self.url, *self.data]
        return subprocess.Popen(argv, cwd=self.site, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                start_new_session=True)


def run_on_terminal(pub, password):
    """Runs a publish with a terminal of its own, types password when asked;
    the exit status and all the terminal showed."""
    import pty
    url = pub.url.replace("://", f"://{USER}@", 1)
    argv = [pub.cli, "publish", "--no-sync", "--template", "szablon.twz", *pub.extra, url, *pub.data]
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(pub.site)
        os.execve(argv[0], argv, pub.env)
    shown = b""
    typed = False
    end = time.monotonic() + 60
    while time.monotonic() < end:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
        if not typed and "Hasło dla".encode() in shown and shown.endswith(b": "):
            os.write(fd, password.encode() + b"\n")
            typed = True
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), shown.decode("utf-8", "replace")


def run_with_secret_service(pub, work, password):
    """Runs a publish on a session bus of its own whose secret service (a
    scratch gnome-keyring) keeps password as the network password of the
    server; (exit status, standard error), or None without those programs."""
    tools = ("dbus-run-session", "gnome-keyring-daemon", "secret-tool")
    if not all(shutil.which(t) for t in tools):
        return None
    port = pub.url.rsplit(":", 1)[1].split("/")[0]
    runtime = os.path.join(work, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(pub.env, XDG_RUNTIME_DIR=runtime,
               XDG_DATA_HOME=os.path.join(pub.env["HOME"], ".local", "share"))
    script = (
        'printf keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1\n'
        'printf %s "$1" | secret-tool store --label=serwer xdg:schema org.gnome.keyring.NetworkPassword'
        ' user "$2" server 127.0.0.1 protocol ftp port "$3" || exit 99\n'
        'shift 3\n'
        'exec "$@"\n')
    url = pub.url.replace("://", f"://{USER}@", 1)
    argv = ["dbus-run-session", "--", "sh", "-c", script, "sh", password, USER, port, pub.cli,
            "publish", "--quiet", "--no-sync", "--template", "szablon.twz", *pub.extra, url, *pub.data]
    p = subprocess.run(argv, cwd=pub.site, env=env, capture_output=True, timeout=120,
                       stdin=subprocess.DEVNULL, start_new_session=True)
    return p.returncode, p.stderr.decode("utf-8", "replace")


def write_netrc(home, password):
    os.makedirs(home, exist_ok=True)
    path = os.path.join(home, ".netrc")
    with open(path, "w") as f:
        f.write(f"machine 127.0.0.1\n  login {USER}\n  password {password}\n")
    os.chmod(path, 0o600)


def same_as_site(site, served, names):
    for name in names:
        with open(os.path.join(site, name), "rb") as f:
            if served.get(name) != f.read():
                return False
    return True


def common_cases(pub, site, served_root, label):
    """First publish, what is never sent, a publish that sends nothing, an
    edit, a removed page with and without --delete, a dry run."""
    rc, out, err = pub.run()
    check(f"{label} first rc", rc == 0, err)
    served = tree(served_root)
    check(f"{label} first files", set(served) == EXPECTED, sorted(served))
    check(f"{label} first content", same_as_site(site, served, EXPECTED - {MANIFEST}))
    manifest = served.get(MANIFEST, b"").decode()
    check(f"{label} manifest", manifest.startswith("# kartownik-manifest 1\n")
          and " zdjęcia/łąka.gif\n" in manifest and manifest_matches(served), manifest)

    rc, out, err = pub.run("--dry-run")
    check(f"{label} dry run nothing", rc == 0 and out == "", out + err)

    rc, out, err = pub.run(timeout=60)
    check(f"{label} second sends nothing", rc == 0 and tree(served_root) == served, err)

    # An edited page: one file.
    with open(os.path.join(site, "kontakt.tda"), "w", encoding="utf-8") as f:
        f.write("<<<1>>>Kontakt<<<\n<<<2>>><p>nowy adres</p><<<\n")
    rc, out, err = pub.run("--dry-run")
    check(f"{label} dry run lists the edit", rc == 0 and out.startswith("do wysłania: kontakt.html"), out)
    rc, out, err = pub.run()
    after = tree(served_root)
    check(f"{label} edit rc", rc == 0, err)
    check(f"{label} edit sends one", b"nowy adres" in after.get("kontakt.html", b"")
          and {k: v for k, v in after.items() if k not in ("kontakt.html", MANIFEST)}
          == {k: v for k, v in served.items() if k not in ("kontakt.html", MANIFEST)})

    # A page the site no longer has (no page links to it) stays on the
    # server without --delete.
    data = ["index.tda", "źdźbło.tda"]
    rc, out, err = pub.run("--dry-run", "--delete", data=data)
    check(f"{label} dry run lists removal", "do usunięcia: kontakt.html" in out, out)
    rc, out, err = pub.run(data=data)
    check(f"{label} kept without --delete", rc == 0 and "kontakt.html" in tree(served_root), err)
    rc, out, err = pub.run("--delete", data=data)
    after = tree(served_root)
    check(f"{label} removed with --delete", rc == 0 and "kontakt.html" not in after
          and "index.html" in after, err + str(sorted(after)))
    check(f"{label} manifest without removed", "kontakt" not in after.get(MANIFEST, b"").decode())
    # Back again for the following cases.
    rc, out, err = pub.run()
    check(f"{label} back", rc == 0 and "kontakt.html" in tree(served_root), err)


def manifest_matches(served):
    """Whether every file the server's manifest names is there with its hash."""
    import hashlib
    lines = served.get(MANIFEST, b"").decode().splitlines()
    entries = [l.split(" ", 2) for l in lines if l and not l.startswith("#")]
    return bool(entries) and all(
        hashlib.sha256(served.get(path, b"")).hexdigest() == digest and len(served[path]) == int(size)
        for digest, size, path in entries)


def big_pages(site, served_root, word):
    """Gives the three pages about 20 kB of text each (three reads of the
    slow server, so each takes it about two seconds); what the server has now."""
    for name in ("kontakt.tda", "index.tda", "źdźbło.tda"):
        with open(os.path.join(site, name), "w", encoding="utf-8") as f:
            f.write(f"<<<1>>>{word}<<<\n<<<2>>>" + f"{word} " * (20000 // (len(word) + 1)) + "<<<\n")
    return tree(served_root)


def ftp_suite(cli, work, tls):
    try:
        import pyftpdlib  # noqa: F401
        if tls:
            import OpenSSL  # noqa: F401
    except ImportError as e:
        skip(f"no {e.name} (Debian: python3-pyftpdlib, python3-openssl)")
    label = "ftps" if tls else "ftp"
    site, served_root, home = (os.path.join(work, n) for n in ("site", "served", "home"))
    os.makedirs(served_root)
    os.makedirs(os.path.join(work, "etc"))
    make_site(site)
    write_netrc(home, PASSWORD)
    cert, extra = "", []
    if tls:
        if shutil.which("openssl") is None:
            skip("no openssl")
        ca_key, ca, key, csr, crt, pem = (os.path.join(work, n) for n in
                                          ("ca.key", "ca.pem", "srv.key", "srv.csr", "srv.crt", "srv.pem"))
        ext = os.path.join(work, "ext.cnf")
        with open(ext, "w") as f:
            f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key,
                        "-out", ca, "-days", "2", "-subj", "/CN=Kartownik test CA"], **quiet)
        subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
                        "-subj", "/CN=127.0.0.1"], **quiet)
        subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key,
                        "-CAcreateserial", "-out", crt, "-days", "2", "-extfile", ext], **quiet)
        with open(pem, "w") as out:
            out.write(open(crt).read() + open(key).read())
        cert, extra = pem, ["--cacert", ca]
    scheme = "ftps" if tls else "ftp"
    # The FTPS server renames only onto free names.
    server = FtpServer(work, served_root, cert, strict_rename=tls)
    try:
        url = f"{scheme}://127.0.0.1:{server.port}/"
        pub = Publisher(cli, work, site, url, extra)
        common_cases(pub, site, served_root, label)

        # A wrong password: refused, and never shown.
        write_netrc(home, "złe-hasło")
        rc, out, err = pub.run()
        check(f"{label} wrong password rc", rc == 2, err)
        check(f"{label} wrong password message", "nie przyjął użytkownika lub hasła" in err, err)
        check(f"{label} password not shown", "złe-hasło" not in out + err)
        # Without a netrc entry: the desktop's secret service, where it keeps
        # the server's password.
        os.remove(os.path.join(home, ".netrc"))
        with open(os.path.join(site, "kontakt.tda"), "w", encoding="utf-8") as f:
            f.write("<<<1>>>Kontakt<<<\n<<<2>>><p>z bazy haseł</p><<<\n")
        got = run_with_secret_service(pub, work, PASSWORD)
        if got is None:
            if os.environ.get("CI"):
                check(f"{label} secret service programs", False, "dbus-run-session, gnome-keyring, secret-tool")
            else:
                print("SKIP secret service: no dbus-run-session, gnome-keyring-daemon or secret-tool",
                      file=sys.stderr)
        else:
            rc, err = got
            check(f"{label} password from the secret service", rc == 0
                  and b"z bazy" in tree(served_root).get("kontakt.html", b""), f"{rc} {err}")
        write_netrc(home, PASSWORD)
        # Without a netrc entry the password is asked for on the terminal,
        # which does not show it.
        os.remove(os.path.join(home, ".netrc"))
        with open(os.path.join(site, "kontakt.tda"), "w", encoding="utf-8") as f:
            f.write("<<<1>>>Kontakt<<<\n<<<2>>><p>z terminala</p><<<\n")
        rc, shown = run_on_terminal(pub, PASSWORD)
        check(f"{label} asked on the terminal", rc == 0 and "Hasło dla jan@127.0.0.1: " in shown, shown)
        check(f"{label} typed password not shown", PASSWORD not in shown, shown)
        check(f"{label} progress on the terminal", "Wysyłanie: 1/1 plików" in shown
              and "Wysłano plików: 1 " in shown, shown)
        write_netrc(home, PASSWORD)
        # Passwords never in the URL.
        bad = Publisher(cli, work, site, f"{scheme}://{USER}:x@127.0.0.1:{server.port}/", extra)
        rc, out, err = bad.run()
        check(f"{label} password in url refused", rc == 64 and "hasło nie może" in err, err)

        # A manifest of a later version is left alone.
        manifest_path = os.path.join(served_root, MANIFEST)
        kept = open(manifest_path, "rb").read()
        with open(manifest_path, "wb") as f:
            f.write(b"# kartownik-manifest 2\nnowy zapis\n")
        rc, out, err = pub.run()
        check(f"{label} newer manifest left alone", rc == 2 and "nowsza wersja" in err
              and open(manifest_path, "rb").read() == b"# kartownik-manifest 2\nnowy zapis\n", err)
        with open(manifest_path, "wb") as f:
            f.write(kept)

        if tls:
            # Verified against the system's certificates, the scratch one is refused.
            plain = Publisher(cli, work, site, url)
            rc, out, err = plain.run()
            check("ftps unknown certificate refused", rc == 2 and "tożsamości serwera" in err, err)
            rc, out, err = plain.run("--insecure")
            check("ftps --insecure warns", rc == 0 and "--insecure" in err, err)
            return
    finally:
        server.stop()

    # A connection cut in the middle: a slow server is stopped after the
    # first file arrives; the files in place are old or new, whole, and a
    # publish after the server is back sends the rest.
    before = big_pages(site, served_root, "treść")
    slow = FtpServer(work, served_root, throttle=8192)
    try:
        pub = Publisher(cli, work, site, f"ftp://127.0.0.1:{slow.port}/")
        proc = pub.start()
        sizes = {n: len(before[n]) for n in ("index.html", "kontakt.html", "źdźbło.html")}
        changed = lambda: any(os.path.getsize(os.path.join(served_root, n)) != s
                              for n, s in sizes.items())
        check("cut: a first file arrives", wait_for(changed, 60, "a first file"))
        slow.stop()
        out, err = proc.communicate(timeout=60)
        err = err.decode()
        check("cut rc", proc.returncode == 2, err)
        check("cut names the files not sent", "nie wysłano plików:" in err, err)
        now = tree(served_root)
        for name in sizes:
            with open(os.path.join(site, name), "rb") as f:
                check(f"cut: {name} old or new", now[name] in (before[name], f.read()))
    finally:
        slow.stop()
    again = FtpServer(work, served_root)
    try:
        pub = Publisher(cli, work, site, f"ftp://127.0.0.1:{again.port}/")
        rc, out, err = pub.run()
        check("after cut rc", rc == 0, err)
        check("after cut complete", same_as_site(site, tree(served_root), EXPECTED - {MANIFEST}))
        check("after cut no temporary files",
              not [n for n in tree(served_root) if n.endswith(".kartownik-part")], sorted(tree(served_root)))
    finally:
        again.stop()

    # Ctrl-C in the middle: the files in place are old or new, the part sent
    # is removed, and the manifest names what arrived.
    before = big_pages(site, served_root, "nowa")
    slow = FtpServer(work, served_root, throttle=8192)
    try:
        pub = Publisher(cli, work, site, f"ftp://127.0.0.1:{slow.port}/")
        proc = pub.start()
        parts = lambda: any(n.endswith(".kartownik-part") for n in os.listdir(served_root))
        check("interrupt: an upload starts", wait_for(parts, 60, "an upload"))
        os.killpg(proc.pid, signal.SIGINT)
        out, err = proc.communicate(timeout=60)
        err = err.decode()
        check("interrupt rc", proc.returncode == 2, err)
        check("interrupt message", "przerwano" in err, err)
        now = tree(served_root)
        for name in ("index.html", "kontakt.html", "źdźbło.html"):
            with open(os.path.join(site, name), "rb") as f:
                check(f"interrupt: {name} old or new", now[name] in (before[name], f.read()))
        check("interrupt: no part left", not [n for n in now if n.endswith(".kartownik-part")], sorted(now))
        check("interrupt: the manifest names what arrived", manifest_matches(now), now.get(MANIFEST))
    finally:
        slow.stop()


def sftp_suite(cli, work):
    for tool in ("/usr/sbin/sshd", shutil.which("ssh-keygen")):
        if not tool or not os.path.exists(tool):
            skip("no sshd or ssh-keygen (Debian: openssh-server, openssh-client)")
    site, served_root, home = (os.path.join(work, n) for n in ("site", "served", "home"))
    ssh = os.path.join(home, ".ssh")
    os.makedirs(served_root)
    os.makedirs(os.path.join(work, "etc"))
    os.makedirs(ssh)
    make_site(site)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    host_key = os.path.join(work, "host_key")
    subprocess.run(["ssh-keygen", "-q", "-t", "ecdsa", "-N", "", "-f", host_key], **quiet)
    subprocess.run(["ssh-keygen", "-q", "-t", "ecdsa", "-m", "PEM", "-N", "", "-f",
                    os.path.join(ssh, "id_ecdsa")], **quiet)
    shutil.copy(os.path.join(ssh, "id_ecdsa.pub"), os.path.join(work, "authorized_keys"))
    server = SshServer(work, host_key)
    known = os.path.join(ssh, "known_hosts")
    with open(host_key + ".pub") as f:
        key = " ".join(f.read().split()[:2])
    with open(known, "w") as f:
        f.write(f"[127.0.0.1]:{server.port} {key}\n")
    import getpass
    url = f"sftp://{getpass.getuser()}@127.0.0.1:{server.port}{served_root}/"
    try:
        pub = Publisher(cli, work, site, url)
        common_cases(pub, site, served_root, "sftp")

        # A host key that changed: refused before anything is sent.
        server.stop()
        subprocess.run(["ssh-keygen", "-q", "-t", "ecdsa", "-N", "", "-f", host_key + "2"], **quiet)
        server = SshServer(work, host_key + "2", port=server.port)
        with open(os.path.join(site, "kontakt.tda"), "w", encoding="utf-8") as f:
            f.write("<<<1>>>Inna<<<\n")
        before = tree(served_root)
        rc, out, err = pub.run()
        check("sftp changed host key rc", rc == 2, err)
        check("sftp changed host key message", "KLUCZ SERWERA" in err and "ZMIENIŁ" in err, err)
        check("sftp changed host key sends nothing", tree(served_root) == before)
        # An unknown host: refused too.
        os.remove(known)
        rc, out, err = pub.run()
        check("sftp unknown host refused", rc == 2 and "nie znam klucza serwera" in err, err)
    finally:
        server.stop()


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("ftp", "ftps", "sftp"):
        print(__doc__, file=sys.stderr)
        return 64
    protocol, cli = sys.argv[1], os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="kartownik-publish-")
    try:
        if protocol == "sftp":
            sftp_suite(cli, work)
        else:
            ftp_suite(cli, work, protocol == "ftps")
    finally:
        if failures:
            print(f"{len(failures)} checks failed; logs in {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
