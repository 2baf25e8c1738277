#!/usr/bin/env python3
"""tarven as installed, on an 80 x 25 terminal under tmux: the introduction,
the Y/N wait, the no-archives notice, the farewell, real ZIP, ARJ and LZH
archives, the default failure report with its key wait, the break key, the
bound of the table of names and names that a shell would act on."""
import os
import re
import shlex
import stat
import time
import unittest

from e2e_support import (GLYPH, SELF_NAMED, TARVEN, ScreenChecks, ScreenRun, add_uploads, listing, make_archive,
                         make_self_named, make_standard_archives, program_environment, read, work_folder, write)
from tmux_screen import TmuxScreen

INTRODUCTION = [
    # row, column, text, colour
    (3, 1, "    This program will extract all FILE_ID.DIZ files from ", 9),
    (3, 58, "ZIP, ARJ & LZH", 15),
    (4, 1, "    archives in the current directory,  then rename them using the same", 9),
    (5, 1, "    name as the archive except with a .DIZ extension.  If no DIZ can be", 9),
    (6, 1, "    found and there is a DESC.SDI, it will be used and have an .SDI ext.", 9),
    (8, 1, "    Please note that the archivers needed for the files found must be", 7),
    (9, 1, "    in your path for this program to function properly.", 7),
    (11, 1, "    Continue (Y/N)", 9),
]
PROMPT = "    Continue (Y/N)"
REPORT_TAIL = r" in line No line number in module TARVEN   at address [0-9A-F]{4}:[0-9A-F]{4}"


def joined_rows(screen, first, last):
    """The text of rows first to last as one string, as the console wraps it."""
    return "".join(screen.row_text(r) for r in range(first, last + 1))


