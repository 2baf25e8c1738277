#!/usr/bin/env python3
"""tarven killed with SIGKILL at any moment of a run over ZIP, ARJ and LZH
archives with the files a user keeps beside them: the next run tells what
the killed run left from what the user put there, and ends with every
archive's own description, every user's file under its own name and bytes,
and no work file or work folder left. Moments: each step of the run (the
run held there by tests/programs/hold_at_step.c), and moments while a host
archiver extracts."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from e2e_support import TARVEN, make_archive, program_environment, read, run_piped_with_errors, scratch_folder, write
from arj_headers import OS_2, from_host  # tests/fixtures, put on the path by e2e_support
from tarven_areas import (AreaChecks, archives_in, description_of, make_area, run_held, steps_of_a_run, wait_until)


class KilledAtEachStepTest(AreaChecks, unittest.TestCase):
    def test_each_step(self):
        scratch = scratch_folder(self, "tarven-kills-")
        steps = steps_of_a_run(make_area, scratch)
        self.assertGreater(steps, 20, "the hold library counts the run's steps")
        for step in range(1, steps + 1):
            with self.subTest(step=step):
                folder = tempfile.mkdtemp(dir=scratch)
                expected = make_area(folder)
                archives = archives_in(folder)
                held, _, output = run_held(folder, step, signal.SIGKILL)
                self.assertTrue(held, output[-300:])
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                self.assertEqual(status, 0, output[-500:] + errors)
                self.assert_area(folder, expected, archives, f"killed at step {step}")
                shutil.rmtree(folder)


class KilledWhileAnArchiverRunsTest(AreaChecks, unittest.TestCase):
    """ARJ archives made on OS/2, which arj alone extracts, through an arj
    that takes its time: the run is killed, the archiver and all, while it
    extracts, then made good by the next."""

    def make(self, folder, tools):
        expected = make_area(folder, archives=3)
        for i in range(4):
            name = f"OS2_{i}"
            path = os.path.join(folder, name + ".ARJ")
            make_archive(path, [("FILE_ID.DIZ", description_of(name)), ("DESC.SDI", b"sdi\r\n")])
            write(path, from_host(read(path), OS_2))
            expected[name + ".DIZ"] = description_of(name)
        real = shutil.which("arj", path="/usr/local/bin:/usr/bin:/bin")
        self.started = os.path.join(tools, "started")
        write(os.path.join(tools, "arj"),
              f'#!/bin/sh\necho $$ >> "{self.started}"\nsleep 0.3\nexec "{real}" "$@"\n'.encode())
        os.chmod(os.path.join(tools, "arj"), 0o755)
        return expected

    def test_killed_during_extraction(self):
        scratch = scratch_folder(self, "tarven-kills-")
        for starts in (1, 2, 3, 5, 7):
            with self.subTest(archiver_starts=starts):
                folder = tempfile.mkdtemp(dir=scratch)
                tools = tempfile.mkdtemp(dir=scratch)
                expected = self.make(folder, tools)
                archives = archives_in(folder)
                env = program_environment()
                env["PATH"] = tools + ":" + env["PATH"]
                with tempfile.TemporaryFile() as out:
                    process = subprocess.Popen([TARVEN], cwd=folder, stdin=subprocess.PIPE, stdout=out,
                                               stderr=subprocess.STDOUT, env=env, start_new_session=True)
                    process.stdin.write(b"y")
                    process.stdin.close()
                    wait_until(lambda: process.poll() is not None or
                               (os.path.exists(self.started) and len(read(self.started).split()) >= starts),
                               60, "the archiver to start")
                    time.sleep(0.1)  # it is extracting now
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                self.assertEqual(status, 0, output[-500:] + errors)
                self.assert_area(folder, expected, archives, f"killed at archiver start {starts}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
