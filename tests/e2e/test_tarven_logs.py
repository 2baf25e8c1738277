#!/usr/bin/env python3
"""tarven's log and screen over host names a file area really gets: Latin-1,
UTF-8 in and outside code page 437, control characters that would forge a
line of a log or move a cell of the screen, a plain name whose code page 437
bytes stand for a C1 control in UTF-8, marks that turn text right to left,
shell characters. Every line that shows a name (the archivers' Archive:
line, tarven's own for an archive it does not open, Kept:, Backup:, Not
described:, Unchanged:, Made good:, and standard error) shows it by the one
rule: in a log as UTF-8, on the screen as code page 437 glyphs, what acts in
text as '?'."""
import os
import signal
import subprocess
import tempfile
import time
import unittest

from e2e_support import (TARVEN, ScreenRun, alias_of, archiver_lines, besides_summary, dos_text, make_archive,
                         make_named, quoted_as_ls, read, run_piped_with_errors, scratch_folder, screen_name, shown_name,
                         slow_arj_environment, summary_of, write)
from arj_headers import OS_2, from_host  # tests/fixtures, put on the path by e2e_support

# (what the name holds, its host name, whether it is a plain 8.3 name)
NAMES = [
    ("Latin-1", b"caf\xe9 latin.zip", False),
    ("UTF-8 in code page 437", "naïve résumé tool.zip".encode(), False),
    ("UTF-8 outside code page 437", "日本語-133.zip".encode(), False),
    ("a carriage return", b"evil\rArchive:  FAKE.ZIP.zip", False),
    ("a line feed", b"two\nExtracting: FORGED.zip", False),
    ("escape sequences", b"esc\x1b[2J\x1b[11;1HFORGED CELLS.zip", False),
    ("backspaces", b"bs\x08\x08\x08\x08FORGED.zip", False),
    ("FF and VT", b"ff\x0cvt\x0bFORGED.zip", False),
    ("the cursor bytes 1C to 1F", b"mv\x1c\x1c\x1e\x1e\x1f\x1dFORGED.zip", False),
    ("a C1 control", b"csi\xc2\x9b2J.zip", False),
    ("a plain name whose bytes are C2 9B", "┬¢.ZIP".encode(), True),
    ("a right-to-left override", b"rtl\xe2\x80\xaepiz.exe.zip", False),
    ("shell characters", b"it's $(x) `y` a;b|c&d.zip", False),
    ("a leading dash", b"-rf dash.zip", False),
]
FAREWELL = b"Thanks for using TARVEN...\r\nHasta La Vista!\r\n\x07"


def description_of(raw):
    """The host name of an archive's description by the documented rule."""
    stem, extension = raw.rsplit(b".", 1)
    return stem + (b".DIZ" if extension.upper() == extension else b".diz")


def text_of(raw):
    return b"the description of " + raw.replace(b"\r", b"").replace(b"\n", b"") + b"\r\n"


def dos_name(raw, plain):
    """The DOS name of a host name, as code page 437 bytes."""
    if not plain:
        return alias_of(raw)
    return bytes(0x80 + "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                        "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0".index(c) if ord(c) > 127 else ord(c)
                 for c in raw.decode().upper())


def archive_line(raw, plain):
    """The Archive: line of an archive in a log: its DOS name, and its host
    name beside an alias."""
    line = b"Archive:  " + dos_text(dos_name(raw, plain)).encode()
    return line if plain else line + b" (" + shown_name(raw) + b")"


def screen_archive_line(raw, plain):
    line = "Archive:  " + dos_text(dos_name(raw, plain))
    return line if plain else line + " (" + screen_name(raw) + ")"


def wrapped(line):
    """A line of tarven's own as the print rule writes it into a log: 80
    characters a row."""
    text = line.decode("utf-8", "surrogateescape")
    return "\r\n".join(text[i:i + 80] for i in range(0, len(text), 80)).encode("utf-8", "surrogateescape")


def make_area(folder, names=NAMES):
    for _, raw, _ in names:
        make_named(folder, raw, [("FILE_ID.DIZ", text_of(raw))])


class LogChecks:
    """Mixed into unittest.TestCase."""

    def assert_a_clean_log(self, output, archives):
        """The log is UTF-8 through and through, every line ends in CR LF,
        nothing in it acts but the line ends and the farewell's bell, and it
        holds exactly one Archive: line of each archive: a name forged no
        line."""
        text = output.decode("utf-8")  # raises on a byte that is no UTF-8
        acting = [c for c in text if shown_name(c) != c.encode() and c not in "\r\n\x07"]
        self.assertEqual(acting, [], output)
        self.assertEqual(text.count("\r"), text.count("\r\n"), "no carriage return but a line end's")
        self.assertEqual(text.count("\n"), text.count("\r\n"), "no line feed but a line end's")
        self.assertEqual(text.count("\x07"), 1, "the farewell's bell alone")
        lines = output.split(b"\r\n")
        self.assertEqual(len([line for line in lines if line.startswith(b"Archive:  ")]), archives, output)
        self.assertFalse([line for line in lines if line.startswith((b"Extracting", b"FORGED", b"FAKE"))], output)


