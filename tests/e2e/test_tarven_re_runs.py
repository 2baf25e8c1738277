#!/usr/bin/env python3
"""tarven in a sysop's file area, run again: runs killed with SIGKILL at
several moments and the run after them, and re-runs that keep what is
described."""
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from e2e_support import (TARVEN, ScreenRun, archiver_lines, besides_summary, listing, make_archive, opened_archives,
                         program_environment, read, run_piped_with_errors, scratch_folder, slow_arj_environment,
                         summary_of, write)
from arj_headers import OS_2, from_host  # tests/fixtures, put on the path by e2e_support
from file_areas import FAREWELL, LOOSE_DIZ, LOOSE_SDI, visible, description_of, archives_in, mtime_ns


class KilledRunTest(unittest.TestCase):
    """A run killed with SIGKILL at any moment, then a run to the end: every
    archive has its own description, the loose files are as they were, and
    no work name is left."""

    ARCHIVES = 40

    def make(self, folder):
        expected = {"FILE_ID.DIZ": LOOSE_DIZ, "DESC.SDI": LOOSE_SDI}
        kinds = ("ZIP", "ARJ", "LZH")
        for i in range(self.ARCHIVES):
            name = f"A{i:03d}"
            member = "FILE_ID.DIZ" if i % 2 == 0 else "DESC.SDI"
            make_archive(os.path.join(folder, f"{name}.{kinds[i % 3]}"), [(member, description_of(name))])
            expected[name + (".DIZ" if member == "FILE_ID.DIZ" else ".SDI")] = description_of(name)
        write(os.path.join(folder, "FILE_ID.DIZ"), LOOSE_DIZ)
        write(os.path.join(folder, "DESC.SDI"), LOOSE_SDI)
        return expected

    def kill_after(self, folder, archives_seen=None, seconds=None):
        """Starts tarven answering Y and kills it and all it started with
        SIGKILL once its output names that many archives, or after seconds."""
        with tempfile.TemporaryFile() as out:
            process = subprocess.Popen([TARVEN], cwd=folder, stdin=subprocess.PIPE, stdout=out,
                                       stderr=subprocess.DEVNULL, env=program_environment(), start_new_session=True)
            process.stdin.write(b"y")
            process.stdin.close()
            deadline = time.monotonic() + 60
            while process.poll() is None and time.monotonic() < deadline:
                if seconds is not None and time.monotonic() >= deadline - 60 + seconds:
                    break
                if archives_seen is not None:
                    out.seek(0)
                    if out.read().count(b"Archive:  ") >= archives_seen:
                        break
                time.sleep(0.001)
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass  # it had ended: the run after it checks the same
            process.wait()

    def test_killed_at_several_moments(self):
        moments = [{"archives_seen": n} for n in (1, 2, 5, 11, 17, 23, 31, 39)] + \
                  [{"seconds": s} for s in (0.0, 0.005, 0.01, 0.02, 0.04, 0.07, 0.1)]
        for moment in moments:
            with self.subTest(**moment):
                folder = scratch_folder(self, "tarven-killed-")
                expected = self.make(folder)
                self.kill_after(folder, **moment)
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                self.assertEqual(status, 0, output + errors)
                self.assertEqual(visible(folder), sorted(archives_in(folder) + list(expected)), output)
                for name, data in expected.items():
                    self.assertEqual(read(os.path.join(folder, name)), data, name)


