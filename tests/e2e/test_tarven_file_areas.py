#!/usr/bin/env python3
"""tarven in a sysop's file area: description files lying loose in the
folder, a planted listing name, runs killed with SIGKILL, exit statuses a
script can trust, unattended runs (--yes, the end of standard input, many
areas at once with xargs -P), and re-runs that keep what is described."""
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

FAREWELL = b"Thanks for using TARVEN...\r\nHasta La Vista!\r\n\x07"
LOOSE_DIZ = b"A FILE_ID.DIZ uploaded alone\r\n"
LOOSE_SDI = b"A DESC.SDI uploaded alone\r\n"
REPORT = rb"in line No line number in module TARVEN   at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$"


def snapshot(folder):
    """{name: (kind, bytes or link target)} of every entry of folder."""
    found = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        info = os.lstat(path)
        if stat.S_ISLNK(info.st_mode):
            found[name] = ("link", os.readlink(path))
        elif stat.S_ISDIR(info.st_mode):
            found[name] = ("folder", None)
        else:
            found[name] = ("file", read(path), info.st_nlink, stat.S_IMODE(info.st_mode))
    return found


def visible(folder):
    """The names the DOS side sees: no hidden ones."""
    return sorted(n for n in os.listdir(folder) if not n.startswith("."))


def description_of(name):
    return f"{name} - its own description\r\n".encode()


def make_area(folder):
    """Archives of each kind, one named like its description, beside a loose
    FILE_ID.DIZ and DESC.SDI. Returns {host name: bytes} of what a run must
    leave besides the archives."""
    make_archive(os.path.join(folder, "AAA.ZIP"), [("FILE_ID.DIZ", description_of("AAA"))])
    make_archive(os.path.join(folder, "BBB.ARJ"), [("DESC.SDI", description_of("BBB"))])
    make_archive(os.path.join(folder, "CCC.LZH"), [("FILE_ID.DIZ", description_of("CCC")), ("DESC.SDI", b"no\r\n")])
    make_archive(os.path.join(folder, "DDD.ZIP"), [("DESC.SDI", description_of("DDD"))])
    write(os.path.join(folder, "FILE_ID.DIZ"), LOOSE_DIZ)
    write(os.path.join(folder, "DESC.SDI"), LOOSE_SDI)
    return {"AAA.DIZ": description_of("AAA"), "BBB.SDI": description_of("BBB"), "CCC.DIZ": description_of("CCC"),
            "DDD.SDI": description_of("DDD"), "FILE_ID.DIZ": LOOSE_DIZ, "DESC.SDI": LOOSE_SDI}


def archives_in(folder):
    return [n for n in os.listdir(folder) if n.upper().endswith((".ZIP", ".ARJ", ".LZH"))]


class LooseDescriptionsTest(unittest.TestCase):
    def assert_area(self, folder, expected):
        self.assertEqual(visible(folder), sorted(archives_in(folder) + list(expected)))
        for name, data in expected.items():
            self.assertEqual(read(os.path.join(folder, name)), data, name)

    def test_piped(self):
        folder = scratch_folder(self, "tarven-loose-")
        expected = make_area(folder)
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0, output + errors)
        self.assertNotIn(b"already exists", output)
        self.assertNotIn(b"Skipping", output)
        self.assertTrue(output.endswith(FAREWELL), output)
        self.assert_area(folder, expected)

    def test_archive_named_like_the_loose_file_comes_first(self):
        # FILE_ID.ZIP's description is FILE_ID.DIZ: the archives after it
        # still get their own, and DESC.LZH's DESC.SDI costs none of the
        # archives that hold DESC.SDI alone theirs.
        folder = scratch_folder(self, "tarven-loose-")
        make_archive(os.path.join(folder, "DESC.LZH"), [("DESC.SDI", description_of("DESC"))])
        make_archive(os.path.join(folder, "FILE_ID.ZIP"), [("FILE_ID.DIZ", description_of("FILE_ID"))])
        make_archive(os.path.join(folder, "GAME.ZIP"), [("FILE_ID.DIZ", description_of("GAME"))])
        make_archive(os.path.join(folder, "TOOL.ARJ"), [("DESC.SDI", description_of("TOOL"))])
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0, output + errors)
        self.assert_area(folder, {"DESC.SDI": description_of("DESC"), "FILE_ID.DIZ": description_of("FILE_ID"),
                                  "GAME.DIZ": description_of("GAME"), "TOOL.SDI": description_of("TOOL")})

    def test_a_loose_file_keeps_its_host_name(self):
        folder = scratch_folder(self, "tarven-loose-")
        make_archive(os.path.join(folder, "AAA.ZIP"), [("FILE_ID.DIZ", description_of("AAA"))])
        make_archive(os.path.join(folder, "BBB.LZH"), [("DESC.SDI", description_of("BBB"))])
        write(os.path.join(folder, "file_id.diz"), LOOSE_DIZ)
        write(os.path.join(folder, "Desc.Sdi"), LOOSE_SDI)
        os.utime(os.path.join(folder, "file_id.diz"), ns=(5, 1_000_000_000_000_000_007))
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0, output + errors)
        self.assert_area(folder, {"AAA.DIZ": description_of("AAA"), "BBB.SDI": description_of("BBB"),
                                  "file_id.diz": LOOSE_DIZ, "Desc.Sdi": LOOSE_SDI})
        self.assertEqual(mtime_ns(os.path.join(folder, "file_id.diz")), 1_000_000_000_000_000_007)

    def test_on_the_terminal_nothing_is_asked(self):
        folder = scratch_folder(self, "tarven-loose-")
        expected = make_area(folder)
        run = ScreenRun(TARVEN, folder)
        self.addCleanup(run.close)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("y")
        status, screen = run.wait_exit(timeout=60)
        self.assertEqual(status, 0, screen.text())
        self.assertIsNone(screen.find("Overwrite"), screen.text())
        self.assert_area(folder, expected)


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