class LogTest(LogChecks, unittest.TestCase):
    def test_every_line_that_shows_a_name(self):
        folder = scratch_folder(self, "tarven-logs-")
        make_area(folder)
        # The first run: the archivers' lines.
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual((status, besides_summary(errors)), (0, b""), output)
        self.assert_a_clean_log(output, len(NAMES))
        for what, raw, plain in NAMES:
            with self.subTest(line="Archive:", name=what):
                self.assertIn(b"\r\n" + archive_line(raw, plain) + b"\r\n  Not found: DESC.SDI\r\n"
                              b"  Extracting: FILE_ID.DIZ\r\n", output)
                self.assertEqual(read(os.path.join(os.fsencode(folder), description_of(raw))), text_of(raw))
        # Again: tarven's own Archive: line, then Kept:.
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual((status, besides_summary(errors)), (0, b""), output)
        self.assert_a_clean_log(output, len(NAMES))
        self.assertEqual(archiver_lines(output), [])
        for what, raw, plain in NAMES:
            with self.subTest(line="Kept:", name=what):
                self.assertIn(b"\r\n" + archive_line(raw, plain) + b"\r\n" +
                              wrapped(b"Kept: " + shown_name(description_of(raw)) + b" (described before)") + b"\r\n",
                              output)
        # Uploaded again: Backup:.
        for _, raw, _ in NAMES:
            path = os.path.join(os.fsencode(folder), raw)
            later = os.stat(path).st_mtime_ns + 5_000_000_000
            os.utime(path, ns=(later, later))
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual((status, besides_summary(errors)), (0, b""), output)
        self.assert_a_clean_log(output, len(NAMES))
        for what, raw, plain in NAMES:
            with self.subTest(line="Backup:", name=what):
                backup = description_of(raw) + b".~1~"
                self.assertIn(b"  Extracting: FILE_ID.DIZ\r\n" +
                              wrapped(b"Backup: " + shown_name(backup) + b" (the description before)") + b"\r\n",
                              output)
                self.assertTrue(os.path.exists(os.path.join(os.fsencode(folder), backup)))

    def test_not_described_and_standard_error(self):
        # Each description name taken by a folder: the archive is not
        # described, on standard output and on standard error, by host name.
        folder = scratch_folder(self, "tarven-logs-")
        make_area(folder)
        for _, raw, _ in NAMES:
            os.mkdir(os.path.join(os.fsencode(folder), description_of(raw)))
        status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
        self.assertEqual(status, 1, output)
        self.assert_a_clean_log(output, len(NAMES))
        self.assertEqual(archiver_lines(output), [], "no archive is opened")
        errors.decode("utf-8")
        self.assertEqual([c for c in errors.decode() if shown_name(c) != c.encode() and c != "\n"], [])
        names = scratch_folder(self, "tarven-logs-shown-")
        for what, raw, plain in NAMES:
            with self.subTest(name=what):
                why = b" is a folder, which is never followed or replaced)"
                self.assertIn(b"\r\n" + archive_line(raw, plain) + b"\r\n" +
                              wrapped(b"Not described: " + shown_name(raw) + b" (" +
                                      shown_name(description_of(raw)) + why) + b"\r\n", output)
                # On standard error each name is quoted as ls quotes the name
                # shown (a file of that name here, for ls to judge).
                for shown in (shown_name(raw), shown_name(description_of(raw))):
                    write(os.path.join(os.fsencode(names), shown), b"")
                line = (b"tarven: not described: " + quoted_as_ls(names, shown_name(raw)) + b" (" +
                        quoted_as_ls(names, shown_name(description_of(raw))) + why + b"\n")
                self.assertIn(line, errors)
        failed = [line for line in errors.splitlines() if line.startswith(b"tarven: 14 archives could not be read")]
        self.assertEqual(len(failed), 1, errors)
        for what, raw, _ in NAMES:
            with self.subTest(failed=what):
                self.assertIn(quoted_as_ls(names, shown_name(raw)), failed[0])
        self.assertEqual(summary_of(errors)["failed"], len(NAMES))

    def test_unchanged(self):
        folder = scratch_folder(self, "tarven-logs-")
        for _, raw, _ in NAMES:
            make_named(folder, raw, [("README.TXT", b"no description\r\n")])
        for run in (1, 2):
            status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
            self.assertEqual((status, besides_summary(errors)), (0, b""), output)
            self.assert_a_clean_log(output, len(NAMES))
        for what, raw, plain in NAMES:
            with self.subTest(name=what):
                self.assertIn(b"\r\n" + archive_line(raw, plain) + b"\r\n" +
                              wrapped(b"Unchanged: " + shown_name(raw) +
                                      b" (it held no description when it was last opened)") + b"\r\n", output)

    def test_made_good(self):
        # A run killed while arj extracts an archive of each name (made on
        # OS/2, which arj alone extracts, through an arj that takes its time):
        # the next run says in whose turn it was stopped.
        for what, raw, plain in NAMES:
            with self.subTest(name=what):
                folder = scratch_folder(self, "tarven-logs-")
                tools = scratch_folder(self, "tarven-logs-tools-")
                arj = raw.rsplit(b".", 1)[0] + b".arj"
                path = os.path.join(os.fsencode(folder), arj)
                make_archive(os.path.join(folder, "MADE.ARJ"), [("FILE_ID.DIZ", text_of(raw))])
                write(path, from_host(read(os.path.join(folder, "MADE.ARJ")), OS_2))
                os.remove(os.path.join(folder, "MADE.ARJ"))
                started = os.path.join(tools, "started")
                env = slow_arj_environment(tools, 5, started)
                with tempfile.TemporaryFile() as out:
                    process = subprocess.Popen([TARVEN], cwd=folder, stdin=subprocess.PIPE, stdout=out,
                                               stderr=subprocess.STDOUT, env=env, start_new_session=True)
                    process.stdin.write(b"y")
                    process.stdin.close()
                    deadline = time.monotonic() + 60
                    while not os.path.exists(started) and process.poll() is None and time.monotonic() < deadline:
                        time.sleep(0.01)
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
                status, output, errors = run_piped_with_errors(TARVEN, folder, b"y")
                self.assertEqual((status, besides_summary(errors)), (0, b""), output)
                self.assert_a_clean_log(output, 1)
                self.assertIn(b"Continue (Y/N)Y\r\n" +
                              wrapped(b"Made good: what a run that was stopped left (in the turn of " +
                                      shown_name(arj) + b")") + b"\r\n", output)


