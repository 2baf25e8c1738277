#!/usr/bin/env python3
"""Two runs of tarven in one folder: the second waits for the first (and
says so on standard error) or, with --no-wait, gives up at once with
status 75; a killed run holds no lock; runs in different folders never
wait for each other. Over 500 archives with loose files beside them, the
runs started together, 50 ms and 300 ms apart: every archive gets its own
description once, the loose files stay, nothing is backed up."""
import os
import signal
import subprocess
import tempfile
import time
import unittest

from e2e_support import (TARVEN, ScreenRun, besides_summary, make_archive, opened_archives, program_environment,
                         run_piped_with_errors, scratch_folder, write)
from tarven_areas import AreaChecks, archives_in, description_of, held_environment, process_state, wait_until

WAITING = (b"tarven: another run of tarven is working in this folder: waiting for it to end "
           b"(tarven --no-wait gives up at once)\n")
REFUSED = b"tarven: another run of tarven is working in this folder: nothing was done (--no-wait)\n"
LOOSE = {"FILE_ID.DIZ": b"loose\r\n", "file_id.diz": b"loose, small\r\n", "desc.sdi": b"loose sdi\r\n"}


def make_area(folder, count):
    expected = dict(LOOSE)
    for name, data in LOOSE.items():
        write(os.path.join(folder, name), data)
    for i in range(count):
        kind = ("ZIP", "ARJ", "LZH")[i % 3]
        name = f"A{i:04d}"
        make_archive(os.path.join(folder, f"{name}.{kind}"), [("FILE_ID.DIZ", description_of(name))])
        expected[name + ".DIZ"] = description_of(name)
    return expected


def start(folder, args=(), env=None):
    out = tempfile.TemporaryFile()
    err = tempfile.TemporaryFile()
    process = subprocess.Popen([TARVEN, *args], cwd=folder, stdin=subprocess.PIPE, stdout=out, stderr=err,
                               env=env if env is not None else program_environment(), start_new_session=True)
    process.stdin.write(b"y")
    process.stdin.close()
    return process, out, err


def finish(run):
    process, out, err = run
    status = process.wait(timeout=280)
    out.seek(0)
    err.seek(0)
    result = (status, out.read(), err.read())
    out.close()
    err.close()
    return result


class TwoRunsTest(AreaChecks, unittest.TestCase):
    def test_two_runs_over_500_archives(self):
        for gap in (0.0, 0.05, 0.3):
            with self.subTest(apart=gap):
                folder = scratch_folder(self, "tarven-two-")
                expected = make_area(folder, 500)
                archives = archives_in(folder)
                first = start(folder)
                time.sleep(gap)
                second = start(folder)
                results = [finish(first), finish(second)]
                for status, output, errors in results:
                    self.assertEqual(status, 0, output[-500:] + errors)
                    self.assertNotIn(b"Backup:", output)
                # One of them waited, and said so; between them each archive
                # was opened once.
                self.assertEqual(sorted(besides_summary(errors) for _, _, errors in results), [b"", WAITING])
                self.assertEqual(sum(len(opened_archives(output)) for _, output, _ in results), 500)
                self.assert_area(folder, expected, archives, f"{gap} s apart")

    def test_no_wait_gives_up_at_once(self):
        folder = scratch_folder(self, "tarven-two-")
        expected = make_area(folder, 60)
        archives = archives_in(folder)
        # The first run held at a step of its turns, the lock held.
        first = start(folder, env=held_environment(step=8))
        wait_until(lambda: process_state(first[0].pid) == "T", 60, "the first run to reach its step")
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y", args=("--no-wait",))
        self.assertEqual(status, 75, output[-500:])
        self.assertEqual(errors, REFUSED)
        self.assertNotIn(b"Archive:  ", output)
        self.assertNotIn(b"Thanks for using TARVEN", output)
        os.kill(first[0].pid, signal.SIGCONT)
        status, _, errors = finish(first)
        self.assertEqual((status, besides_summary(errors)), (0, b""))
        self.assert_area(folder, expected, archives)
        # With no other run, --no-wait runs as ever.
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y", args=("--no-wait",))
        self.assertEqual((status, besides_summary(errors)), (0, b""), output[-500:])
        self.assertIn(b"Kept: A0000.DIZ (described before)", output)

    def test_waiting_on_the_terminal(self):
        # On the terminal, where standard error is the screen too, the
        # screen says it.
        folder = scratch_folder(self, "tarven-two-")
        expected = make_area(folder, 30)
        archives = archives_in(folder)
        first = start(folder, env=held_environment(step=8))
        wait_until(lambda: process_state(first[0].pid) == "T", 60, "the first run to reach its step")
        run = ScreenRun(TARVEN, folder)
        self.addCleanup(run.close)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("y")
        screen = run.wait_for_text("Waiting for the other run of TARVEN in this folder to end...")
        self.assertEqual(screen.row_text(11).rstrip(),
                         "    Continue (Y/N)Waiting for the other run of TARVEN in this folder to end...")
        os.kill(first[0].pid, signal.SIGCONT)
        self.assertEqual(finish(first)[0], 0)
        status, screen = run.wait_exit(timeout=60)
        self.assertEqual(status, 0, screen.text())
        self.assert_area(folder, expected, archives)

    def test_a_killed_run_holds_no_lock(self):
        folder = scratch_folder(self, "tarven-two-")
        expected = make_area(folder, 60)
        archives = archives_in(folder)
        process, out, err = start(folder, env=held_environment(step=8))
        wait_until(lambda: process_state(process.pid) == "T", 60, "the first run to reach its step")
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        out.close()
        err.close()
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y", args=("--no-wait",))
        self.assertEqual((status, besides_summary(errors)), (0, b""), output[-500:])
        self.assert_area(folder, expected, archives)

    def test_runs_in_different_folders_never_wait(self):
        root = scratch_folder(self, "tarven-two-")
        folders = []
        for i in range(3):
            folder = os.path.join(root, f"area{i}")
            os.mkdir(folder)
            make_area(folder, 90)
            folders.append(folder)
        runs = [start(folder, ("--no-wait",)) for folder in folders]
        for status, output, errors in map(finish, runs):
            self.assertEqual((status, besides_summary(errors)), (0, b""), output[-500:])
            self.assertEqual(len(opened_archives(output)), 90)


if __name__ == "__main__":
    unittest.main(verbosity=2)