class PlantedListingTest(unittest.TestCase):
    """A name DM~TMP that the listing cannot be written to: the run ends with
    its failure report and status 255, no archiver starts, no file changes."""

    def test_planted_listing_names(self):
        planted = b" Volume in drive C has no label\r\n>ABC.TXT ZIP\r\n|X ZIP\r\n<ABC.TXT ZIP\r\nREAL     ZIP\r\n"

        def link(folder):
            write(os.path.join(folder, "PLANTED"), planted)
            os.symlink("PLANTED", os.path.join(folder, "DM~TMP"))

        def hard_link(folder):
            write(os.path.join(folder, "PLANTED"), planted)
            os.link(os.path.join(folder, "PLANTED"), os.path.join(folder, "DM~TMP"))

        def a_folder(folder):
            os.mkdir(os.path.join(folder, "DM~TMP"))

        def read_only(folder):
            write(os.path.join(folder, "DM~TMP"), planted)
            os.chmod(os.path.join(folder, "DM~TMP"), 0o444)

        def lower_case_link(folder):
            write(os.path.join(folder, "PLANTED"), planted)
            os.symlink("PLANTED", os.path.join(folder, "dm~tmp"))

        # (what is planted, the message of the report)
        cases = [(link, b"Path/File access error"), (hard_link, b"Path/File access error"),
                 (a_folder, b"File not found"), (read_only, b"Path/File access error"),
                 (lower_case_link, b"Path/File access error")]
        for plant, message in cases:
            with self.subTest(planted=plant.__name__):
                folder = scratch_folder(self, "tarven-planted-")
                write(os.path.join(folder, "ABC.TXT"), b"keep me\r\n")
                make_archive(os.path.join(folder, "REAL.ZIP"), [("FILE_ID.DIZ", b"real\r\n")])
                plant(folder)
                before = snapshot(folder)
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                self.assertEqual(status, 255, output)
                self.assertRegex(output, b"\r\n" + message + b" " + REPORT)
                self.assertNotIn(b"Archive:", output, "no archiver started")
                self.assertEqual(snapshot(folder), before)


    def test_on_the_terminal(self):
        folder = scratch_folder(self, "tarven-planted-")
        write(os.path.join(folder, "ABC.TXT"), b"keep me\r\n")
        write(os.path.join(folder, "PLANTED"), b">ABC.TXT ZIP\r\n")
        make_archive(os.path.join(folder, "REAL.ZIP"), [("FILE_ID.DIZ", b"real\r\n")])
        os.symlink("PLANTED", os.path.join(folder, "DM~TMP"))
        before = snapshot(folder)
        run = ScreenRun(TARVEN, folder)
        self.addCleanup(run.close)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("y")
        screen = run.wait_for_text("Hit any key to return to system")
        self.assertIsNotNone(screen.find("Path/File access error in line No line number in module TARVEN"),
                             screen.text())
        self.assertIsNone(screen.find("Archive:"), screen.text())
        run.send_text(" ")
        status, _ = run.wait_exit()
        self.assertEqual(status, 255)
        self.assertEqual(snapshot(folder), before)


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


def mtime_ns(path):
    return os.stat(path).st_mtime_ns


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


