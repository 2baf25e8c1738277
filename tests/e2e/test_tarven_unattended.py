#!/usr/bin/env python3
"""tarven in a sysop's file area without anyone at the keyboard: exit
statuses a script can trust, and unattended runs (--yes, the end of
standard input, many areas at once with xargs -P)."""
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
from file_areas import FAREWELL, snapshot, description_of


class ExitStatusTest(unittest.TestCase):
    def test_statuses_and_what_standard_error_says(self):
        good = [("GOOD.ZIP", [("FILE_ID.DIZ", b"good\r\n")]), ("NONE.ARJ", [("README.TXT", b"read me\r\n")]),
                ("SDI.LZH", [("DESC.SDI", b"sdi\r\n")])]
        cases = [
            # (archives beyond the good ones: name -> bytes or None for a real one, status, names in the line)
            ({}, 0, None),
            ({"BAD.ZIP": b"PK\x03\x04 not really"}, 1, b"BAD.ZIP"),
            ({"BAD.ZIP": b"no archive", "EMPTY.LZH": b"", "SECRET.ZIP": None}, 1, b"BAD.ZIP, EMPTY.LZH, SECRET.ZIP"),
        ]
        for extra, expected_status, names in cases:
            with self.subTest(extra=sorted(extra)):
                folder = scratch_folder(self, "tarven-status-")
                for name, members in good:
                    make_archive(os.path.join(folder, name), members)
                for name, data in extra.items():
                    if data is None:
                        staging = scratch_folder(self, "tarven-status-stage-")
                        write(os.path.join(staging, "FILE_ID.DIZ"), b"secret\r\n")
                        subprocess.run(["zip", "-q", "-P", "pass", os.path.join(folder, name), "FILE_ID.DIZ"],
                                       cwd=staging, check=True)
                    else:
                        write(os.path.join(folder, name), data)
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                self.assertEqual(status, expected_status, output + errors)
                self.assertTrue(output.endswith(FAREWELL), output)
                self.assertEqual(read(os.path.join(folder, "GOOD.DIZ")), b"good\r\n")
                self.assertEqual(read(os.path.join(folder, "SDI.SDI")), b"sdi\r\n")
                self.assertEqual(summary_of(errors)["status"], expected_status)
                tarven_lines = [line for line in besides_summary(errors).splitlines() if line.startswith(b"tarven: ")]
                if names is None:
                    self.assertEqual(tarven_lines, [])
                else:
                    count = names.count(b",") + 1
                    self.assertEqual(len(tarven_lines), 1, errors)
                    self.assertTrue(tarven_lines[0].startswith(
                        b"tarven: %d archive%s could not be read or could not give %s description: %s; "
                        % (count, b"" if count == 1 else b"s", b"its" if count == 1 else b"their", names)),
                        tarven_lines[0])


