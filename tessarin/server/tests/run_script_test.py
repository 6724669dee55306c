#!/usr/bin/python3
"""scripts/run as a user meets it, on the build named by $TS_BUILD_DIR.

Two runs in a row print the same text but for ports and the run folder's
name; no run leaves anything in /dev/shm, also when its agent is killed;
an agent that ends early stops the run at once with its last lines, and
the run folder stays for a look.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BUILD = os.environ["TS_BUILD_DIR"]
RUN = os.path.join(REPO, "scripts", "run")
DEADLINE = 120  # seconds for one run


def leftovers(pid):
    """What the run of scripts/run with process id `pid` left in /dev/shm."""
    prefix = "ts-%d-run%d-" % (os.geteuid(), pid)
    return sorted(name for name in os.listdir("/dev/shm") if name.startswith(prefix))


def normalised(text):
    text = re.sub(r"127\.0\.0\.1:\d+", "127.0.0.1:PORT", text)
    return re.sub(r"tessarin-run\.\w+", "tessarin-run.X", text)


def processes_of(program):
    """Pids of the processes that run `program` (by executable path)."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == program:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


class RunScriptTest(unittest.TestCase):
    def setUp(self):
        # The run folders go here, so that a kept one goes with the test.
        self.tmp = tempfile.mkdtemp(prefix="ts_run_test_")
        self.env = dict(os.environ, TMPDIR=self.tmp)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self):
        return subprocess.Popen([RUN, "--build", BUILD], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, env=self.env, text=True)

    def finish(self, run):
        try:
            out, _ = run.communicate(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            run.kill()
            out, _ = run.communicate()
            self.fail("scripts/run did not end within %d s:\n%s" % (DEADLINE, out))
        return run.returncode, out

    def test_two_runs_print_the_same_and_leave_nothing(self):
        outputs = []
        for _ in range(2):
            run = self.start()
            status, out = self.finish(run)
            self.assertEqual(status, 0, out)
            self.assertEqual(leftovers(run.pid), [])
            self.assertEqual(os.listdir(self.tmp), [], "the run folder is removed")
            outputs.append(normalised(out))
        self.assertEqual(outputs[0], outputs[1])
        for line in ("sign in:                     ok (0): signed in as demo-user",
                     "the sentence library holds 4 entries",
                     "(English -> Chinese)", "(local entry #1)", "(from the platform)", "run: done"):
            self.assertIn(line, outputs[0])
        self.assertNotIn("reply: {", outputs[0], "raw JSON only with --verbose")
        self.assertNotIn("\x1b", outputs[0])

    def test_killed_agent_stops_the_run_and_leaves_nothing_in_dev_shm(self):
        run = self.start()
        # Killed once it holds its heartbeat record, before the tour can end.
        heartbeat = "/dev/shm/ts-%d-run%d-watch_time_name" % (os.geteuid(), run.pid)
        end = time.monotonic() + 60
        while not os.path.exists(heartbeat) and time.monotonic() < end and run.poll() is None:
            time.sleep(0.005)
        self.assertTrue(os.path.exists(heartbeat), "the agent never made its heartbeat")
        folders = [name for name in os.listdir(self.tmp) if name.startswith("tessarin-run.")]
        self.assertEqual(len(folders), 1)
        agent = os.path.join(self.tmp, folders[0], "Tessarin")
        for pid in processes_of(agent):
            os.kill(pid, signal.SIGKILL)
        status, out = self.finish(run)
        self.assertEqual(status, 1, out)
        self.assertIn("run: Tessarin ended early (exit status 137); the last lines of its output:", out)
        self.assertIn("  conf full path:", out)
        self.assertIn("run: the run's folder stays: " + os.path.join(self.tmp, folders[0]), out)
        self.assertNotIn("run: done", out)
        self.assertNotIn("Traceback", out)
        self.assertTrue(os.path.isdir(os.path.join(self.tmp, folders[0], "log")))
        self.assertEqual(leftovers(run.pid), [])
        self.assertEqual(processes_of(agent), [])


if __name__ == "__main__":
    unittest.main()
