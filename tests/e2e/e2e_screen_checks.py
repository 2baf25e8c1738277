"""Checks of screen cells by row, column and colour, for a test case that
has a final screen."""
import contextlib
import os
import pty
import re
import select
import shlex
import shutil
import subprocess
import sys
import tempfile
import time


class ScreenChecks:
    """Mixed into unittest.TestCase: checks of captured screens."""

    def assert_break_on_the_key_row(self, run, rows):
        """Ctrl+C in a full-screen program that parks its cursor for the
        break in the last cell: *Break* at the end of row 25, the rows kept,
        status 0 after the key, and the shell's line below it all."""
        before = run.capture()
        run.send_keys("C-c")
        screen = run.wait_for_text("Hit any key to return to system")
        for row in rows:
            self.assertEqual(screen.row_text(row), before.row_text(row), f"row {row}")
        self.assertEqual(screen.row_text(25)[73:80], "*Break*")
        run.send_text("x")
        status, after = run.wait_exit()
        self.assertEqual(status, 0)
        self.assertEqual(after.cursor[:2], (25, 1), "the shell's line below the screen")
        self.assertEqual(after.row_text(24)[73:80], "*Break*", after.text())

    def assert_answers_version_and_usage(self, program, name, version):
        """--version and --help answered on standard output, status 0."""
        for argument, start in (("--version", f"{name} {version}\n"), ("--help", f"Usage: {name}")):
            with self.subTest(argument=argument):
                proc = subprocess.run([program, argument], capture_output=True, text=True, timeout=30)
                self.assertEqual(proc.returncode, 0)
                self.assertTrue(proc.stdout.startswith(start), proc.stdout)

    def assert_rows_as_before(self, before, after, rows):
        """Each of the rows of after shows what before showed: the same
        characters, and on every written cell the same colours (tmux
        reports no foreground for some blanks)."""
        for row in rows:
            self.assertEqual(after.row_text(row), before.row_text(row), f"row {row}")
            for column in range(1, 81):
                if before.cell(row, column).char != " ":
                    self.assertEqual((after.cell(row, column).fg, after.cell(row, column).bg),
                                     (before.cell(row, column).fg, before.cell(row, column).bg), f"{row}, {column}")

    def assert_cells(self, screen, row, column, text, fg=None, bg=0, blink=False):
        """text stands at row, column; each written character that is not a
        space has colours fg on bg and the blink given (tmux reports no
        colour for spaces)."""
        got = screen.row_text(row)[column - 1:column - 1 + len(text)]
        self.assertEqual(got, text, f"row {row} from column {column}:\n{screen.text()}")
        if fg is None:
            return
        for i, char in enumerate(text):
            if char == " ":
                continue
            cell = screen.cell(row, column + i)
            self.assertEqual((cell.fg, cell.bg, cell.blink), (fg, bg, blink),
                             f"colours of {char!r} at row {row}, column {column + i}")

    def assert_blank_row(self, screen, row):
        self.assertEqual(screen.row_text(row).strip(), "", f"row {row} is not empty:\n{screen.text()}")

    def assert_row(self, screen, row, text, fg=None, bg=0, blink=False):
        """The row holds text from column 1 and nothing after it."""
        self.assert_cells(screen, row, 1, text, fg, bg, blink)
        self.assertEqual(screen.row_text(row)[len(text):].strip(), "", f"row {row} after the text:\n{screen.text()}")

    def assert_only_rows(self, screen, rows):
        """Every row not named in rows is empty."""
        for row in range(1, 26):
            if row not in rows:
                self.assert_blank_row(screen, row)