class TarvenScreenTest(ScreenChecks, unittest.TestCase):
    def start(self, folder, env=None):
        run = ScreenRun(TARVEN, folder, env=env)
        self.addCleanup(run.close)
        run.wait_for_text(PROMPT)
        return run

    def assert_introduction(self, screen, after_prompt=""):
        """The introduction's rows; after_prompt is what follows the prompt
        on row 11 (a break text, an archiver's output)."""
        for row, column, text, colour in INTRODUCTION:
            self.assert_cells(screen, row, column, text, colour)
        self.assertEqual(screen.row_text(3).rstrip(), INTRODUCTION[0][2] + INTRODUCTION[1][2])
        for row, _, text, _ in INTRODUCTION[2:-1]:
            self.assertEqual(screen.row_text(row).rstrip(), text, f"row {row}")
        self.assertTrue(screen.row_text(11).startswith(PROMPT + after_prompt), screen.text())
        for row in (1, 2, 7, 10):
            self.assert_blank_row(screen, row)

    def assert_farewell(self, screen):
        self.assert_row(screen, 22, "Thanks for using TARVEN...", 15)
        self.assert_row(screen, 23, "Hasta La Vista!", 11)
        self.assert_only_rows(screen, {22, 23})

    def assert_report(self, screen, message):
        """The default failure report with message, after a line end, and the
        key wait's line below a blank row; returns the row of the key wait."""
        at = screen.find(message)
        self.assertIsNotNone(at, screen.text())
        row, column = at
        self.assertEqual(column, 1, "the report starts a row of its own")
        # The report is longer than a row: the console wraps it onto the next one.
        text = joined_rows(screen, row, row + 1).rstrip()
        self.assertRegex(text, "^" + re.escape(message) + REPORT_TAIL + "$")
        self.assert_blank_row(screen, row + 2)
        self.assert_row(screen, row + 3, "Hit any key to return to system")
        return row + 3

    # ---- the introduction and N ----

    def test_introduction_cells_colours_and_cursor(self):
        with work_folder("tarven-") as folder:
            run = self.start(folder)
            screen = run.capture()
            self.assert_introduction(screen)
            self.assert_only_rows(screen, {3, 4, 5, 6, 8, 9, 11})
            self.assertEqual(screen.cursor, (11, 19, False), "cursor after the prompt, hidden")
            run.assert_running_for(0.3)

    def test_keys_other_than_y_and_n_are_ignored(self):
        with work_folder("tarven-") as folder:
            make_standard_archives(folder)
            before = listing(folder)
            run = self.start(folder)
            first = run.capture()
            run.send_keys("Enter", "Escape", "F5", "Up", "Space")
            run.send_text("1x?")
            run.assert_running_for(0.5)
            screen = run.capture()
            self.assertEqual(screen.text(), first.text(), "nothing on the screen changes")
            self.assertEqual(screen.cursor, (11, 19, False))
            self.assertEqual(listing(folder), before)
            run.send_text("n")
            status, screen = run.wait_exit()
            self.assertEqual(status, 0)
            self.assert_farewell(screen)

    def test_n_shows_the_farewell_and_touches_nothing(self):
        for key in ("n", "N"):
            with self.subTest(key=key), work_folder("tarven-") as folder:
                make_standard_archives(folder)
                before = {name: read(os.path.join(folder, name)) for name in listing(folder)}
                run = self.start(folder)
                run.send_text(key)
                status, screen = run.wait_exit()
                self.assertEqual(status, 0)
                self.assert_farewell(screen)
                self.assertEqual(screen.cursor[:2], (24, 1))
                self.assertEqual({name: read(os.path.join(folder, name)) for name in listing(folder)}, before)

    # ---- Y ----

    def test_y_without_archives_shows_the_notice_then_the_farewell(self):
        with work_folder("tarven-") as folder:
            write(os.path.join(folder, "README.TXT"), b"no archive here\r\n")
            write(os.path.join(folder, "ZIP.TXT"), b"a name that starts with ZIP\r\n")
            run = self.start(folder)
            run.send_text("y")
            screen = run.wait_for_text("Hit Any Key To Continue...")
            line = GLYPH[196] * 27
            self.assert_cells(screen, 12, 23, GLYPH[218] + line + GLYPH[191], 9)
            self.assert_cells(screen, 13, 23, GLYPH[179], 9)
            self.assert_cells(screen, 13, 24, "     NO ARCHIVES FOUND!    ", 4)
            self.assert_cells(screen, 13, 29, "NO ARCHIVES FOUND!", 4)
            self.assert_cells(screen, 13, 51, GLYPH[179], 9)
            self.assert_cells(screen, 14, 23, GLYPH[192] + line + GLYPH[217], 9)
            self.assert_cells(screen, 16, 25, "Hit Any Key To Continue...", 15)
            for row in (12, 13, 14, 16):
                self.assertEqual(screen.row_text(row)[:22].strip(), "", f"row {row} left of the frame")
                self.assertEqual(screen.row_text(row)[51:].strip(), "", f"row {row} right of the frame")
            self.assert_only_rows(screen, {12, 13, 14, 16})
            run.assert_running_for(0.3)
            run.send_keys("F5")  # an extended key answers too
            status, screen = run.wait_exit()
            self.assertEqual(status, 0)
            self.assert_farewell(screen)
            self.assertEqual(screen.cursor[:2], (24, 1))
            self.assertEqual(listing(folder), ["README.TXT", "ZIP.TXT"])

    def test_y_with_archives_collects_the_descriptions(self):
        with work_folder("tarven-") as folder:
            expected = make_standard_archives(folder)
            archives = listing(folder)
            run = self.start(folder)
            run.send_text("Y")
            status, screen = run.wait_exit(timeout=60)
            self.assertEqual(status, 0, screen.text())
            self.assert_farewell(screen)
            self.assertEqual(listing(folder), sorted(archives + list(expected)))
            for name, data in expected.items():
                self.assertEqual(read(os.path.join(folder, name)), data, name)

    def run_answering_no(self, run, timeout=60):
        """Answers Y to the prompt, then N to every question an archiver asks
        on the screen, until the run ends. Returns (exit status, final
        screen, the Archive: line above each question)."""
        run.send_text("y")
        asked = []
        deadline = time.monotonic() + timeout
        while not run.ended():
            self.assertLess(time.monotonic(), deadline, run.capture().text())
            screen = run.capture()
            waiting = [r for r in range(1, 26) if screen.row_text(r).rstrip().endswith("Overwrite (Y/N)?")]
            if not waiting:
                time.sleep(0.02)
                continue
            row = waiting[-1]
            # The first archiver's output follows the prompt on its row.
            above = [screen.row_text(r)[screen.row_text(r).index("Archive:  "):].strip()
                     for r in range(row - 1, 0, -1) if "Archive:  " in screen.row_text(r)]
            asked.append(above[0] if above else None)
            run.send_text("n")
            run.wait_for(lambda s: not s.row_text(row).rstrip().endswith("(Y/N)?"), what="the answer")
        status, screen = run.wait_exit()
        return status, screen, asked

    def test_second_run_keeps_the_description_of_the_first(self):
        with work_folder("tarven-") as folder:
            make_archive(os.path.join(folder, "ABC.ZIP"), [("FILE_ID.DIZ", b"new\r\n"), ("DESC.SDI", b"sdi\r\n")])
            write(os.path.join(folder, "ABC.DIZ"), b"from the first run\r\n")
            run = self.start(folder)
            run.send_text("y")
            status, screen = run.wait_exit(timeout=30)
            self.assertEqual(status, 0, screen.text())
            self.assert_farewell(screen)
            self.assertEqual(listing(folder), ["ABC.DIZ", "ABC.ZIP"])
            self.assertEqual(read(os.path.join(folder, "ABC.DIZ")), b"from the first run\r\n")

    def test_second_run_after_new_uploads(self):
        # A description edited by hand stays as it is, the archives added
        # since get theirs, nothing the archivers extract is left over, and
        # no question is asked.
        with work_folder("tarven-") as folder:
            expected = make_standard_archives(folder)
            run = self.start(folder)
            run.send_text("y")
            status, _ = run.wait_exit(timeout=60)
            self.assertEqual(status, 0)
            expected["ABC.DIZ"] = b"ABC - edited by hand\r\n"
            write(os.path.join(folder, "ABC.DIZ"), expected["ABC.DIZ"])
            expected.update(add_uploads(folder))
            archives = [n for n in listing(folder) if n.endswith((".ZIP", ".ARJ", ".LZH"))]
            run = self.start(folder)
            status, screen, asked = self.run_answering_no(run)
            self.assertEqual(status, 0, screen.text())
            self.assert_farewell(screen)
            self.assertEqual(asked, [])
            self.assertEqual(listing(folder), sorted(archives + list(expected)))
            for name, data in expected.items():
                self.assertEqual(read(os.path.join(folder, name)), data, name)

    def test_archive_named_like_its_description(self):
        # On the second run the description lies in the folder under the
        # name the archivers extract to, edited by hand: no archiver ever
        # meets it, so nothing is asked, and it stays as it is. On the third
        # the archives are uploaded again: each gets its description anew,
        # the one edited by hand too (kept as its backup), still unasked.
        for archive, members, description in SELF_NAMED:
            with self.subTest(archive=archive), work_folder("tarven-") as folder:
                expected = make_self_named(folder, archive, members, description)
                archives = listing(folder)
                questions = {"first": [], "second": [], "third": []}
                for run_name in ("first", "second", "third"):
                    if run_name == "third":
                        for name in archives:
                            os.utime(os.path.join(folder, name), (time.time() + 5, time.time() + 5))
                        edited = expected[description]
                        expected[description] = dict(members)[description]
                        for name in list(expected):
                            expected[name + ".~1~"] = edited if name == description else expected[name]
                    run = self.start(folder)
                    status, screen, asked = self.run_answering_no(run)
                    self.assertEqual(status, 0, screen.text())
                    self.assert_farewell(screen)
                    self.assertEqual(asked, questions[run_name])
                    self.assertEqual(listing(folder), sorted(archives + list(expected)), run_name)
                    for name, data in expected.items():
                        self.assertEqual(read(os.path.join(folder, name)), data, f"{name} after the {run_name} run")
                    if run_name == "first":
                        expected[description] = b"edited by hand\r\n"
                        write(os.path.join(folder, description), expected[description])

    # ---- the break key ----

    def test_break_keys_at_the_prompt_break(self):
        for key in ("C-\\", "C-c"):
            with self.subTest(key=key), work_folder("tarven-") as folder:
                make_standard_archives(folder)
                before = listing(folder)
                run = self.start(folder)
                run.send_keys(key, "x")  # the x is typed ahead of the key wait, which drops it
                screen = run.wait_for_text("Hit any key to return to system")
                self.assertEqual(screen.row_text(11).rstrip(), PROMPT + "*Break*")
                self.assert_introduction(screen, after_prompt="*Break*")
                self.assert_row(screen, 12, "Hit any key to return to system")
                self.assert_only_rows(screen, {3, 4, 5, 6, 8, 9, 11, 12})
                run.assert_running_for(0.5)
                run.send_keys("F5")
                status, screen = run.wait_exit()
                self.assertEqual(status, 0)
                self.assertEqual(screen.cursor[:2], (13, 1))
                self.assertIsNone(screen.find("Thanks for using TARVEN"), "no farewell after a break")
                self.assertEqual(listing(folder), before)

    def test_pause_key_holds_the_prompt_until_a_key(self):
        with work_folder("tarven-") as folder:
            run = self.start(folder)
            run.send_keys("C-s")
            run.assert_running_for(0.3)
            run.send_text("y")  # ends the pause and is not seen as the answer
            run.assert_running_for(0.5)
            screen = run.capture()
            self.assert_introduction(screen)
            self.assertIsNone(screen.find("NO ARCHIVES FOUND!"))
            run.send_text("n")
            status, screen = run.wait_exit()
            self.assertEqual(status, 0)
            self.assert_farewell(screen)

    # ---- the table of names ----

    def test_more_than_2001_entries(self):
        # The table grows: 2002 entries are all handled on the screen too,
        # and the run ends on its farewell with no listing file left.
        with work_folder("tarven-") as folder:
            make_archive(os.path.join(folder, "A0001.ZIP"), [("FILE_ID.DIZ", b"first\r\n")])
            for i in range(2, 2002):
                write(os.path.join(folder, f"A{i:04d}.ZIP"), b"")
            make_archive(os.path.join(folder, "A2002.ZIP"), [("DESC.SDI", b"last\r\n")])
            run = self.start(folder)
            run.send_text("y")
            status, screen = run.wait_exit(timeout=240)
            self.assertEqual(status, 1, screen.text())  # the empty files are no archives
            # The farewell, and below it what standard error says of the run.
            farewell = screen.find("Thanks for using TARVEN...")
            self.assertIsNotNone(farewell, screen.text())
            self.assertIn("Hasta La Vista!", screen.row_text(farewell[0] + 1), screen.text())
            self.assertIn("tarven: 2000 archives could not be read", screen.text())
            names = set(listing(folder))
            self.assertNotIn("DM~TMP", names)
            self.assertEqual(read(os.path.join(folder, "A0001.DIZ")), b"first\r\n")
            self.assertEqual(read(os.path.join(folder, "A2002.SDI")), b"last\r\n")

    # ---- names a shell would act on ----

    def test_names_with_shell_characters_are_only_names(self):
        with work_folder("tarven-") as folder:
            bin_folder = os.path.join(folder, "bin")
            work = os.path.join(folder, "work")
            os.mkdir(bin_folder)
            os.mkdir(work)
            marker = os.path.join(folder, "MARKER")
            # A program a shell would start from these names; it must never run.
            for name in ("X", "x", "ID", "id"):
                path = os.path.join(bin_folder, name)
                write(path, f"#!/bin/sh\necho ran >> '{marker}'\n".encode())
                os.chmod(path, stat.S_IRWXU)
            archives = {
                "$&(X).ZIP": "$&(X).DIZ",
                "A&X.ARJ": "A&X.DIZ",
                "`X`.LZH": "`X`.DIZ",
                "$(ID).ZIP": "$(ID).DIZ",
                "'&X'.ARJ": "'&X'.DIZ",
                "%X%!#.LZH": "%X%!#.DIZ",
            }
            for archive, description in archives.items():
                make_archive(os.path.join(work, archive), [("FILE_ID.DIZ", description.encode() + b"\r\n")])
            env = program_environment()
            env["PATH"] = bin_folder + ":" + env["PATH"]
            run = self.start(work, env=env)
            run.send_text("y")
            status, screen = run.wait_exit(timeout=60)
            self.assertEqual(status, 0, screen.text())
            self.assert_farewell(screen)
            for description in archives.values():
                self.assertEqual(read(os.path.join(work, description)), description.encode() + b"\r\n")
            self.assertEqual(listing(work), sorted(list(archives) + list(archives.values())))
            self.assertFalse(os.path.exists(marker), "a name reached a shell")