class HostNamesTest(unittest.TestCase):
    """An area of real upload names: every archive gets its description
    under its own host name, the extension replaced (small when the
    archive's extension has no capitals), whatever DOS name it is seen
    under; re-runs look for those names."""

    AREA = [
        # (host name of the archive, member, host name of its description)
        ("Super Tool 48 v1.2.zip", "FILE_ID.DIZ", "Super Tool 48 v1.2.diz"),
        ("BIG GAME.ZIP", "FILE_ID.DIZ", "BIG GAME.DIZ"),
        ("DUP.ZIP", "FILE_ID.DIZ", "DUP.DIZ"),
        ("dup.zip", "FILE_ID.DIZ", "dup.diz"),
        ("game.zip", "FILE_ID.DIZ", "game.diz"),
        ("café.zip", "FILE_ID.DIZ", "café.diz"),
        ("日本語-133.zip", "FILE_ID.DIZ", "日本語-133.diz"),
        ("my.old.tool.arj", "DESC.SDI", "my.old.tool.sdi"),
        ("Mixed Docs.Lzh", "FILE_ID.DIZ", "Mixed Docs.DIZ"),
        ("long name of an lzh archive.lzh", "DESC.SDI", "long name of an lzh archive.sdi"),
    ]

    def make(self, folder):
        expected = {}
        for archive, member, description in self.AREA:
            text = f"{archive}: its description\r\n".encode()
            staging = os.path.join(folder, ".stage")
            os.makedirs(staging, exist_ok=True)
            make_archive(os.path.join(staging, "X" + os.path.splitext(archive)[1].upper()), [(member, text)])
            os.rename(os.path.join(staging, "X" + os.path.splitext(archive)[1].upper()), os.path.join(folder, archive))
            expected[description] = text
        shutil.rmtree(os.path.join(folder, ".stage"))
        return expected

    def test_descriptions_under_host_names(self):
        folder = scratch_folder(self, "tarven-hosts-")
        expected = self.make(folder)
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0, output + errors)
        self.assertEqual(visible(folder), sorted([a for a, _, _ in self.AREA] + list(expected)))
        for name, data in expected.items():
            self.assertEqual(read(os.path.join(folder, name)), data, name)
            archive = next(a for a, _, d in self.AREA if d == name)
            self.assertEqual(mtime_ns(os.path.join(folder, name)), mtime_ns(os.path.join(folder, archive)), name)
        self.assertFalse([n for n in os.listdir(folder) if n.startswith("-")], "no name a shell reads as an option")

        # A re-run keeps them all, named as they are.
        status, output, _ = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0, output)
        self.assertEqual(archiver_lines(output), [])
        self.assertEqual(output.count(b"\r\nArchive:  "), len(self.AREA), "every archive's lines begin with its own")
        for name in expected:
            # A host name as the host holds it, in UTF-8.
            self.assertIn(b"Kept: " + name.encode() + b" (described before)\r\n", output)

        # An upload again gets its new description; the old one is kept as
        # its host name's numbered backup.
        upload = "Super Tool 48 v1.2.zip"
        staging = scratch_folder(self, "tarven-hosts-stage-")
        make_archive(os.path.join(staging, "X.ZIP"), [("FILE_ID.DIZ", b"version 1.3\r\n")])
        later = mtime_ns(os.path.join(folder, upload)) + 5_000_000_000
        os.rename(os.path.join(staging, "X.ZIP"), os.path.join(folder, upload))
        os.utime(os.path.join(folder, upload), ns=(later, later))
        status, output, _ = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 0, output)
        self.assertEqual(len(opened_archives(output)), 1, output)
        self.assertIn(b"Backup: Super Tool 48 v1.2.diz.~1~ (the description before)\r\n", output)
        self.assertEqual(read(os.path.join(folder, "Super Tool 48 v1.2.diz")), b"version 1.3\r\n")
        self.assertEqual(read(os.path.join(folder, "Super Tool 48 v1.2.diz.~1~")), expected["Super Tool 48 v1.2.diz"])
        self.assertEqual(mtime_ns(os.path.join(folder, "Super Tool 48 v1.2.diz")), later)

    def test_on_the_terminal(self):
        folder = scratch_folder(self, "tarven-hosts-")
        expected = self.make(folder)
        run = ScreenRun(TARVEN, folder)
        self.addCleanup(run.close)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("y")
        status, screen = run.wait_exit(timeout=60)
        self.assertEqual(status, 0, screen.text())
        self.assertIsNotNone(screen.find("Thanks for using TARVEN..."), screen.text())
        for name, data in expected.items():
            self.assertEqual(read(os.path.join(folder, name)), data, name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
