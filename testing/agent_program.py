"""The built agent program and the fake platform server, for tests in
Debian's Python that drive the agent over Ice as a client does and read
what it stored with Python's sqlite3.

    platform = Platform(folder, ["P-T"])     an entry store; library ids that
                                             create_lib gives
    fake = FakePlatformServer(folder, script)    or a script of one's own
    agent = Agent(folder, platform, extra_config=["TIMINGSYNC_ON=0"])
    agent.start()                            installed in `folder`, its work
    rc, user, _ = agent.prx.Login("name", "pw")  directory too
    platform.hold("sync_entry_commit", "c")  the next commit answer waits
    ... platform.held("c"), platform.release("c"), agent.kill(), agent.start()
    agent.stop()                             shutdown; the exit code
    agent.close(); platform.close()          the agent's output goes to stderr
                                             when it ended badly or holds a
                                             sanitizer's report

The entry store's platform signs in "u1". The environment names the
programs: $TS_TESSARIN, $TS_FAKE_SERVER and $TS_SLICE_FILE. Everything
stays on 127.0.0.1.
"""

import glob
import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import time
import urllib.parse
import urllib.request

import Ice

Ice.loadSlice(os.environ["TS_SLICE_FILE"])
import QVCLIAGENT  # noqa: E402,F401  (made by loadSlice)


def wait_for(predicate, seconds=30, poke=None):
    """True once `predicate` holds, at most `seconds`; `poke` runs about
    every 1.5 s meanwhile (an agent queues a library's manual sync at most
    once a second)."""
    end = time.monotonic() + seconds
    next_poke = time.monotonic()
    while time.monotonic() < end:
        if predicate():
            return True
        if poke and time.monotonic() >= next_poke:
            poke()
            next_poke = time.monotonic() + 1.5
        time.sleep(0.05)
    return predicate()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(process):
    """Ends `process`: SIGTERM, and SIGKILL when that is not enough."""
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def ok_reply(data=None):
    reply = {"result": True, "errno": 0, "msg": "ok"}
    if data is not None:
        reply["data"] = data
    return reply


class FakePlatformServer:
    """fake_platform_server running `script` (a dict) from `folder`."""

    def __init__(self, folder, script):
        self.out_path = os.path.join(folder, "platform.out")
        script_path = os.path.join(folder, "platform.json")
        with open(script_path, "w") as f:
            json.dump(script, f)
        self.out = open(self.out_path, "w")
        self.process = subprocess.Popen([os.environ["TS_FAKE_SERVER"], "--script", script_path],
                                        stdout=self.out, stderr=subprocess.STDOUT)
        self.api_base = self._read_api_base()
        self.url = self.api_base[:self.api_base.index("/index.php")]

    def _read_api_base(self):
        for _ in range(600):
            with open(self.out_path) as f:
                line = f.readline()
            if line.startswith("api base: ") and line.endswith("\n"):
                return line[len("api base: "):].strip()
            time.sleep(0.05)
        stop(self.process)
        raise RuntimeError("the fake platform did not start")

    def request_lines(self, path):
        """The request lines the fake printed so far for `path`."""
        with open(self.out_path) as f:
            return [line for line in f if line.startswith("POST %s " % path)]

    def close(self):
        stop(self.process)
        self.out.close()


class Platform(FakePlatformServer):
    """The fake with an entry store: it signs in "u1", gives
    `library_ids` to the library creations in turn, and keeps what the
    agent commits for its later updates."""

    def __init__(self, folder, library_ids):
        routes = [{"mod": "UserCenter", "act": "login",
                   "json": ok_reply({"zelkid": "u1", "nickname": "N", "token": "tok-1"})},
                  {"mod": "UserCenter", "act": "get_user_baseinfo",
                   "json": ok_reply([{"nickname": "N"}])}]
        for library_id in library_ids:
            routes.append({"mod": "Lib", "act": "create_lib", "once": True,
                           "json": ok_reply({"library_id": library_id})})
        super().__init__(folder, {"entries": True, "routes": routes,
                                  "fallback": {"json": {"result": False, "errno": 1,
                                                        "msg": "no"}}})

    def call(self, path, **query):
        with urllib.request.urlopen("%s/fake/%s?%s" % (self.url, path,
                                                       urllib.parse.urlencode(query)),
                                    timeout=30) as reply:
            return json.loads(reply.read().decode())

    def hold(self, act, name, count=1, **fields):
        """Holds the next `count` replies of Entry `act` to requests with
        the form `fields`."""
        if not self.call("hold", route="Entry." + act, name=name, count=count, **fields)["ok"]:
            raise RuntimeError("the fake took no hold")

    def held(self, name, count=1, wait_ms=10000):
        return self.call("held", name=name, count=count, wait_ms=wait_ms)["ok"]

    def release(self, name):
        self.call("release", name=name)

    def live(self, library_id):
        return [e for e in self.call("entries")["entries"]
                if e["library_id"] == library_id and e["live"]]

    def entries(self, library_id):
        return [e for e in self.call("entries")["entries"] if e["library_id"] == library_id]