class UnattendedTest(unittest.TestCase):
    def test_yes_answers_without_waiting(self):
        for argument in ("--yes", "-y"):
            with self.subTest(argument=argument):
                folder = scratch_folder(self, "tarven-yes-")
                make_archive(os.path.join(folder, "GAME.ZIP"), [("FILE_ID.DIZ", b"game\r\n")])
                with open(os.devnull, "rb") as nothing:
                    result = subprocess.run([TARVEN, argument], cwd=folder, stdin=nothing, capture_output=True,
                                            env=program_environment(), timeout=60)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(besides_summary(result.stderr), b"")
                # In a log the answer ends the question's line.
                self.assertIn(b"Continue (Y/N)Y\r\nArchive:  GAME.ZIP", result.stdout)
                self.assertEqual(read(os.path.join(folder, "GAME.DIZ")), b"game\r\n")

    def test_yes_on_the_terminal(self):
        folder = scratch_folder(self, "tarven-yes-")
        make_archive(os.path.join(folder, "GAME.ZIP"), [("FILE_ID.DIZ", b"game\r\n")])
        run = ScreenRun(TARVEN, folder, args=("-y",))
        self.addCleanup(run.close)
        status, screen = run.wait_exit(timeout=60)
        self.assertEqual(status, 0, screen.text())
        self.assertIsNotNone(screen.find("Thanks for using TARVEN..."), screen.text())
        self.assertEqual(read(os.path.join(folder, "GAME.DIZ")), b"game\r\n")

    def test_input_that_ends_before_the_answer(self):
        # As from cron without --yes: nothing is done, status 0, and standard
        # error says why and what answers the question.
        for stdin in ("devnull", "empty pipe", "a pipe of other keys"):
            with self.subTest(stdin=stdin):
                folder = scratch_folder(self, "tarven-eof-")
                make_archive(os.path.join(folder, "GAME.ZIP"), [("FILE_ID.DIZ", b"game\r\n")])
                before = snapshot(folder)
                if stdin == "devnull":
                    with open(os.devnull, "rb") as nothing:
                        result = subprocess.run([TARVEN], cwd=folder, stdin=nothing, capture_output=True,
                                                env=program_environment(), timeout=60)
                    status, errors = result.returncode, result.stderr
                else:
                    status, _, errors = run_piped_with_errors(TARVEN, folder, b"" if stdin == "empty pipe" else b"x\r")
                self.assertEqual(status, 0)
                self.assertEqual(errors, b"tarven: standard input ended before the question was answered: nothing "
                                         b"was done; tarven --yes (-y) answers it with Y\n")
                self.assertEqual(snapshot(folder), before)

    def test_an_answer_given_says_nothing_of_input(self):
        folder = scratch_folder(self, "tarven-eof-")
        make_archive(os.path.join(folder, "GAME.ZIP"), [("FILE_ID.DIZ", b"game\r\n")])
        for keys in (b"n", b"y"):
            status, _, errors = run_piped_with_errors(TARVEN, folder, keys)
            # The summary follows a run past its question alone.
            self.assertEqual((status, besides_summary(errors) if keys == b"y" else errors), (0, b""))

    def test_many_areas_at_once_with_xargs(self):
        # The README's and tarven(1)'s line: four areas at a time, each with a
        # log of its own.
        root = scratch_folder(self, "tarven-areas-")
        areas = {}
        for a in range(6):
            area = os.path.join(root, f"area {a}")
            os.mkdir(area)
            for i in range(5):
                make_archive(os.path.join(area, f"G{a}{i}.ZIP"), [("FILE_ID.DIZ", description_of(f"G{a}{i}"))])
            areas[area] = {f"G{a}{i}.DIZ": description_of(f"G{a}{i}") for i in range(5)}
        line = ("find \"$ROOT\" -mindepth 1 -maxdepth 1 -type d -print0 | "
                "xargs -0 -P 4 -I{} sh -c 'cd \"$1\" && tarven --yes </dev/null >tarven.log 2>&1' sh {}")
        env = program_environment()
        env["ROOT"] = root
        env["PATH"] = os.path.dirname(TARVEN) + ":" + env["PATH"]
        result = subprocess.run(["sh", "-c", line], env=env, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        for area, expected in areas.items():
            log = read(os.path.join(area, "tarven.log"))
            self.assertEqual(log.count(b"Archive:  "), 5, log)
            # Standard error into the same log: the summary on a line of its
            # own after the farewell's bell.
            self.assertTrue(besides_summary(log).endswith(FAREWELL + b"\n"), log)
            self.assertEqual(summary_of(log)["described"], 5)
            self.assertEqual(summary_of(log)["folder"], area.encode())
            for name, data in expected.items():
                self.assertEqual(read(os.path.join(area, name)), data, (area, name))

    def test_xargs_reports_an_area_that_failed(self):
        root = scratch_folder(self, "tarven-areas-")
        for a, data in enumerate((None, b"damaged")):
            area = os.path.join(root, f"a{a}")
            os.mkdir(area)
            make_archive(os.path.join(area, "GOOD.ZIP"), [("FILE_ID.DIZ", b"good\r\n")])
            if data is not None:
                write(os.path.join(area, "BAD.ZIP"), data)
        env = program_environment()
        env["PATH"] = os.path.dirname(TARVEN) + ":" + env["PATH"]
        result = subprocess.run(["xargs", "-P", "2", "-I{}", "sh", "-c", "cd \"$1\" && tarven -y </dev/null >/dev/null",
                                 "sh", "{}"], input=f"{root}/a0\n{root}/a1\n".encode(), env=env, capture_output=True,
                                timeout=120)
        # xargs exits with 123 when a command it ran failed.
        self.assertEqual(result.returncode, 123, result.stderr)
        self.assertIn(b"tarven: 1 archive could not be read or could not give its description: BAD.ZIP;",
                      result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