class ScreenTest(unittest.TestCase):
    """The same names on the screen, read in tmux while an archive after
    them takes its time: every row as it should be, nothing drawn anywhere
    else, no cell moved."""

    def run_on_the_screen(self, folder, expected_rows):
        """Runs tarven in folder, with a slow archive last, and checks rows
        11 on: the question's row, then the rows expected."""
        self.slow_archive(folder)
        run = ScreenRun(TARVEN, folder, env=slow_arj_environment(scratch_folder(self, "tarven-logs-tools-"), 2))
        self.addCleanup(run.close)
        run.wait_for_text("Continue (Y/N)")
        run.send_text("y")
        screen = run.wait_for_text("Archive:  SLOW~")
        rows = ["    Continue (Y/N)" + expected_rows[0]] + expected_rows[1:]
        for row, text in enumerate(rows, start=11):
            self.assertEqual(screen.row_text(row).rstrip(), text.rstrip(), f"row {row}:\n{screen.text()}")
        self.assertTrue(screen.row_text(11 + len(rows)).startswith("Archive:  SLOW~"), screen.text())
        for row in list(range(1, 3)) + list(range(12 + len(rows), 26)):
            self.assertEqual(screen.row_text(row).strip(), "", f"row {row}:\n{screen.text()}")
        status, screen = run.wait_exit(timeout=60)
        self.assertIn(status, (0, 1), screen.text())

    def slow_archive(self, folder):
        # Last in the listing: a name whose first byte is 0xFF; made anew
        # for each run, without the description of the run before.
        for name in os.listdir(os.fsencode(folder)):
            if name.startswith(b"\xffslow"):
                os.remove(os.path.join(os.fsencode(folder), name))
        made = os.path.join(folder, "MADE.ARJ")
        make_archive(made, [("FILE_ID.DIZ", b"slow\r\n")])
        write(os.path.join(os.fsencode(folder), b"\xffslow.arj"), from_host(read(made), OS_2))
        os.remove(made)

    def test_the_archivers_lines_then_kept(self):
        # Four names a run: their rows fit between the question and the
        # slow archive.
        for first in range(0, len(NAMES), 4):
            names = NAMES[first:first + 4]
            with self.subTest(names=[what for what, _, _ in names]):
                folder = scratch_folder(self, "tarven-logs-screen-")
                make_area(folder, names)
                rows = []
                for _, raw, plain in sorted(names, key=lambda n: n[1]):
                    rows += [screen_archive_line(raw, plain), "  Not found: DESC.SDI", "  Extracting: FILE_ID.DIZ"]
                self.run_on_the_screen(folder, rows)
                rows = []
                for _, raw, plain in sorted(names, key=lambda n: n[1]):
                    rows += [screen_archive_line(raw, plain),
                             "Kept: " + screen_name(description_of(raw)) + " (described before)"]
                self.run_on_the_screen(folder, rows)

    def test_not_described(self):
        for first in range(0, len(NAMES), 4):
            names = NAMES[first:first + 4]
            with self.subTest(names=[what for what, _, _ in names]):
                folder = scratch_folder(self, "tarven-logs-screen-")
                make_area(folder, names)
                for _, raw, _ in names:
                    os.mkdir(os.path.join(os.fsencode(folder), description_of(raw)))
                rows = []
                for _, raw, plain in sorted(names, key=lambda n: n[1]):
                    line = ("Not described: " + screen_name(raw) + " (" + screen_name(description_of(raw)) +
                            " is a folder, which is never followed or replaced)")
                    rows += [screen_archive_line(raw, plain)] + [line[i:i + 80] for i in range(0, len(line), 80)]
                self.run_on_the_screen(folder, rows)


if __name__ == "__main__":
    unittest.main(verbosity=2)