class Agent:
    """The agent program installed in `folder` (its work directory too),
    pointed at `platform` (its remote matcher too); it can be killed and
    started again. `scope` keeps its shared memory apart."""

    def __init__(self, folder, platform, extra_config=(), scope=None):
        self.folder = folder
        self.scope = scope or "agent%d" % os.getpid()
        self.port = free_port()
        os.makedirs(os.path.join(folder, "conf"), exist_ok=True)
        with open(os.path.join(folder, "conf", "config.server"), "w") as f:
            f.write("Tessarin.Endpoints = tcp -h 127.0.0.1 -p %d\n" % self.port)
            f.write("Ice.Default.Timeout=20000\nLOG_LEVEL=0\n")
            f.write("QV_URL=%s\nSYNC_URL=%s/cloud/\n" % (platform.api_base, platform.url))
            f.write("REMOTE_MATCH_URL=%s/procer/matchtext\n" % platform.url)
            for line in extra_config:
                f.write(line + "\n")
        self.program = os.path.join(folder, "Tessarin")
        shutil.copy(os.environ["TS_TESSARIN"], self.program)
        self.env = dict(os.environ, TS_SHM_SCOPE=self.scope,
                        TS_PROTECT_KEY_DIR=os.path.join(folder, "keys"))
        init = Ice.InitializationData()
        init.properties = Ice.createProperties()
        init.properties.setProperty("Ice.RetryIntervals", "-1")
        init.properties.setProperty("Ice.MessageSizeMax", "65536")
        self.ice = Ice.initialize(init)
        self.prx = QVCLIAGENT.QVTessarinPrx.uncheckedCast(self.ice.stringToProxy(
            "qvAgent:tcp -h 127.0.0.1 -p %d -t 60000" % self.port))
        self.process = None
        self.out_path = os.path.join(folder, "agent.out")
        self.out = open(self.out_path, "a")
        self.ended_badly = False

    def start(self):
        self._note_exit()
        self.process = subprocess.Popen([self.program, "-c"], env=self.env, stdout=self.out,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        if not wait_for(self._answers, 60):
            raise RuntimeError("the agent did not answer")

    def _answers(self):
        try:
            self.prx.ice_ping()
            return True
        except Ice.Exception:
            return False

    def stop(self):
        """Ends the agent through its shutdown operation; its exit code."""
        self.prx.shutdown()
        code = self.process.wait(timeout=30)
        self._note_exit()
        self.process = None
        return code

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(timeout=30)
        self.process = None

    def close(self):
        if self.process is not None and self.process.poll() is None:
            try:
                self.prx.shutdown()
                self.process.wait(timeout=30)
            except (Ice.Exception, subprocess.TimeoutExpired):
                pass
        if self.process is not None:
            stop(self.process)
            self._note_exit()
        self.ice.destroy()
        self.out.close()
        self._show_output()
        for name in os.listdir("/dev/shm"):
            if name.startswith("ts-%d-%s-" % (os.geteuid(), self.scope)):
                os.unlink(os.path.join("/dev/shm", name))

    def _note_exit(self):
        if self.process is not None and self.process.returncode not in (None, 0):
            self.ended_badly = True

    def _show_output(self, limit=200000):
        """Copies the agent's output (its end, at most `limit` characters) to
        standard error when the agent ended badly or a sanitizer reported in
        it: the test removes the folder that holds it."""
        with open(self.out_path, errors="replace") as f:
            text = f.read()
        if not self.ended_badly and "Sanitizer" not in text and "runtime error:" not in text:
            return
        sys.stderr.write("--- the agent's output (%s) ---\n%s\n--- end of the agent's output ---\n"
                         % (self.out_path, text[-limit:]))
        sys.stderr.flush()

    # --- what the agent stored ---------------------------------------

    def database(self, ending):
        found = [p for p in glob.glob(os.path.join(self.folder, "*" + ending))
                 if not os.path.basename(p).startswith("Zelk")
                 and (ending != ".qvdb" or not p.endswith(("_Term.qvdb", "_Sent.qvdb")))]
        return found[0] if len(found) == 1 else None

    def rows(self, kind, sql="select * from SyncData order by LocalID", params=()):
        path = self.database("_Term.qvdb" if kind == "term" else "_Sent.qvdb")
        connection = sqlite3.connect(path, timeout=30)
        try:
            connection.row_factory = sqlite3.Row
            return [dict(row) for row in connection.execute(sql, params)]
        finally:
            connection.close()

    def library_count(self, lib):
        connection = sqlite3.connect(self.database(".qvdb"), timeout=30)
        try:
            return connection.execute("select Count from Library where LocalID = ?",
                                      (lib,)).fetchone()[0]
        finally:
            connection.close()

    def log_text(self):
        """The INFO files, which hold the lines of every severity."""
        text = ""
        for path in sorted(glob.glob(os.path.join(self.folder, "log", "INFO_*"))):
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, errors="replace") as f:
                    text += f.read()
        return text
