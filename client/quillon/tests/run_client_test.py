#!/usr/bin/python3
"""scripts/run without a display, on the build named by $TS_BUILD_DIR.

Quillon runs under xvfb-run until it has signed in to the demo account; the
run prints the path of a screenshot of that screen, which stays, and
leaves nothing else: no run folder, no process of its own, nothing in
/dev/shm. Ctrl-C while the client runs stops everything it started.
"""

import os
import re
import signal
import subprocess
import time
import unittest

from run_script import RunScriptCase, leftovers


def process_groups():
    """Process id to (process group, command line) of every process."""
    groups = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                command = cmdline.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        groups[int(entry)] = (int(fields[2]), command)
    return groups


def png_size(path):
    """(width, height) of a PNG file; None when it is no PNG."""
    with open(path, "rb") as png:
        head = png.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


class RunClientTest(RunScriptCase):
    DEADLINE = 240

    def setUp(self):
        super().setUp()
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)

    def test_without_a_display_it_ends_with_a_screenshot_of_the_signed_in_window(self):
        run = self.start()
        status, out = self.finish(run)
        self.assertEqual(status, 0, out)
        shot = re.search(r"^run: Quillon signed in as demo; its screenshot: (\S+)$", out, re.M)
        self.assertIsNotNone(shot, out)
        self.assertEqual(os.path.dirname(shot.group(1)), self.tmp)
        self.assertEqual(png_size(shot.group(1)), (1280, 800))
        # More than a blank screen: the window with its texts.
        colours = subprocess.run(["identify", "-format", "%k", shot.group(1)],
                                 capture_output=True, text=True, check=True).stdout
        self.assertGreater(int(colours), 50)
        self.assertIn("run: done", out)
        self.assertEqual(os.listdir(self.tmp), [os.path.basename(shot.group(1))],
                         "only the screenshot stays")
        self.assertEqual(leftovers(run.pid), [])

    def test_ctrl_c_while_the_client_runs_stops_everything(self):
        run = self.start()
        end = time.monotonic() + self.DEADLINE
        groups = set()
        # Interrupted once the client's X server runs.
        while time.monotonic() < end and run.poll() is None:
            folder = self.run_folder()
            if folder and os.path.exists(os.path.join(folder, "xvfb.env")):
                groups = {group for group, command in process_groups().values()
                          if folder in command}
                break
            time.sleep(0.02)
        self.assertTrue(groups, "the client never started")
        run.send_signal(signal.SIGINT)
        status, out = self.finish(run)
        self.assertEqual(status, 130, out)
        self.assertIn("run: interrupted", out)
        self.assertNotIn("run: done", out)
        left = [command for group, command in process_groups().values() if group in groups]
        self.assertEqual(left, [])
        self.assertEqual(os.listdir(self.tmp), [], "the run folder and the screenshot's file go")
        self.assertEqual(leftovers(run.pid), [])


if __name__ == "__main__":
    unittest.main()