class TarvenLogTest(unittest.TestCase):
    """tarven on a terminal with its standard output into a file, as a sysop
    keeps a log: the archivers' lines go where tarven's own output goes."""

    def test_a_log_holds_the_archivers_lines(self):
        with work_folder("tarven-log-") as folder:
            expected = make_standard_archives(folder)
            log = os.path.join(folder, "..", os.path.basename(folder) + ".log")
            self.addCleanup(lambda: os.path.exists(log) and os.remove(log))
            status_file = log + ".status"
            self.addCleanup(lambda: os.path.exists(status_file) and os.remove(status_file))
            command = f"{shlex.quote(TARVEN)} > {shlex.quote(log)}; echo $? > {shlex.quote(status_file)}; sleep 600"
            tmux = TmuxScreen(None, cwd=folder, env=program_environment(), shell_command=command)
            self.addCleanup(tmux.close)
            wait_for_file(lambda: os.path.exists(log) and PROMPT.encode() in read(log), "the prompt in the log")
            tmux.send_text("y")
            wait_for_file(lambda: os.path.exists(status_file) and read(status_file).strip(), "the end of the run")
            self.assertEqual(read(status_file).strip(), b"0")
            text = read(log)
            for archive in (b"ABC.ZIP", b"TOOLS.ARJ", b"GAMES.LZH", b"NOTES.ZIP"):
                self.assertIn(b"Archive:  " + archive + b"\r\n", text)
            self.assertIn(b"Extracting: FILE_ID.DIZ", text)
            self.assertIn(b"Extracting: DESC.SDI", text)
            self.assertLess(text.index(b"Extracting"), text.index(b"Thanks for using TARVEN..."))
            for name, data in expected.items():
                self.assertEqual(read(os.path.join(folder, name)), data, name)


def wait_for_file(predicate, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {what}")
        time.sleep(0.02)


if __name__ == "__main__":
    unittest.main()
