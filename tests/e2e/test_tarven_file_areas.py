#!/usr/bin/env python3
"""tarven in a sysop's file area: description files lying loose in the
folder, a planted listing name, and descriptions under host names (runs
killed and re-runs: test_tarven_re_runs.py; exit statuses and unattended
runs: test_tarven_unattended.py)."""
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
from file_areas import FAREWELL, LOOSE_DIZ, LOOSE_SDI, REPORT, snapshot, visible, description_of, make_area, archives_in, mtime_ns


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
