"""The built agent program against the fake platform, for tests written in
Debian's Python: a temporary installation with its own config.server, the
fake platform server run from a script, and an Ice proxy of the agent.

    fake = FakePlatformServer(folder, script)
    agent = Agent(folder, fake, extra_config=["Ice.ThreadPool.Server.Size=2"])
    agent.start()
    rc, json = agent.prx.SingleMatch(...)
    agent.stop()            # shutdown, then the process ends
    agent.close(); fake.close()

The environment names the programs: $TS_TESSARIN, $TS_FAKE_SERVER and
$TS_SLICE_FILE. Everything stays on 127.0.0.1.
"""

import json
import os
import shutil
import socket
import subprocess
import time

import Ice

Ice.loadSlice(os.environ["TS_SLICE_FILE"])
import QVCLIAGENT  # noqa: E402,F401  (made by loadSlice)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False


class FakePlatformServer:
    """fake_platform_server running `script` (a dict) from `folder`."""

    def __init__(self, folder, script):
        self.out_path = os.path.join(folder, "fake.out")
        script_path = os.path.join(folder, "script.json")
        with open(script_path, "w") as f:
            json.dump(script, f)
        self.out = open(self.out_path, "w")
        self.process = subprocess.Popen(
            [os.environ["TS_FAKE_SERVER"], "--script", script_path],
            stdout=self.out, stderr=subprocess.STDOUT)
        self.api_base = self._read_api_base()
        self.url = self.api_base[:self.api_base.index("/", len("http://"))]

    def _read_api_base(self):
        for _ in range(600):
            with open(self.out_path) as f:
                line = f.readline()
            if line.startswith("api base: ") and line.endswith("\n"):
                return line[len("api base: "):].strip()
            time.sleep(0.05)
        raise RuntimeError("the fake platform did not start")

    def request_lines(self, path):
        """The request lines the fake printed so far for `path`."""
        with open(self.out_path) as f:
            return [line for line in f if line.startswith("POST %s " % path)]

    def close(self):
        stop(self.process)
        self.out.close()


class Agent:
    """The agent program installed in `folder`, pointed at `fake`."""

    def __init__(self, folder, fake, scope, extra_config=()):
        self.folder = folder
        self.scope = scope
        self.port = free_port()
        os.makedirs(os.path.join(folder, "conf"), exist_ok=True)
        with open(os.path.join(folder, "conf", "config.server"), "w") as f:
            f.write("Tessarin.Endpoints = tcp -h 127.0.0.1 -p %d\n" % self.port)
            f.write("Ice.Default.Timeout=10000\nLOG_LEVEL=0\n")
            f.write("QV_URL=%s\nSYNC_URL=%s/cloud/\n" % (fake.api_base, fake.url))
            f.write("REMOTE_MATCH_URL=%s/procer/matchtext\n" % fake.url)
            for line in extra_config:
                f.write(line + "\n")
        self.program = os.path.join(folder, "Tessarin")
        shutil.copy(os.environ["TS_TESSARIN"], self.program)
        self.env = dict(os.environ, TS_SHM_SCOPE=scope,
                        TS_PROTECT_KEY_DIR=os.path.join(folder, "keys"))
        init = Ice.InitializationData()
        init.properties = Ice.createProperties()
        init.properties.setProperty("Ice.RetryIntervals", "-1")
        self.ice = Ice.initialize(init)
        proxy = self.ice.stringToProxy("qvAgent:tcp -h 127.0.0.1 -p %d -t 20000" % self.port)
        self.prx = QVCLIAGENT.QVTessarinPrx.uncheckedCast(proxy)
        self.process = None
        self.out = open(os.path.join(folder, "agent.out"), "a")

    def start(self):
        self.process = subprocess.Popen([self.program, "-c"], env=self.env, stdout=self.out,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        if not wait_for(self._answers, 30):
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
        self.process = None
        return code

    def close(self):
        if self.process is not None:
            stop(self.process)
        self.ice.destroy()
        self.out.close()
        for name in os.listdir("/dev/shm"):
            if name.startswith("ts-%d-%s-" % (os.geteuid(), self.scope)):
                os.unlink(os.path.join("/dev/shm", name))


def stop(process):
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
