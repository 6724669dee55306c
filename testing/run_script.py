"""scripts/run as a test starts it, on the build named by $TS_BUILD_DIR:
each test's run folders (and whatever else the run keeps in $TMPDIR) in a
temporary folder of its own, every run bounded in time.

    class MyTest(run_script.RunScriptCase):
        def test_x(self):
            run = self.start("--agent")
            status, out = self.finish(run)
            self.assertEqual(run_script.leftovers(run.pid), [])
"""

import os
import shutil
import subprocess
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUN = os.path.join(REPO, "scripts", "run")


def leftovers(pid):
    """What the run of scripts/run with process id `pid` left in /dev/shm."""
    prefix = "ts-%d-run%d-" % (os.geteuid(), pid)
    return sorted(name for name in os.listdir("/dev/shm") if name.startswith(prefix))


class RunScriptCase(unittest.TestCase):
    DEADLINE = 120  # seconds for one run

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="ts_run_test_")
        self.env = dict(os.environ, TMPDIR=self.tmp)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, *flags):
        return subprocess.Popen([RUN, *flags, "--build", os.environ["TS_BUILD_DIR"]],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=self.env,
                                text=True)

    def finish(self, run):
        """The run's exit status and output, once it has ended."""
        try:
            out, _ = run.communicate(timeout=self.DEADLINE)
        except subprocess.TimeoutExpired:
            run.kill()
            out, _ = run.communicate()
            self.fail("scripts/run did not end within %d s:\n%s" % (self.DEADLINE, out))
        return run.returncode, out

    def run_folder(self):
        """The path of the one run folder in $TMPDIR; None unless there is one."""
        folders = [n for n in os.listdir(self.tmp) if n.startswith("tessarin-run.")]
        return os.path.join(self.tmp, folders[0]) if len(folders) == 1 else None
