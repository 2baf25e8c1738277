#!/usr/bin/env python3
"""tarven broken at each step of a run (held there by
tests/programs/hold_at_step.c) by SIGINT, SIGTERM or SIGHUP, and by Ctrl+C
on the terminal: the run ends as a break does, and every file the user had
is as it was (what the stopped turn did is undone; a turn that had ended
keeps its result); what the run made before is whole. A run after it ends
with every archive's own description and nothing of the work left."""
import os
import shutil
import signal
import tempfile
import time
import unittest

from e2e_support import TARVEN, ScreenRun, run_piped_with_errors, scratch_folder
from tarven_areas import (OLD_GAME, AreaChecks, archives_in, entries, held_environment, make_area, process_state,
                          run_held, steps_of_a_run, wait_until)


class BrokenAtEachStepTest(AreaChecks, unittest.TestCase):
    def assert_broken_well(self, folder, before, expected, what):
        """The user's files as they were; the old description of the upload
        either where it was, or (its turn done) as its backup beside the new
        one; every other new file a whole description."""
        now = entries(folder)
        game_done = now.get("game.diz.~1~") == ("file", OLD_GAME)
        for name, entry in before.items():
            if name == "game.diz" and game_done:
                continue
            self.assertEqual(now.get(name), entry, f"{what}: {name}")
        for name, entry in now.items():
            if name in before and not (name == "game.diz" and game_done):
                continue
            self.assertEqual(entry, ("file", expected.get(name)), f"{what}: {name} is not what the run makes")

    def test_each_step_and_each_signal(self):
        scratch = scratch_folder(self, "tarven-breaks-")
        steps = steps_of_a_run(make_area, scratch)
        self.assertGreater(steps, 20, "the hold library counts the run's steps")
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            for step in range(1, steps + 1):
                with self.subTest(signal=sig.name, step=step):
                    folder = tempfile.mkdtemp(dir=scratch)
                    expected = make_area(folder)
                    archives = archives_in(folder)
                    before = entries(folder)
                    held, status, output = run_held(folder, step, sig)
                    self.assertTrue(held, output[-300:])
                    self.assertEqual(status, 0, output[-300:])
                    self.assertIn(b"*Break*", output)
                    self.assertNotIn(b"Thanks for using TARVEN", output)
                    self.assert_broken_well(folder, before, expected, f"{sig.name} at step {step}")
                    status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                    self.assertEqual(status, 0, output[-500:] + errors)
                    self.assert_area(folder, expected, archives, f"after {sig.name} at step {step}")
                    shutil.rmtree(folder)

    def test_ctrl_c_on_the_terminal(self):
        # Held at a step, the run gets Ctrl+C from the keyboard: its break.
        scratch = scratch_folder(self, "tarven-breaks-")
        steps = steps_of_a_run(make_area, scratch)
        for step in range(2, steps + 1, 5):
            with self.subTest(step=step):
                folder = tempfile.mkdtemp(dir=scratch)
                expected = make_area(folder)
                archives = archives_in(folder)
                before = entries(folder)
                run = ScreenRun(TARVEN, folder, env=held_environment(step))
                self.addCleanup(run.close)
                run.wait_for_text("Continue (Y/N)")
                run.send_text("y")
                pid = self.tarven_in(folder)
                wait_until(lambda: run.ended() or process_state(pid) == "T", 60, f"tarven to reach step {step}")
                self.assertFalse(run.ended())
                run.send_keys("C-c")
                time.sleep(0.05)
                os.kill(pid, signal.SIGCONT)
                run.wait_for_text("Hit any key to return to system", timeout=60)
                run.send_text("k")
                status, screen = run.wait_exit(timeout=60)
                self.assertEqual(status, 0, screen.text())
                self.assertIsNotNone(screen.find("*Break*"), screen.text())
                self.assert_broken_well(folder, before, expected, f"Ctrl+C at step {step}")
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                self.assertEqual(status, 0, output[-500:] + errors)
                self.assert_area(folder, expected, archives, f"after Ctrl+C at step {step}")

    @staticmethod
    def tarven_in(folder):
        """The process id of the tarven that runs in folder."""
        def find():
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    if (os.readlink(f"/proc/{pid}/exe").endswith("/tarven") and
                            os.path.realpath(os.readlink(f"/proc/{pid}/cwd")) == os.path.realpath(folder)):
                        return int(pid)
                except OSError:
                    continue
            return None
        wait_until(lambda: find() is not None, 30, "tarven to start")
        return find()


if __name__ == "__main__":
    unittest.main(verbosity=2)