class ReRunTest(unittest.TestCase):
    """A later run opens only what is new: an archive whose description is
    at least as new as it is kept without a command; one uploaded again gets
    its new description and the old one is kept as a numbered backup; one
    edited by hand stays."""

    def test_re_runs(self):
        folder = scratch_folder(self, "tarven-rerun-")
        make_archive(os.path.join(folder, "GAME.ZIP"), [("FILE_ID.DIZ", b"game 1\r\n")])
        make_archive(os.path.join(folder, "TOOL.ARJ"), [("DESC.SDI", b"tool\r\n")])
        make_archive(os.path.join(folder, "DOCS.LZH"), [("FILE_ID.DIZ", b"docs\r\n")])
        os.utime(os.path.join(folder, "DOCS.LZH"), ns=(0, 1_234_567_890_123_456_789))
        status, output, _ = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0, output)
        # A description takes its archive's modification time.
        for archive, description in (("GAME.ZIP", "GAME.DIZ"), ("TOOL.ARJ", "TOOL.SDI"), ("DOCS.LZH", "DOCS.DIZ")):
            self.assertEqual(mtime_ns(os.path.join(folder, description)), mtime_ns(os.path.join(folder, archive)))
        self.assertEqual(output.count(b"Archive:  "), 3)

        # Nothing new: no archive is opened, each is said to be kept.
        status, output, _ = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0, output)
        self.assertEqual(archiver_lines(output), [])
        self.assertIn(b"Continue (Y/N)Y\r\nArchive:  DOCS.LZH\r\nKept: DOCS.DIZ (described before)\r\n"
                      b"Archive:  GAME.ZIP\r\nKept: GAME.DIZ (described before)\r\n"
                      b"Archive:  TOOL.ARJ\r\nKept: TOOL.SDI (described before)\r\n" + FAREWELL, output)

        # GAME uploaded again, TOOL's description edited by hand.
        for upload in (2, 3):
            os.remove(os.path.join(folder, "GAME.ZIP"))
            make_archive(os.path.join(folder, "GAME.ZIP"), [("FILE_ID.DIZ", b"game %d\r\n" % upload)])
            later = mtime_ns(os.path.join(folder, "GAME.DIZ")) + upload * 1_000_000_000
            os.utime(os.path.join(folder, "GAME.ZIP"), ns=(later, later))
            write(os.path.join(folder, "TOOL.SDI"), b"tool, edited by hand\r\n")
            status, output, _ = run_piped_with_errors(TARVEN, folder, b"y")
            self.assertEqual(status, 0, output)
            self.assertIn(b"Archive:  GAME.ZIP\r\n  Not found: DESC.SDI\r\n  Extracting: FILE_ID.DIZ\r\n"
                          b"Backup: GAME.DIZ.~%d~ (the description before)\r\n" % (upload - 1), output)
            self.assertIn(b"Kept: TOOL.SDI (described before)", output)
            self.assertIn(b"Kept: DOCS.DIZ (described before)", output)
            self.assertEqual(opened_archives(output), [b"Archive:  GAME.ZIP"], output)
            self.assertEqual(read(os.path.join(folder, "GAME.DIZ")), b"game %d\r\n" % upload)
            self.assertEqual(mtime_ns(os.path.join(folder, "GAME.DIZ")), later)
            self.assertEqual(read(os.path.join(folder, "TOOL.SDI")), b"tool, edited by hand\r\n")
        self.assertEqual(read(os.path.join(folder, "GAME.DIZ.~1~")), b"game 1\r\n")
        self.assertEqual(read(os.path.join(folder, "GAME.DIZ.~2~")), b"game 2\r\n")
        self.assertEqual(visible(folder), ["DOCS.DIZ", "DOCS.LZH", "GAME.DIZ", "GAME.DIZ.~1~", "GAME.DIZ.~2~",
                                           "GAME.ZIP", "TOOL.ARJ", "TOOL.SDI"])

    def test_kept_on_the_screen(self):
        folder = scratch_folder(self, "tarven-rerun-")
        make_archive(os.path.join(folder, "GAME.ZIP"), [("FILE_ID.DIZ", b"game\r\n")])
        write(os.path.join(folder, "GAME.DIZ"), b"written by hand\r\n")
        later = mtime_ns(os.path.join(folder, "GAME.ZIP")) + 10_000_000_000
        os.utime(os.path.join(folder, "GAME.DIZ"), ns=(later, later))
        # An arj that takes its time, so that the screen can be read while
        # the next archive is extracted: an archive made on OS/2, which arj
        # alone reads (the adapter decodes the others itself).
        make_archive(os.path.join(folder, "SLOW.ARJ"), [("FILE_ID.DIZ", b"slow\r\n")])
        with open(os.path.join(folder, "SLOW.ARJ"), "rb") as f:
            made_on_os2 = from_host(f.read(), OS_2)
        write(os.path.join(folder, "SLOW.ARJ"), made_on_os2)
        tools = os.path.join(folder, ".tools")
        os.mkdir(tools)
        run = ScreenRun(TARVEN, folder, env=slow_arj_environment(tools, 2))
        self.addCleanup(run.close)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("y")
        screen = run.wait_for_text("Archive:  SLOW.ARJ")
        # The screen shows no answer; the kept archive's lines begin with its
        # Archive: line.
        self.assertEqual(screen.row_text(11).rstrip(), "    Continue (Y/N)Archive:  GAME.ZIP")
        self.assertEqual(screen.row_text(12).rstrip(), "Kept: GAME.DIZ (described before)")
        self.assertEqual(screen.row_text(13).rstrip(), "Archive:  SLOW.ARJ")
        status, screen = run.wait_exit(timeout=60)
        self.assertEqual(status, 0, screen.text())
        self.assertEqual(read(os.path.join(folder, "GAME.DIZ")), b"written by hand\r\n")
        self.assertEqual(visible(folder), ["GAME.DIZ", "GAME.ZIP", "SLOW.ARJ", "SLOW.DIZ"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
