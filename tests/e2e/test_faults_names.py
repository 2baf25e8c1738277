#!/usr/bin/env python3
"""quendar as installed, given input names that a shell would act on: `$`,
`&`, `(`, `)`, backquotes, quotes, `%`, `!`, `#` and `~` are all legal in a
DOS name. Each such file is copied like any other, and no program named in
it ever runs."""
import os
import stat
import tempfile
import unittest

from e2e_support import QUENDAR, ScreenChecks, ScreenRun, program_environment, read, run_piped, scratch_folder, write

TEXT = b"Copied like any other file\r\nsecond Line\r\n"
# Programs a shell would start from the names below.
PROGRAMS = ("X", "x", "ID", "id", "B", "b", "Y", "y", "ls")
NAMES = [
    # (host name, name as typed)
    ("$(X).TXT", "$(X).TXT"),
    ("A&B.TXT", "a&b.txt"),
    ("`ID`.TXT", "`ID`.TXT"),
    ("'&Y'.TXT", "'&Y'.TXT"),
    ("%X%!#.TXT", "%x%!#.txt"),
    ("~$(LS).TX", "~$(ls).tx"),
]


class ShellCharacterNamesTest(ScreenChecks, unittest.TestCase):
    def setUp(self):
        self.root = scratch_folder(self, "faults-names-")
        self.bin = os.path.join(self.root, "bin")
        os.mkdir(self.bin)
        self.marker = os.path.join(self.root, "MARKER")
        for name in PROGRAMS:
            path = os.path.join(self.bin, name)
            write(path, f"#!/bin/sh\necho {name} >> '{self.marker}'\n".encode())
            os.chmod(path, stat.S_IRWXU)
        self.env = program_environment()
        self.env["PATH"] = self.bin + ":" + self.env["PATH"]

    def new_work(self, host_name):
        work = tempfile.mkdtemp(dir=self.root, prefix="work-")
        write(os.path.join(work, host_name), TEXT)
        return work

    def assert_copied(self, work, host_name):
        self.assertEqual(sorted(os.listdir(work)), sorted([host_name, "QUENDAR.TXT"]))
        self.assertEqual(read(os.path.join(work, "QUENDAR.TXT")), TEXT.upper())
        self.assertEqual(read(os.path.join(work, host_name)), TEXT)
        self.assertFalse(os.path.exists(self.marker), "a program named in the file name ran")

    def test_piped(self):
        for host_name, typed in NAMES:
            with self.subTest(name=typed):
                work = self.new_work(host_name)
                status, output = run_piped(QUENDAR, work, typed.encode() + b"\r", env=self.env)
                self.assertEqual(status, 0, output)
                self.assertIn(b"   DONE   ", output)
                self.assertIn(b"Input Filename To QUENDAR: " + typed.encode() + b"\r\n", output)
                self.assert_copied(work, host_name)

    def test_on_the_terminal(self):
        host_name, typed = NAMES[0]
        work = self.new_work(host_name)
        run = ScreenRun(QUENDAR, work, env=self.env)
        self.addCleanup(run.close)
        run.wait_for_text("Input Filename To QUENDAR: ")
        run.send_text(typed)
        run.wait_for_text(typed)
        run.send_keys("Enter")
        status, screen = run.wait_exit(timeout=30)
        self.assertEqual(status, 0, screen.text())
        self.assert_cells(screen, 7, 28, typed, 15)
        self.assert_cells(screen, 9, 5, "   DONE   ", 15)
        self.assert_copied(work, host_name)


if __name__ == "__main__":
    unittest.main(verbosity=2)
